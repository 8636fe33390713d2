#include "tests/support/net_lab.h"

#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

std::atomic<int> g_labCount{0};

constexpr unsigned char kEchoReply = 0;
constexpr unsigned char kEchoRequest = 8;
// How often the responder looks whether it is to stop.
constexpr int kStopCheckMs = 20;
// A refusal crosses the lab's own link only; a bound, not a timing.
constexpr int kRefusalWaitMs = 10000;

// The checksum of a request turned into its reply: only the type word changed, from the
// request's to the reply's, so the sum is mended rather than counted again.
std::uint16_t ReplyChecksum(std::uint16_t requestChecksum) {
    std::uint32_t sum = requestChecksum + static_cast<std::uint32_t>(kEchoRequest << 8);
    sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(sum);
}

}  // namespace

NetLab::NetLab() {
    if (geteuid() != 0) {
        m_reason = "network namespaces need root";
        return;
    }
    const std::string tag = std::to_string(getpid()) + "n" + std::to_string(g_labCount++);
    m_client = "kvc" + tag;
    m_server = "kvs" + tag;
    // veth names are limited to 15 characters.
    const std::string clientLink = "vc" + tag;
    const std::string serverLink = "vs" + tag;
    const std::vector<std::vector<std::string>> steps{
        {"ip", "netns", "add", m_client},
        {"ip", "netns", "add", m_server},
        {"ip", "link", "add", clientLink, "netns", m_client, "type", "veth", "peer", "name",
         serverLink, "netns", m_server},
        {"ip", "-n", m_client, "addr", "add", std::string(kClientAddress) + "/24", "dev",
         clientLink},
        {"ip", "-n", m_server, "addr", "add", std::string(kServerAddress) + "/24", "dev",
         serverLink},
        {"ip", "-n", m_client, "link", "set", "lo", "up"},
        {"ip", "-n", m_server, "link", "set", "lo", "up"},
        {"ip", "-n", m_client, "link", "set", clientLink, "up"},
        {"ip", "-n", m_server, "link", "set", serverLink, "up"},
        {"ip", "-n", m_client, "route", "add", "203.0.113.0/24", "via", kServerAddress},
    };
    for (const auto& step : steps) {
        const CommandResult result = RunCommand(step);
        if (result.code != 0) {
            m_reason = "cannot build the namespaces: " + result.output;
            return;
        }
    }
    m_ready = true;
}

NetLab::~NetLab() {
    for (const std::string& folder : m_etcFolders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    for (const std::string& ns : {m_client, m_server}) {
        if (!ns.empty()) {
            RunCommand({"ip", "netns", "del", ns});
        }
    }
}

bool NetLab::Exec(const std::string& ns, const std::vector<std::string>& argv) const {
    const CommandResult result = RunCommand(InNamespace(ns, argv));
    if (result.code != 0) {
        ADD_FAILURE() << "in " << ns << ": " << argv.front() << " ended with " << result.code
                      << ": " << result.output;
    }
    return result.code == 0;
}

bool NetLab::Shell(const std::string& ns, const std::string& line) const {
    return Exec(ns, {"/bin/sh", "-c", line});
}

bool NetLab::Sysctl(const std::string& ns, const std::string& name,
                    const std::string& value) const {
    std::string path = "/proc/sys/" + name;
    for (std::size_t i = 10; i < path.size(); ++i) {
        if (path[i] == '.') {
            path[i] = '/';
        }
    }
    // The shell opens the file inside the namespace, so it sets the namespace's own value.
    return Exec(ns, {"/bin/sh", "-c", "echo \"$1\" > \"$2\"", "sh", value, path});
}

bool NetLab::MakeServerARouter() const {
    // A zero icmp_ratelimit does not lift the per-host limit: it empties the token bucket that
    // the router's own "no route" limit shares for that host whenever a clock tick falls between
    // the two checks, and the next error within a second is then never sent. Taking every type
    // out of the mask skips the per-host and the global limit altogether.
    return Sysctl(m_server, "net.ipv4.ip_forward", "1") &&
           Sysctl(m_server, "net.ipv4.icmp_ratemask", "0");
}

bool NetLab::DatagramIsRefused(const std::string& ns, const std::string& address, int port) const {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
        return false;
    }
    bool refused = false;
    RunIn(ns, [&] {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return;
        }
        // Connected, the socket reports the error that comes back about its datagram.
        if (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 &&
            send(fd, "x", 1, 0) == 1) {
            pollfd entry{fd, POLLIN, 0};
            char byte = 0;
            refused = poll(&entry, 1, kRefusalWaitMs) == 1 && recv(fd, &byte, 1, 0) < 0 &&
                      errno == ECONNREFUSED;
        }
        close(fd);
    });
    return refused;
}

