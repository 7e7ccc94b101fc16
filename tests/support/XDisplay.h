#pragma once

#include <cstddef>
#include <string>

// When DISPLAY is unset or empty, starts an Xvfb (screen 1280x1024x24, no TCP) that lives until
// this process ends and points DISPLAY at it; otherwise leaves DISPLAY alone. A call while DISPLAY
// is set therefore does nothing, and one after DISPLAY was unset starts another server.
// Throws std::runtime_error when no Xvfb can be started.
void ensureDisplay();

// The Xvfb started here logs every client that connects, is turned away or leaves. The log goes
// when the process ends, unless kept: then its path is given. Empty when no Xvfb was started here.
std::string keepXServerLog();
// The last `lines` lines of that log.
std::string xServerLogTail(std::size_t lines);
