/*
 * Runs the FTP test server script as a child process, serving a fresh folder inside the test's
 * temporary directory, and reads back the commands it logged. Start builds the script's command
 * line and hands it to StartPortFileServer, keeping the port the script reports. Url and Commands
 * depend on the port and the log that Start sets up, and PutFile needs the root that Start sets,
 * so Start must come first. The command log is a file the script appends to, and it is reread in
 * full on each Commands call.
 */
#include "tests/support/ftp_server.h"

#include "tests/support/http_server.h"

#include <filesystem>
#include <sstream>

namespace testing_support {

FtpTestServer::~FtpTestServer() { Stop(); }

bool FtpTestServer::Start(const std::vector<std::string>& options) {
    // The root ends in "/" so PutFile can append a relative path to it directly.
    m_root = m_dir.path() + "root/";
    std::filesystem::create_directories(m_root);
    const std::string portFile = m_dir.path() + "port";
    // Debian's own python3: pyftpdlib is a Debian package.
    std::vector<std::string> argv{"/usr/bin/python3",
                                  std::string(KV_TEST_SUPPORT_SOURCE_DIR) + "/ftp_test_server.py",
                                  "--root",
                                  m_root,
                                  "--log",
                                  m_dir.path() + "commands.log",
                                  "--port-file",
                                  portFile,
                                  "--user",
                                  kUser,
                                  "--password",
                                  kPassword};
    // Caller options follow the fixed arguments, so the script always receives the root, log, port
    // file and login first.
    argv.insert(argv.end(), options.begin(), options.end());
    m_port = StartPortFileServer(m_process, argv, portFile);
    return m_port != 0;
}

void FtpTestServer::Stop() { StopServer(m_process); }

void FtpTestServer::PutFile(const std::string& path, const std::string& content) const {
    const std::filesystem::path file = m_root + path;
    std::filesystem::create_directories(file.parent_path());
    WriteFile(file.string(), content);
}

std::string FtpTestServer::Url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> FtpTestServer::Commands() const {
    std::istringstream log(ReadFile(m_dir.path() + "commands.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> FtpTestServer::Commands(const std::vector<std::string>& verbs) const {
    std::vector<std::string> picked;
    for (const std::string& line : Commands()) {
        // The verb is everything before the first space, so "RETR /pub/a.bin" gives "RETR" and a
        // line without a space is its own verb. Matching is exact and case-sensitive, and a verb
        // listed twice adds its lines twice.
        const std::string verb = line.substr(0, line.find(' '));
        for (const std::string& wanted : verbs) {
            if (verb == wanted) {
                picked.push_back(line);
            }
        }
    }
    return picked;
}

}  // namespace testing_support
