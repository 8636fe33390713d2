#include "tests/support/net_lab.h"

#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

std::atomic<int> g_labCount{0};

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

}  // namespace testing_support
