/*
 * Runs the mail servers the tests talk to as child processes: an SMTP server script built on
 * aiosmtpd and a dovecot POP3 server. Each server gets a private folder under /tmp, which Stop
 * removes. The SMTP script reports "READY <port>" on a pipe, and its mails, command log and
 * connection log are read back from files in its folder. Dovecot gets a generated config on a port
 * chosen beforehand and counts as started once that port accepts a connection. AddUser must follow
 * Start, because it writes into the folder Start creates and appends to the passwd file the config
 * names.
 */
#include "tests/support/mail_servers.h"

#include "tests/support/command.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Start-up is 30 to 110 ms; a loaded CI machine gets far more before we call it failed.
constexpr int kStartLimitMs = 15000;

std::string MakeShortDir(const char* prefix) {
    // dovecot's socket paths are limited to 108 bytes, so the folder stays short; dovecot's
    // mail process runs as nobody and must be able to enter it.
    std::string pattern = std::string("/tmp/") + prefix + ".XXXXXX";
    // mkdtemp fills in the XXXXXX with a unique suffix and creates the folder with mode 0700,
    // which the chmod widens. An empty result means failure to both Start methods.
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    chmod(pattern.c_str(), 0755);
    return pattern + "/";
}

void Terminate(int* pid) {
    if (*pid > 0) {
        // The blocking waitpid reaps the child after SIGTERM, and setting the pid to -1 makes a
        // second call do nothing.
        kill(*pid, SIGTERM);
        int status = 0;
        waitpid(*pid, &status, 0);
        *pid = -1;
    }
}

// The first line a child prints, waiting at most kStartLimitMs.
std::string FirstLine(int fd) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd waiting{fd, POLLIN, 0};
        // Polling in 50 ms steps rechecks the deadline, and reading one byte at a time consumes
        // nothing past the first newline.
        if (poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        char c = 0;
        // End of file or a read error returns what was read so far, so a child that exits early
        // yields its partial line.
        if (read(fd, &c, 1) != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    return line;
}

std::string ReadWhole(const std::string& path) { return ReadFile(path); }

}  // namespace

bool LoopbackPortListens(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connect means nothing listens on the port; dovecot's start-up loop relies on this
    // as its readiness test.
    const bool listens = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return listens;
}

AiosmtpdServer::AiosmtpdServer() = default;

AiosmtpdServer::~AiosmtpdServer() { Stop(); }

bool AiosmtpdServer::Start(const std::vector<std::string>& options, std::string* error) {
    m_dir = MakeShortDir("kvsmtp");
    int pipeEnds[2];
    if (m_dir.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return false;
    }
    std::vector<std::string> argv{"/usr/bin/python3",
                                  std::string(KV_TEST_SUPPORT_DIR) + "/smtpd.py",
                                  "--dir",
                                  m_dir,
                                  "--port",
                                  "0"};
    argv.insert(argv.end(), options.begin(), options.end());
    m_pid = StartCommand(argv, pipeEnds[1]);
    // Closing the parent's write end means a child that exits without printing makes read see end
    // of file instead of waiting out the limit.
    close(pipeEnds[1]);
    const std::string line = FirstLine(pipeEnds[0]);
    close(pipeEnds[0]);
    if (line.rfind("READY ", 0) != 0) {
        if (error != nullptr) {
            *error = "smtpd.py did not start (is python3-aiosmtpd installed?): " + line;
        }
        // Stop ends the child and removes the folder, leaving the object ready for another Start.
        Stop();
        return false;
    }
    // Skipping the six characters of "READY " turns "READY 2525" into port 2525.
    m_port = static_cast<std::uint16_t>(std::atoi(line.c_str() + 6));
    return true;
}

void AiosmtpdServer::Stop() {
    Terminate(&m_pid);
    if (!m_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
        m_dir.clear();
    }
}

std::vector<AiosmtpdServer::Mail> AiosmtpdServer::Mails() const {
    std::vector<Mail> mails;
    // Mails are numbered from 1, and the first missing msg-N.env ends the list. In each envelope
    // the first line is the sender and every later line a recipient.
    for (int n = 1;; ++n) {
        const std::string base = m_dir + "msg-" + std::to_string(n);
        if (!fs::exists(base + ".env")) {
            break;
        }
        Mail mail;
        std::istringstream envelope(ReadWhole(base + ".env"));
        std::getline(envelope, mail.sender);
        for (std::string line; std::getline(envelope, line);) {
            mail.recipients.push_back(line);
        }
        mail.data = ReadWhole(base + ".eml");
        mails.push_back(mail);
    }
    return mails;
}

std::vector<std::string> AiosmtpdServer::Commands() const {
    std::vector<std::string> commands;
    // A missing log, before any command arrives, gives an empty list.
    std::istringstream log(fs::exists(m_dir + "commands.log") ? ReadWhole(m_dir + "commands.log")
                                                              : std::string());
    for (std::string line; std::getline(log, line);) {
        commands.push_back(line);
    }
    return commands;
}

int AiosmtpdServer::Connections() const {
    std::error_code ignored;
    if (!fs::exists(m_dir + "connections.log", ignored)) {
        return 0;
    }
    const std::string log = ReadWhole(m_dir + "connections.log");
    // The log holds one line per accepted connection, so counting newlines counts connections.
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
}

