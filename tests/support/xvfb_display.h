#pragma once

#include "platform/process.h"

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A virtual X display of the test's own (Xvfb), so real programs can show real windows that
// xdotool then drives with real keyboard input. DISPLAY is set for this process and its
// children while it lives.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();

    // False when Xvfb is missing or would not start.
    bool ready() const { return m_ready; }
    const std::string& name() const { return m_name; }

    // The id of a visible window of the process, waiting up to timeoutMs; empty when none shows.
    std::string WaitForWindow(int pid, int timeoutMs = 15000) const;
    // The visible window whose title is exactly title, waiting up to timeoutMs; empty when none.
    std::string WaitForTitle(const std::string& title, int timeoutMs = 15000) const;
    // True once the window is no longer visible, waiting up to timeoutMs.
    bool WaitUntilGone(const std::string& window, int timeoutMs = 15000) const;
    // Gives the window the keyboard focus and waits until it holds it, asking again while it
    // does not; false when it does not within timeoutMs.
    bool Focus(const std::string& window, int timeoutMs = 10000) const;
    // Sends the keys (xdotool key names, e.g. "Return") once the window holds the focus; false
    // when it never did.
    bool SendKeys(const std::string& window, const std::string& keys) const;
    // Types text into the focused control of the window once it holds the focus; false when it
    // never did, or no longer did after the last key (some keys may have gone elsewhere).
    bool Type(const std::string& window, const std::string& text) const;
    // Replaces the whole text of the focused field of the window (select all, then type it);
    // when the focus moved on the way, once more. False when the second try fails too.
    bool ReplaceText(const std::string& window, const std::string& text) const;
    // Sends the keys of a command (a menu item, say) and waits up to waitMs for done, its
    // effect; when it does not come, closes any menu left open and sends them once more. False
    // when done still does not hold.
    bool Command(const std::string& window, const std::vector<std::string>& keys,
                 const std::function<bool()>& done, int waitMs) const;
    // True once done holds, looking every 50 ms for up to timeoutMs.
    static bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
    // A visible window of the process other than except (a message box over its dialog), looking
    // at least once and then for up to timeoutMs; empty when none shows.
    std::string WaitForOtherWindow(int pid, const std::string& except, int timeoutMs) const;
    // The window the window manager is asked to keep window above (its WM_TRANSIENT_FOR), as a
    // decimal id like the others here; empty when it names none. Needs xprop.
    std::string TransientFor(const std::string& window) const;
    // The sizes of the icons the window shows in its title bar (its _NET_WM_ICON), such as
    // "32x32"; empty when it sets none. Needs xprop.
    std::vector<std::string> WindowIconSizes(const std::string& window) const;
    // The window's whole icon property (sizes and pixels, as numbers), so two icons compare
    // exactly; empty when the window sets none.
    std::string WindowIcon(const std::string& window) const;

private:
    // True when the window holds the keyboard focus now.
    bool HasFocus(const std::string& window) const;

    platform::ChildProcess m_server;
    std::string m_name;
    std::string m_oldDisplay;
    bool m_hadDisplay = false;
    bool m_ready = false;
};

}  // namespace testing_support
