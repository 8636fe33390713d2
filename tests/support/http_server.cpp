/*
 * Provides the HTTP(S) test server and the helpers the scripted servers share. These helpers start
 * a child script that reports its port through a file, stop it, clear or force the proxy
 * variables, and run a throwaway certificate authority through the openssl program. The server
 * script writes each request to requests.log as a block headed by "=== <length>", which Requests
 * parses. It also writes each accepted connection's client port to requests.log.connections, which
 * Connections reads. Issue depends on Create having run, because it signs with the config,
 * database and serial file that Create writes.
 */
#include "tests/support/http_server.h"

#include "platform/clock.h"
#include "platform/text.h"
#include "tests/support/command.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

// python3 starts in well under a second (pyftpdlib's import included); a loaded CI machine gets
// fifteen.
constexpr std::uint32_t kStartWaitMs = 15000;
// Every variable libcurl may take a proxy from, in both cases.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "ftp_proxy",  "FTP_PROXY",  "all_proxy",   "ALL_PROXY"};
// The server accepts a waiting connection at once; a loaded CI machine gets a few seconds.
constexpr std::uint32_t kAcceptWaitMs = 5000;

// The lines of a connection log: the client port of each accepted connection, in order.
std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = ReadFile(path);
    std::size_t at = 0;
    // Only lines ended by '\n' are returned, so a line the server is still writing is not counted
    // until it is complete; an empty file gives no lines.
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

}  // namespace

std::string HexBytes(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Each byte becomes two digits, high nibble first: byte 10 gives "0a" and byte 165 gives
        // "a5".
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

std::string LoggedRequest::Header(const std::string& name) const {
    // Comparison ignores ASCII case, and the first match wins, so a repeated header yields its
    // earlier value. An absent header and an empty one both give "", which HasHeader tells apart.
    for (const auto& [key, value] : headers) {
        if (platform::EqualsIgnoreAsciiCase(key, name)) {
            return value;
        }
    }
    return "";
}

bool LoggedRequest::HasHeader(const std::string& name) const {
    for (const auto& header : headers) {
        if (platform::EqualsIgnoreAsciiCase(header.first, name)) {
            return true;
        }
    }
    return false;
}

void ClearInetEnvironment() {
    for (const char* name : kProxyVariables) {
        unsetenv(name);
    }
    // These variables are cleared as well, so no proxy exclusion list and no extra CA file survive
    // into the test.
    for (const char* name : {"no_proxy", "NO_PROXY", "KORVANE_EXTRA_CA_FILE"}) {
        unsetenv(name);
    }
}

ProxyEnvironment::ProxyEnvironment(const std::string& proxyUrl) {
    // Clearing first drops any no_proxy value inherited from the environment, so the given proxy
    // applies to every request.
    ClearInetEnvironment();
    for (const char* name : kProxyVariables) {
        setenv(name, proxyUrl.c_str(), 1);
    }
}

ProxyEnvironment::~ProxyEnvironment() { ClearInetEnvironment(); }

HttpTestServer::~HttpTestServer() { Stop(); }

bool HttpTestServer::Start(const std::string& certFile, const std::string& keyFile) {
    const std::string portFile = m_dir.path() + "port";
    std::vector<std::string> argv{"python3",
                                  std::string(KV_TEST_SUPPORT_SOURCE_DIR) + "/http_test_server.py",
                                  m_dir.path() + "requests.log", portFile};
    // A non-empty certificate file switches both the script (two extra arguments) and Url to
    // HTTPS.
    m_secure = !certFile.empty();
    if (m_secure) {
        argv.push_back(certFile);
        argv.push_back(keyFile);
    }
    m_port = StartPortFileServer(m_process, argv, portFile);
    return m_port != 0;
}

void HttpTestServer::Stop() { StopServer(m_process); }

std::uint16_t StartPortFileServer(platform::ChildProcess& process,
                                  const std::vector<std::string>& argv,
                                  const std::string& portFile) {
    if (!process.Start(argv)) {
        return 0;
    }
    const std::uint32_t started = platform::TickCount();
    // Unsigned subtraction keeps the elapsed time correct even if the tick counter wraps, and the
    // file is polled every 20 ms.
    while (platform::TickCount() - started < kStartWaitMs) {
        const std::string text = ReadFile(portFile);
        if (!text.empty()) {
            // atoi reads the leading digits, so "8080\n" gives 8080; text without digits gives 0,
            // which callers treat as a failed start.
            return static_cast<std::uint16_t>(std::atoi(text.c_str()));
        }
        // A script that died before writing its port ends the wait at once instead of after the
        // full fifteen seconds.
        if (!process.IsRunning()) {
            return 0;
        }
        platform::SleepMs(20);
    }
    return 0;
}

void StopServer(platform::ChildProcess& process) {
    // The pid check lets Stop and the destructor run on a server that was never started or failed
    // to start.
    if (process.pid() > 0 && process.IsRunning()) {
        process.Kill();
        process.Wait();
    }
}

std::string HttpTestServer::Url(const std::string& path) const {
    return std::string(m_secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) +
           path;
}

std::vector<LoggedRequest> HttpTestServer::Requests() const {
    const std::string log = ReadFile(m_dir.path() + "requests.log");
    std::vector<LoggedRequest> requests;
    std::size_t at = 0;
    // Each record is a line "=== <length>" followed by exactly that many bytes, and parsing stops
    // at the first position where no such line begins.
    while (log.compare(at, 4, "=== ") == 0) {
        const std::size_t lineEnd = log.find('\n', at);
        if (lineEnd == std::string::npos) {
            break;
        }
        // strtoul stops at the newline, so "=== 57\n" gives a block of 57 bytes.
        const std::size_t length = std::strtoul(log.c_str() + at + 4, nullptr, 10);
        const std::string block = log.substr(lineEnd + 1, length);
        at = lineEnd + 1 + length;
        LoggedRequest request;
        std::size_t line = 0;
        std::size_t next = block.find('\n');
        const std::string first = block.substr(0, next);
        const std::size_t blank = first.find(' ');
        request.method = first.substr(0, blank);
        // Everything after the first space is the target, so "GET /a HTTP/1.1" gives method "GET"
        // and target "/a HTTP/1.1".
        request.target = blank == std::string::npos ? "" : first.substr(blank + 1);
        line = next + 1;
        // Headers run until an empty line or the end of the block. A header line without ": "
        // becomes a name with an empty value.
        while ((next = block.find('\n', line)) != std::string::npos && next != line) {
            const std::string header = block.substr(line, next - line);
            const std::size_t colon = header.find(": ");
            request.headers.emplace_back(header.substr(0, colon), colon == std::string::npos
                                                                      ? ""
                                                                      : header.substr(colon + 2));
            line = next + 1;
        }
        // The body is everything after the empty line; a block with no empty line has an empty
        // body.
        request.body = next == std::string::npos ? "" : block.substr(next + 1);
        requests.push_back(std::move(request));
    }
    return requests;
}

int HttpTestServer::Connections() const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname reads the ephemeral port the kernel gave this client, which is the string the
    // server logs for the connection.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    const std::string own = std::to_string(ntohs(address.sin_port));
    // Remembered across calls, so this call and every later one leave all probe lines out of the
    // count.
    m_probes.push_back(own);
    const std::string path = m_dir.path() + "requests.log.connections";
    const std::uint32_t started = platform::TickCount();
    int count = -1;
    // Example: with logged ports 40001, 40002 (an earlier probe), 40003 and then this probe's
    // 40004, the count is 2. The count stays -1 until the probe's own port appears.
    while (count < 0 && platform::TickCount() - started < kAcceptWaitMs) {
        int before = 0;
        for (const std::string& line : LogLines(path)) {
            if (line == own) {
                count = before;
                break;
            }
            if (std::find(m_probes.begin(), m_probes.end(), line) == m_probes.end()) {
                ++before;
            }
        }
        if (count < 0) {
            platform::SleepMs(20);
        }
    }
    close(fd);
    return count;
}