std::vector<std::string> NetLab::InNamespace(const std::string& ns,
                                             const std::vector<std::string>& argv) const {
    std::vector<std::string> full{"ip", "netns", "exec", ns};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

void NetLab::RunIn(const std::string& ns, const std::function<void()>& body) const {
    std::thread worker([&] {
        const int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        const bool entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0) {
            close(fd);
        }
        if (!entered) {
            ADD_FAILURE() << "cannot enter the namespace " << ns;
            return;
        }
        body();
    });
    worker.join();
}

bool NetLab::SetResolvConf(const std::string& ns, const std::string& text) {
    return WriteEtcFile(ns, "resolv.conf", text);
}

bool NetLab::SetHosts(const std::string& ns, const std::string& text) {
    return WriteEtcFile(ns, "hosts", text);
}

bool NetLab::WriteEtcFile(const std::string& ns, const std::string& name, const std::string& text) {
    const std::string folder = "/etc/netns/" + ns;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        ADD_FAILURE() << "cannot make " << folder << ": " << error.message();
        return false;
    }
    if (std::find(m_etcFolders.begin(), m_etcFolders.end(), folder) == m_etcFolders.end()) {
        m_etcFolders.push_back(folder);
    }
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        ADD_FAILURE() << "cannot write " << folder << "/" << name;
        return false;
    }
    return true;
}

EchoResponder::EchoResponder(const NetLab& lab, const std::string& ns, int delayMs,
                             const std::string& from)
    : m_delayMs(delayMs) {
    if (!from.empty() && inet_pton(AF_INET, from.c_str(), &m_from) != 1) {
        ADD_FAILURE() << "not an IPv4 address: " << from;
        return;
    }
    // A socket stays in the namespace it was opened in, whichever thread reads it later.
    lab.RunIn(ns, [&] { m_fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP); });
    if (m_fd < 0) {
        ADD_FAILURE() << "cannot open a raw ICMP socket in " << ns;
        return;
    }
    m_worker = std::thread([this] { Serve(); });
}

EchoResponder::~EchoResponder() {
    Stop();
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void EchoResponder::Stop() {
    m_stop = true;
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void EchoResponder::Serve() {
    unsigned char packet[1500];
    while (!m_stop) {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, kStopCheckMs) <= 0) {
            continue;
        }
        sockaddr_in requester{};
        socklen_t length = sizeof requester;
        const ssize_t size = recvfrom(m_fd, packet, sizeof packet, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&requester), &length);
        const auto arrived = std::chrono::steady_clock::now();
        if (size < 20) {
            continue;
        }
        // A raw socket reads the IP header too; the ICMP message follows it.
        const std::size_t header = (packet[0] & 0x0fu) * 4u;
        if (static_cast<std::size_t>(size) < header + 8 || packet[header] != kEchoRequest) {
            continue;
        }
        unsigned char* reply = packet + header;
        const std::size_t replySize = static_cast<std::size_t>(size) - header;
        reply[0] = kEchoReply;
        std::uint16_t checksum = 0;
        std::memcpy(&checksum, reply + 2, 2);
        checksum = htons(ReplyChecksum(ntohs(checksum)));
        std::memcpy(reply + 2, &checksum, 2);

        // The source address goes with the packet, so the socket stays open to every request.
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        iovec part{reply, replySize};
        msghdr message{};
        message.msg_name = &requester;
        message.msg_namelen = sizeof requester;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (m_from != 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* info = CMSG_FIRSTHDR(&message);
            info->cmsg_level = IPPROTO_IP;
            info->cmsg_type = IP_PKTINFO;
            info->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo source{};
            source.ipi_spec_dst.s_addr = m_from;
            std::memcpy(CMSG_DATA(info), &source, sizeof source);
        }
        std::this_thread::sleep_until(arrived + std::chrono::milliseconds(m_delayMs));
        if (sendmsg(m_fd, &message, 0) == static_cast<ssize_t>(replySize)) {
            ++m_answered;
        }
    }
}

}  // namespace testing_support
