#include "tests/support/xvfb_display.h"

#include "platform/clock.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace testing_support {

namespace {

// Keys sent to a window in its first moments can be dropped while the toolkit sets its focus.
constexpr std::uint32_t kSettleMs = 300;
// Xvfb ends at once on SIGTERM; a bound, not a timing.
constexpr std::uint32_t kStopWaitMs = 5000;
// How often the focus is looked at, and asked for again while another window holds it.
constexpr int kFocusPollMs = 50;
constexpr int kFocusAskMs = 500;

bool HaveProgram(const char* name) {
    return RunCommand({"sh", "-c", std::string("command -v ") + name}).code == 0;
}

// True when display number is free, after removing what a killed server left behind: its lock
// file names a process that is gone, or its socket has no lock file at all.
bool ClaimIfStale(int number) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    std::error_code ignored;
    if (std::filesystem::exists(lock)) {
        const pid_t owner = static_cast<pid_t>(std::atoi(ReadFile(lock).c_str()));
        if (owner <= 0 || kill(owner, 0) == 0 || errno != ESRCH) {
            return false;  // alive, or a lock still being written
        }
        std::filesystem::remove(lock, ignored);
    }
    std::filesystem::remove(socket, ignored);
    return !std::filesystem::exists(socket) && !std::filesystem::exists(lock);
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) {
        return;
    }
    const char* old = std::getenv("DISPLAY");
    m_hadDisplay = old != nullptr;
    if (old != nullptr) {
        m_oldDisplay = old;
    }
    // Parallel test processes pick different numbers; a taken one makes Xvfb exit at once.
    for (int attempt = 0; attempt < 20 && !m_ready; ++attempt) {
        const int number = 100 + static_cast<int>((getpid() * 7 + attempt * 13) % 800);
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (!ClaimIfStale(number)) {
            continue;
        }
        m_name = ":" + std::to_string(number);
        if (!m_server.Start(std::vector<std::string>{"Xvfb", m_name, "-screen", "0", "1024x768x24",
                                                     "-noreset", "-nolisten", "tcp"})) {
            return;
        }
        // Another test may have taken the number a moment earlier: the display is ours only
        // when its lock file names our server.
        for (int i = 0; i < 500 && m_server.IsRunning(); ++i) {
            if (std::filesystem::exists(socket) &&
                std::atoi(ReadFile(lock).c_str()) == m_server.pid()) {
                m_ready = true;
                break;
            }
            platform::SleepMs(10);
        }
        if (!m_ready && m_server.IsRunning()) {
            m_server.Kill();
            m_server.Wait();
        }
    }
    if (m_ready) {
        setenv("DISPLAY", m_name.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
    }
}

XvfbDisplay::~XvfbDisplay() {
    // Asked to end, the server removes its socket and lock file, so the number is free again.
    if (m_server.pid() > 0 && m_server.IsRunning()) {
        kill(m_server.pid(), SIGTERM);
        if (!m_server.WaitFor(kStopWaitMs)) {
            m_server.Kill();
            m_server.Wait();
        }
    }
    if (m_hadDisplay) {
        setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

std::string XvfbDisplay::WaitForWindow(int pid, int timeoutMs) const {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        const CommandResult found =
            RunCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        if (found.code == 0 && !found.output.empty()) {
            // A window is mapped before its toolkit takes keys; give it a moment to settle.
            platform::SleepMs(kSettleMs);
            return found.output.substr(0, found.output.find('\n'));
        }
        platform::SleepMs(50);
    }
    return {};
}

std::string XvfbDisplay::WaitForTitle(const std::string& title, int timeoutMs) const {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        const CommandResult found =
            RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found.code == 0 && !found.output.empty()) {
            return found.output.substr(0, found.output.find('\n'));
        }
        platform::SleepMs(50);
    }
    return {};
}

bool XvfbDisplay::WaitUntilGone(const std::string& window, int timeoutMs) const {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        const CommandResult visible =
            RunCommand({"xdotool", "search", "--onlyvisible", "--name", "."});
        if (visible.output.find(window + "\n") == std::string::npos) {
            return true;
        }
        platform::SleepMs(50);
    }
    return false;
}

