#pragma once

#include <opencv2/core.hpp>

#include <chrono>
#include <optional>
#include <string>

class ChildProcess;

// X11 helpers for driving a program's window the way a user (or a window manager) would.
// Each call opens its own short connection to $DISPLAY.
using WindowId = unsigned long;

// One waiting `xdotool search --sync --onlyvisible --name <pattern>`; nothing when no such
// window became visible within `timeout`.
std::optional<WindowId> waitForWindow(const std::string& namePattern, std::chrono::milliseconds timeout);
// The same, giving up early when `owner` exits first (a run that died shows no window).
std::optional<WindowId> waitForWindow(const std::string& namePattern, std::chrono::milliseconds timeout,
                                      ChildProcess& owner);

// Press and release of an xdotool key name ("q", "Escape"), delivered to that window itself, so
// no focus is needed and parallel runs do not steal each other's keys.
void sendKey(WindowId window, const std::string& key);
void sendDeleteWindow(WindowId window);                      // WM_PROTOCOLS/WM_DELETE_WINDOW, as a window manager sends
void drag(WindowId window, int x0, int y0, int x1, int y1);  // left-button drag in window coordinates
void click(WindowId window, int x, int y);                   // left-button press and release in place
void movePointer(WindowId window, int x, int y);             // the pointer to that place, no button
void resizeWindow(WindowId window, int width, int height);   // as a window manager would
cv::Mat captureWindow(WindowId window);                      // 8-bit BGR; empty when the window cannot be read
