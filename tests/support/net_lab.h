#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Two network namespaces of the test's own, joined by a veth pair: the client 192.0.2.1/24 and
// the server 192.0.2.2/24, loopback up in both, and the client routing 203.0.113.0/24 through
// the server. Names are unique per process and per lab, so test programs run side by side.
// Needs root, iproute2 and nftables; removed on destruction.
class NetLab {
public:
    static constexpr const char* kClientAddress = "192.0.2.1";
    static constexpr const char* kServerAddress = "192.0.2.2";

    NetLab();
    ~NetLab();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    // False with the reason (to skip on) when the namespaces could not be made.
    bool ready() const { return m_ready; }
    const std::string& reason() const { return m_reason; }
    const std::string& client() const { return m_client; }
    const std::string& server() const { return m_server; }

    // Runs a command inside the namespace; false (with its output in the test log) unless it
    // ends with 0.
    bool Exec(const std::string& ns, const std::vector<std::string>& argv) const;
    // Runs a shell line inside the namespace, as Exec.
    bool Shell(const std::string& ns, const std::string& line) const;
    // Sets a kernel setting of the namespace ("net.ipv4.ip_forward") through /proc/sys, so no
    // sysctl program is needed; false as Exec.
    bool Sysctl(const std::string& ns, const std::string& name, const std::string& value) const;
    // Makes the server a router that forwards and answers each packet it cannot deliver with its
    // ICMP error, however soon the errors follow one another (its per-source burst of "no route"
    // errors, five, aside); false as Exec.
    bool MakeServerARouter() const;
    // Sends one UDP datagram from inside the namespace to a closed port at address and waits
    // for the refusal (the port unreachable error coming back); false when none comes in time.
    bool DatagramIsRefused(const std::string& ns, const std::string& address, int port) const;
    // argv prefixed so that it runs inside the namespace.
    std::vector<std::string> InNamespace(const std::string& ns,
                                         const std::vector<std::string>& argv) const;
    // Runs body on a thread that entered the namespace (sockets it opens live there) and waits
    // for it.
    void RunIn(const std::string& ns, const std::function<void()>& body) const;
    // Gives what InNamespace starts in ns a resolver configuration of its own: ip netns exec
    // mounts /etc/netns/<ns>/resolv.conf over /etc/resolv.conf. Removed with the lab; false
    // (with a test failure added) when it cannot be written.
    bool SetResolvConf(const std::string& ns, const std::string& text);
    // Gives what InNamespace starts in ns a hosts file of its own (/etc/netns/<ns>/hosts over
    // /etc/hosts), so a name resolves from the file and asks no DNS server; as SetResolvConf.
    bool SetHosts(const std::string& ns, const std::string& text);

private:
    // Writes /etc/netns/<ns>/<name>, which ip netns exec mounts over /etc/<name>.
    bool WriteEtcFile(const std::string& ns, const std::string& name, const std::string& text);

    std::vector<std::string> m_etcFolders;
    std::string m_client;
    std::string m_server;
    std::string m_reason;
    bool m_ready = false;
};

// Answers every echo request that reaches a namespace of the lab, from a thread of its own:
// each after delayMs, with the request's identifier, sequence and data, from the address from
// (one of the namespace's own) when given. The namespace's kernel should ignore echoes
// (net.ipv4.icmp_echo_ignore_all), or it answers too. Stops on destruction.
class EchoResponder {
public:
    EchoResponder(const NetLab& lab, const std::string& ns, int delayMs,
                  const std::string& from = {});
    ~EchoResponder();
    EchoResponder(const EchoResponder&) = delete;
    EchoResponder& operator=(const EchoResponder&) = delete;

    // False (with a test failure added) when its socket could not be opened.
    bool ready() const { return m_fd >= 0; }
    // Replies sent so far; final once stopped.
    int answered() const { return m_answered; }
    // Answers no more and waits for its thread.
    void Stop();

private:
    void Serve();

    int m_fd = -1;
    int m_delayMs = 0;
    std::uint32_t m_from = 0;  // network byte order; 0 lets the kernel choose
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_worker;
};

}  // namespace testing_support