bool XvfbDisplay::Focus(const std::string& window, int timeoutMs) const {
    // Without a window manager nobody hands the focus on, but a program may take it back for
    // one of its own windows at any moment (a dialog it opens or closes), so the
    // focus is asked for again until the window holds it.
    for (int waited = 0;; waited += kFocusPollMs) {
        if (waited % kFocusAskMs == 0 && RunCommand({"xdotool", "windowfocus", window}).code != 0) {
            return false;  // the window is gone
        }
        if (HasFocus(window)) {
            return true;
        }
        if (waited >= timeoutMs) {
            return false;
        }
        platform::SleepMs(kFocusPollMs);
    }
}

bool XvfbDisplay::HasFocus(const std::string& window) const {
    std::string focused = RunCommand({"xdotool", "getwindowfocus"}).output;
    while (!focused.empty() && focused.back() == '\n') {
        focused.pop_back();
    }
    return focused == window;
}

bool XvfbDisplay::SendKeys(const std::string& window, const std::string& keys) const {
    return Focus(window) &&
           RunCommand({"xdotool", "key", "--clearmodifiers", "--delay", "30", keys}).code == 0;
}

bool XvfbDisplay::Type(const std::string& window, const std::string& text) const {
    return Focus(window) && RunCommand({"xdotool", "type", "--delay", "20", text}).code == 0 &&
           HasFocus(window);
}

bool XvfbDisplay::ReplaceText(const std::string& window, const std::string& text) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (SendKeys(window, "ctrl+a") && Type(window, text)) {
            return true;
        }
    }
    return false;
}

bool XvfbDisplay::Command(const std::string& window, const std::vector<std::string>& keys,
                          const std::function<bool()>& done, int waitMs) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A menu the first keys opened but that took no item stays open and takes the keys.
        if (attempt > 0 && !SendKeys(window, "Escape")) {
            return false;
        }
        for (const std::string& key : keys) {
            if (!SendKeys(window, key)) {
                return false;
            }
        }
        if (WaitUntil(done, waitMs)) {
            return true;
        }
    }
    return false;
}

bool XvfbDisplay::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0;; waited += 50) {
        if (done()) {
            return true;
        }
        if (waited >= timeoutMs) {
            return false;
        }
        platform::SleepMs(50);
    }
}

std::string XvfbDisplay::WaitForOtherWindow(int pid, const std::string& except,
                                            int timeoutMs) const {
    for (int waited = 0;; waited += 50) {
        const CommandResult found =
            RunCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        std::size_t start = 0;
        while (found.code == 0 && start < found.output.size()) {
            const std::size_t end = found.output.find('\n', start);
            const std::string window = found.output.substr(start, end - start);
            if (!window.empty() && window != except) {
                return window;
            }
            start = end == std::string::npos ? found.output.size() : end + 1;
        }
        if (waited >= timeoutMs) {
            return {};
        }
        platform::SleepMs(50);
    }
}

std::string XvfbDisplay::TransientFor(const std::string& window) const {
    // "WM_TRANSIENT_FOR(WINDOW): window id # 0x1e00007"
    const CommandResult shown = RunCommand({"xprop", "-id", window, "WM_TRANSIENT_FOR"});
    const std::size_t hex = shown.output.find("# 0x");
    if (shown.code != 0 || hex == std::string::npos) {
        return {};
    }
    return std::to_string(std::strtoul(shown.output.c_str() + hex + 2, nullptr, 16));
}

std::vector<std::string> XvfbDisplay::WindowIconSizes(const std::string& window) const {
    // Each icon is listed as "Icon (32 x 32):" followed by a picture of it.
    const CommandResult shown = RunCommand({"xprop", "-id", window, "_NET_WM_ICON"});
    std::vector<std::string> sizes;
    for (std::size_t at = shown.output.find("Icon ("); at != std::string::npos;
         at = shown.output.find("Icon (", at + 1)) {
        const std::size_t end = shown.output.find(')', at);
        std::string size = shown.output.substr(at + 6, end - at - 6);
        std::erase(size, ' ');
        sizes.push_back(size);
    }
    return sizes;
}

std::string XvfbDisplay::WindowIcon(const std::string& window) const {
    // One line of numbers after " = ", instead of the pictures xprop draws by default.
    const CommandResult shown = RunCommand(
        {"xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", " = $0+\n", "_NET_WM_ICON"});
    if (shown.code != 0 || shown.output.find(" = ") == std::string::npos) {
        return {};
    }
    return shown.output;
}

}  // namespace testing_support
