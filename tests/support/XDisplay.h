#pragma once

#include <cstddef>
#include <string>

// Call once per test binary (e.g. from a gtest Environment or SetUpTestSuite). When DISPLAY is
// unset it starts an Xvfb (screen 1280x1024x24, no TCP) that lives until this process ends and
// points DISPLAY at it; otherwise it leaves DISPLAY alone. Later calls do nothing.
// Throws std::runtime_error when no Xvfb can be started.
void ensureDisplay();

// The Xvfb started here logs every client that connects, is turned away or leaves. The log goes
// when the process ends, unless kept: then its path is given. Empty when no Xvfb was started here.
std::string keepXServerLog();
// The last `lines` lines of that log.
std::string xServerLogTail(std::size_t lines);