bool TestCertificateAuthority::Create() {
    m_caFile = m_dir.path() + "ca.pem";
    // openssl ca needs its database and serial files to exist; "01" is the first serial it
    // assigns. The policy requires only a common name, and unique_subject = no lets the same name
    // be issued twice.
    WriteFile(m_dir.path() + "index.txt", "");
    WriteFile(m_dir.path() + "ca.cnf",
              "[ca]\ndefault_ca = test\n[test]\ndir = " + m_dir.path() +
                  "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir\ncertificate = $dir/ca.pem\n"
                  "private_key = $dir/ca.key\nserial = $dir/serial\ndefault_md = sha256\n"
                  "policy = any\nunique_subject = no\n[any]\ncommonName = supplied\n");
    WriteFile(m_dir.path() + "serial", "01\n");
    // An unencrypted P-256 key (-nodes) lets the later signing run without a passphrase prompt.
    const CommandResult made =
        RunCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", m_dir.path() + "ca.key",
                    "-out", m_caFile, "-days", "3650", "-subj", "/CN=Korvane Test CA"});
    return made.code == 0;
}

bool TestCertificateAuthority::Issue(const std::string& commonName, const std::string& notBefore,
                                     const std::string& notAfter, ServerCertificate* certificate) {
    // Numbered base names (server1, server2, ...) keep each issued certificate and key alongside
    // the earlier ones.
    const std::string base = m_dir.path() + "server" + std::to_string(++m_serial);
    certificate->certFile = base + ".pem";
    certificate->keyFile = base + ".key";
    const CommandResult request =
        RunCommand({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", certificate->keyFile,
                    "-out", base + ".csr", "-subj", "/CN=" + commonName});
    if (request.code != 0) {
        return false;
    }
    // -batch skips confirmation, and the explicit start and end dates let tests build certificates
    // that are already expired or not yet valid.
    const CommandResult signed_ = RunCommand(
        {"openssl", "ca", "-batch", "-notext", "-config", m_dir.path() + "ca.cnf", "-startdate",
         notBefore, "-enddate", notAfter, "-in", base + ".csr", "-out", certificate->certFile});
    return signed_.code == 0;
}

}  // namespace testing_support
