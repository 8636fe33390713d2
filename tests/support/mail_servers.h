#pragma once

// Real mail servers from Debian packages, started by the tests on free loopback ports as direct
// children of the test process and stopped with SIGTERM and waitpid.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// aiosmtpd (python3-aiosmtpd) with PLAIN, LOGIN and our CRAM-MD5, run by smtpd.py.
class AiosmtpdServer {
public:
    static constexpr const char* kUser = "kvuser";
    static constexpr const char* kPassword = "kvsecret";

    struct Mail {
        std::string sender;
        std::vector<std::string> recipients;
        std::string data;  // as received, dot-stuffing undone
    };

    AiosmtpdServer();
    ~AiosmtpdServer();
    AiosmtpdServer(const AiosmtpdServer&) = delete;
    AiosmtpdServer& operator=(const AiosmtpdServer&) = delete;

    // Starts the server with smtpd.py's options (--mechs, --refuse, --rcpt-251, --pop-marker,
    // --reject-mail, --greeting-delay). False with the reason when it does not come up.
    bool Start(const std::vector<std::string>& options = {}, std::string* error = nullptr);
    void Stop();
    std::uint16_t port() const { return m_port; }
    // The mails stored so far, in arrival order.
    std::vector<Mail> Mails() const;
    // The verb of every command received so far ("EHLO", "AUTH", ...), in arrival order.
    std::vector<std::string> Commands() const;
    // How many connections the server has accepted so far.
    int Connections() const;

private:
    std::string m_dir;
    int m_pid = -1;
    std::uint16_t m_port = 0;
};

// dovecot (dovecot-pop3d) in the foreground with a configuration of its own: APOP and
// USER/PASS, no failure delays. Users are added while it runs. Stopping takes about a second,
// so tests share one instance where they can.
class DovecotServer {
public:
    DovecotServer();
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // withApop false: no time stamp in the greeting. popMarker: a file to which each login
    // appends "user ip" (for POP before SMTP). False with the reason when it does not come up.
    bool Start(bool withApop = true, const std::string& popMarker = "",
               std::string* error = nullptr);
    void Stop();
    std::uint16_t port() const { return m_port; }
    // A user with the given number of messages. A hashed password refuses APOP, so a login
    // falls back to USER and PASS.
    bool AddUser(const std::string& user, const std::string& password, int messages,
                 bool hashedPassword = false);

private:
    std::string m_dir;
    int m_pid = -1;
    std::uint16_t m_port = 0;
};

// Whether something listens on the loopback port.
bool LoopbackPortListens(std::uint16_t port);

}  // namespace testing_support
