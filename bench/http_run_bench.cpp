// Whole-process time and peak memory of one kvhtml run (a GET of a small page on loopback),
// beside Debian's check_http and, where installed, check_curl on the same URL in the same run,
// for HTTP and for HTTPS. Prints figures; asserts nothing.
//
//   http_run_bench [runs]

#include "bench/whole_run.h"

#include "platform/profile.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Compare;
using bench::Contender;

// Plugin names are appended to this by plain string concatenation, so the trailing slash is
// needed.
constexpr const char* kPluginDir = "/usr/lib/nagios/plugins/";
// 12 + 2000 + 15 = 2027 bytes; the answer's Content-Length is taken from kPage.size(), so changing
// the page keeps the header right.
const std::string kPage = "<html><body>" + std::string(2000, 'k') + "</body></html>\n";

// A loopback listener on a port the kernel picks.
int Listen(std::uint16_t* port) {
    // The zeroed address leaves the port at 0, so bind lets the kernel choose one and getsockname
    // reads it back.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    // SO_REUSEADDR lets a listener bind a port still held by connections in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 128) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// A minimal HTTP server: reads a request head, answers 200 with the page, closes.
void Serve(int listener, const std::atomic<bool>& stop) {
    // The reply is built once; Content-Length and Connection: close both tell the client where the
    // page ends.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               std::to_string(kPage.size()) + "\r\nConnection: close\r\n\r\n" +
                               kPage;
    // The 50 ms poll timeout means a set stop flag is seen within about 50 ms even when no client
    // connects, so accept is only reached with a connection waiting.
    while (!stop) {
        pollfd waiting{listener, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) {
            continue;
        }
        std::string request;
        char buffer[4096];
        // Reads only up to the blank line ending the request head; the body is never read. A
        // closed or failed recv ends the loop and the page is still sent.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE on this thread.
        send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        // Half-close, then drain until the client closes: closing with unread request bytes
        // pending can make the kernel reset the connection and cut the page short.
        shutdown(connection, SHUT_WR);
        while (recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        close(connection);
    }
}

// Up to 200 attempts 50 ms apart, about 10 s in all; a fresh socket is made for each attempt, and
// a successful probe costs the server one accepted connection.
bool WaitForPort(std::uint16_t port) {
    for (int i = 0; i < 200; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (up) {
            return true;
        }
        usleep(50000);
    }
    return false;
}

// Adds one task section named `name` to the data file; both tasks go into the same file, one call
// after the other.
void WriteTask(const std::string& data, const std::string& name, const std::string& url,
               std::uint16_t port) {
    platform::EditProfile(data, [&](platform::ProfileDocument& document) {
        for (auto [key, value] : {std::pair<const char*, std::string>{"EnableTask", "1"},
                                  {"Category", "3"},
                                  {"Server", "127.0.0.1"},
                                  {"Port", std::to_string(port)},
                                  {"Interval", "3"},
                                  {"RetryCount", "0"},
                                  {"TimeOut", "30"},
                                  {"TroubleAction", "14"},
                                  {"URL", url},
                                  {"UsePOST", "0"}}) {
            document.Set(name, key, value);
        }
        return true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    // At least one run; 200 when no count is given.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // A write to a socket the peer has closed then returns an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    char pattern[] = "/tmp/kvhtmlbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = std::string(pattern) + "/";
    fs::copy_file(std::string(KV_PROGRAM_DIR) + "/kvhtml", dir + "kvhtml");
    for (const char* sub : {"config", "run", "work"}) {
        fs::create_directories(dir + sub);
    }
    setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "run").c_str(), 1);
    // The children inherit this environment, so without these variables they connect straight to
    // loopback.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy"}) {
        unsetenv(name);
    }

    std::uint16_t httpPort = 0;
    const int listener = Listen(&httpPort);
    if (listener < 0) {
        std::perror("listener");
        return 1;
    }
    std::atomic<bool> stop{false};
    // The lambda captures by reference; listener and stop stay alive because the thread is joined
    // before main returns.
    std::thread server([&] { Serve(listener, stop); });

    // HTTPS: openssl's own test server with a self-signed certificate kvhtml is told to trust.
    const std::string cert = dir + "cert.pem";
    const std::string key = dir + "key.pem";
    const std::string makeCert =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    std::uint16_t httpsPort = 0;
    // Binding and closing yields a free port for s_server to use, chosen the same way as the HTTP
    // port.
    close(Listen(&httpsPort));
    pid_t tlsServer = -1;
    // s_server is started only if the certificate was made; otherwise tlsServer stays -1 and the
    // HTTPS pass is skipped.
    if (std::system(makeCert.c_str()) == 0) {
        tlsServer = fork();
        if (tlsServer == 0) {
            // The child's output goes to /dev/null so it does not mix with the printed figures.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string accept = "127.0.0.1:" + std::to_string(httpsPort);
            execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(),
                   "-cert", cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
            // Reached only if exec fails; _exit skips the parent's exit handlers in the child.
            _exit(127);
        }
    }
    setenv("KORVANE_EXTRA_CA_FILE", cert.c_str(), 1);

    const std::string data = dir + "korvanet.kvd";
    const std::string httpUrl = "http://127.0.0.1:" + std::to_string(httpPort) + "/";
    const std::string httpsUrl = "https://127.0.0.1:" + std::to_string(httpsPort) + "/";
    WriteTask(data, "http", httpUrl, httpPort);
    WriteTask(data, "https", httpsUrl, httpsPort);

    const std::string checkHttp = std::string(kPluginDir) + "check_http";
    const std::string checkCurl = std::string(kPluginDir) + "check_curl";
    for (const bool secure : {false, true}) {
        const std::uint16_t port = secure ? httpsPort : httpPort;
        // s_server starts after the fork without any signal of readiness, so its port is probed
        // first; break ends the loop, as HTTPS is the last pass.
        if (secure && (tlsServer <= 0 || !WaitForPort(port))) {
            std::printf("HTTPS skipped: openssl s_server did not start\n");
            break;
        }
        std::vector<Contender> contenders;
        contenders.push_back(
            {"kvhtml",
             {dir + "kvhtml", std::string("/TaskName(") + (secure ? "https" : "http") + ")"},
             {}});
        // The same arguments go to both plugins; -S makes them use TLS.
        std::vector<std::string> plugin{"-H", "127.0.0.1", "-p", std::to_string(port), "-u", "/"};
        if (secure) {
            plugin.push_back("-S");
        }
        if (fs::exists(checkHttp)) {
            std::vector<std::string> args{checkHttp};
            args.insert(args.end(), plugin.begin(), plugin.end());
            contenders.push_back({"check_http", args, {}});
        }
        if (fs::exists(checkCurl)) {
            std::vector<std::string> args{checkCurl};
            args.insert(args.end(), plugin.begin(), plugin.end());
            contenders.push_back({"check_curl", args, {}});
        }
        // Only kvhtml is in the list, so neither plugin was found.
        if (contenders.size() == 1) {
            std::printf("check_http not installed (apt-get install monitoring-plugins-standard)\n");
        }
        const std::string title =
            std::string("whole-process time of one GET of ") + (secure ? httpsUrl : httpUrl);
        Compare(title.c_str(), contenders, runs);
        // Shows the result text the last kvhtml run stored in its task's section.
        std::printf("result: %s\n", platform::ReadProfileString(data, secure ? "https" : "http",
                                                                "ReusltDescription", "")
                                        .c_str());
    }

    // s_server is ended and reaped before the HTTP thread is stopped and the directory removed.
    if (tlsServer > 0) {
        kill(tlsServer, SIGTERM);
        waitpid(tlsServer, nullptr, 0);
    }
    stop = true;
    server.join();
    close(listener);
    fs::remove_all(dir);
    return 0;
}
