#pragma once

// A dialog of a program that another program waits for (a module's task dialog, the mail
// sender's server dialog) stays above the waiting program's window. The waiting program names
// its window in the child's environment; the child makes that window the transient parent of
// its own top-level windows, which the window manager then keeps above it. Only X11 has window
// ids to hand over; elsewhere, or without a named window, nothing changes.

#include <string>

class QApplication;
class QWidget;

namespace platform {

// The environment variable that carries the waiting program's window id (decimal).
inline constexpr char kOwnerWindowVariable[] = "KV_OWNER_WINDOW";

// The id of window's top-level window for kOwnerWindowVariable; empty when window is null or
// the platform has no window ids to hand over.
std::string OwnerWindowId(QWidget* window);

// Makes the window named by kOwnerWindowVariable the transient parent of every top-level window
// that app shows without a parent of its own; that window keeps its own icon whatever icon app
// sets. Does nothing without such a window or off X11.
void FollowOwnerWindow(QApplication& app);

}  // namespace platform
