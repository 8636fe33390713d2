#pragma once

// A check module's (or the mail sender's) own dialog, run as a child process while the console
// waits for it: the console keeps painting but handles no input and fires none of its timers.

#include <string>
#include <vector>

class QWidget;

enum class ChildDialogEnd {
    StartFailed,  // nothing was started; the error text says why
    Saved,        // exit code 0
    Cancelled,    // exit code 2: the user cancelled the child's dialog
    Failed,       // any other exit code, or death by a signal
};

// Starts argv (no shell) and waits for its end, polling every 10 ms. Window-system events of
// the console are still read (painting, expose, compositor pings); input, close requests and
// timers are not delivered meanwhile. The child's dialog stays above owner's window (by default
// the window in use: the active modal one, else the active one). error receives the system's
// text on StartFailed.
ChildDialogEnd RunChildDialog(const std::vector<std::string>& argv, std::string* error,
                              QWidget* owner = nullptr);
