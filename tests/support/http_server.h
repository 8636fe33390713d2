#pragma once

#include "platform/process.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One request as the test server received it.
struct LoggedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;

    // The value of the first header of that name (any case); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

// The scripted server of http_test_server.py (python3) on 127.0.0.1 and a port of its own,
// logging every request it reads. With a certificate and key it speaks HTTPS.
class HttpTestServer {
public:
    HttpTestServer() = default;
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // False when python3 or the script cannot start within a few seconds.
    bool Start(const std::string& certFile = "", const std::string& keyFile = "");
    void Stop();
    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" or "https://..." followed by path.
    std::string Url(const std::string& path) const;
    // Every request logged so far.
    std::vector<LoggedRequest> Requests() const;
    // The connections the server accepted, every one made before the call included: it makes one
    // of its own and waits until that one is accepted (connections are accepted in order), which
    // it does not count, nor those of earlier calls. -1 when its own is not seen accepted within
    // a few seconds.
    int Connections() const;

private:
    TempDir m_dir;
    platform::ChildProcess m_process;
    std::uint16_t m_port = 0;
    bool m_secure = false;
    mutable std::vector<std::string> m_probes;  // client ports of Connections()'s own connects
};

// bytes as lower-case hex digits, as the scripted servers take given bytes on their paths and
// command lines.
std::string HexBytes(const std::string& bytes);

// Starts a test server script that writes its port into portFile once it listens; the port, or 0
// when it did not come up in time.
std::uint16_t StartPortFileServer(platform::ChildProcess& process,
                                  const std::vector<std::string>& argv,
                                  const std::string& portFile);
// Kills a server started so and waits for it.
void StopServer(platform::ChildProcess& process);

// Unsets the proxy variables of every protocol, in either case (and the extra CA file), so
// requests go straight to loopback.
void ClearInetEnvironment();

// For its lifetime, every proxy variable (http, https, ftp and all, in either case) names one
// proxy; cleared again at its end.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxyUrl);
    ~ProxyEnvironment();
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;
};

// A certificate authority of the test's own, made with the openssl program, and server
// certificates it signs.
class TestCertificateAuthority {
public:
    // False when openssl is missing or failed.
    bool Create();
    const std::string& caFile() const { return m_caFile; }

    struct ServerCertificate {
        std::string certFile;
        std::string keyFile;
    };
    // A certificate for commonName valid from notBefore to notAfter ("YYYYMMDDhhmmssZ").
    bool Issue(const std::string& commonName, const std::string& notBefore,
               const std::string& notAfter, ServerCertificate* certificate);

private:
    TempDir m_dir;
    std::string m_caFile;
    int m_serial = 0;
};

}  // namespace testing_support