DovecotServer::DovecotServer() = default;

DovecotServer::~DovecotServer() { Stop(); }

bool DovecotServer::Start(bool withApop, const std::string& popMarker, std::string* error) {
    // Every failure path goes through Stop, which ends any started dovecot and removes the folder.
    const auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        Stop();
        return false;
    };
    if (!fs::exists("/usr/sbin/dovecot")) {
        return fail("dovecot is not installed (dovecot-core, dovecot-pop3d)");
    }
    m_dir = MakeShortDir("kvdc");
    if (m_dir.empty()) {
        return fail("no temporary folder");
    }
    for (const char* sub : {"run", "state", "home"}) {
        fs::create_directory(m_dir + sub);
    }
    WriteFile(m_dir + "passwd", "");
    // The port is chosen before the config is written because the config must name it; another
    // process may take it in between.
    m_port = FreeLoopbackPort();
    std::string config =
        "protocols = pop3\n"
        "listen = 127.0.0.1\n"
        "instance_name = kvdc" +
        std::to_string(m_port) +
        "\n"
        "base_dir = " +
        m_dir +
        "run\n"
        "state_dir = " +
        m_dir +
        "state\n"
        "log_path = " +
        m_dir +
        "dovecot.log\n"
        "info_log_path = " +
        m_dir +
        "dovecot.log\n"
        "ssl = no\n"
        "disable_plaintext_auth = no\n"
        "auth_mechanisms = plain" +
        std::string(withApop ? " apop" : "") +
        "\n"
        "auth_failure_delay = 0\n"
        "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " +
        m_dir +
        "passwd\n}\n"
        "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=" +
        m_dir +
        "home/%u\n}\n"
        "mail_location = maildir:~/Maildir\n"
        "pop3_uidl_format = %08Xu%08Xv\n"
        "service pop3-login {\n  inet_listener pop3 {\n    port = " +
        std::to_string(m_port) +
        "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n"
        // Without this, failed logins build up a per-address penalty of many seconds.
        "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n";
    // With a marker file, a post-login script run as root appends "$USER $IP" to it after each
    // successful POP3 login and then execs the real pop3 process.
    if (!popMarker.empty()) {
        const std::string script = m_dir + "postlogin.sh";
        WriteFile(script, "#!/bin/sh\necho \"$USER $IP\" >> " + popMarker + "\nexec \"$@\"\n");
        chmod(script.c_str(), 0755);
        config +=
            "service pop3 {\n  executable = pop3 postlogin\n}\n"
            "service postlogin {\n  executable = script-login " +
            script + "\n  user = root\n  unix_listener postlogin {\n  }\n}\n";
    }
    WriteFile(m_dir + "dovecot.conf", config);
    m_pid = StartCommand({"/usr/sbin/dovecot", "-F", "-c", m_dir + "dovecot.conf"}, -1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    while (!LoopbackPortListens(m_port)) {
        // WNOHANG returns the pid only when dovecot has already exited, and then the wait stops
        // and its log is reported.
        if (std::chrono::steady_clock::now() > end || waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            // When waitpid has reaped the exited dovecot, clearing m_pid keeps Stop from
            // signalling or waiting on it again.
            m_pid = -1;
            return fail("dovecot did not start: " + ReadWhole(m_dir + "dovecot.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void DovecotServer::Stop() {
    Terminate(&m_pid);
    if (!m_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
        m_dir.clear();
    }
}

bool DovecotServer::AddUser(const std::string& user, const std::string& password, int messages,
                            bool hashedPassword) {
    // The {PLAIN} prefix names the scheme for dovecot's passwd-file. With hashedPassword, the
    // first output line of doveadm is stored exactly as printed instead.
    std::string stored = "{PLAIN}" + password;
    if (hashedPassword) {
        const CommandResult hash =
            RunCommand({"doveadm", "pw", "-s", "SHA512-CRYPT", "-p", password});
        if (hash.code != 0) {
            return false;
        }
        stored = hash.output.substr(0, hash.output.find('\n'));
    }
    const std::string maildir = m_dir + "home/" + user + "/Maildir/";
    for (const char* sub : {"new", "cur", "tmp"}) {
        fs::create_directories(maildir + sub);
    }
    for (int i = 1; i <= messages; ++i) {
        // Each message goes into new/ as 1.kvtest, 2.kvtest and so on. Its body has a line
        // beginning with ".", which POP3 requires the server to dot-stuff.
        WriteFile(maildir + "new/" + std::to_string(i) + ".kvtest",
                  "Subject: message " + std::to_string(i) + "\r\n\r\n.dotted\r\nbody\r\n");
    }
    // The userdb runs the mail process as nobody, so the home folders must belong to that user.
    RunCommand({"chown", "-R", "nobody:nogroup", m_dir + "home"});
    std::ofstream passwd(m_dir + "passwd", std::ios::app);
    // A passwd-file line is user:password followed by empty fields, with nodelay=yes as the last
    // extra field.
    passwd << user << ":" << stored << "::::::nodelay=yes\n";
    // False when opening or appending to the passwd file failed.
    return static_cast<bool>(passwd);
}

}  // namespace testing_support
