#pragma once

// The tests' FTP server (pyftpdlib, python3-pyftpdlib, run by ftp_test_server.py) on 127.0.0.1
// and a free port, serving a folder of the test's own and logging every command it reads.

#include "platform/process.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class FtpTestServer {
public:
    static constexpr const char* kUser = "kvuser";
    static constexpr const char* kPassword = "kvsecret";

    FtpTestServer() = default;
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Starts with the script's options (--no-write, --no-delete, --login-folder F,
    // --reply-delay S, --send-rate B, --silent, --silent-quit, --stor-reply HEX, --flood BYTES).
    // False when it does not come up.
    bool Start(const std::vector<std::string>& options = {});
    void Stop();
    std::uint16_t port() const { return m_port; }
    // The served folder, with a trailing "/"; files put there are served at "/<name>".
    const std::string& root() const { return m_root; }
    // Writes a file under the served folder, making its folders.
    void PutFile(const std::string& path, const std::string& content) const;
    // "ftp://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path) const;
    // Every command line received so far, in order ("RETR /pub/a.bin", "PASS kvsecret").
    std::vector<std::string> Commands() const;
    // The received commands that start with one of the given verbs, in order.
    std::vector<std::string> Commands(const std::vector<std::string>& verbs) const;

private:
    TempDir m_dir;
    std::string m_root;
    platform::ChildProcess m_process;
    std::uint16_t m_port = 0;
};

}  // namespace testing_support
