#pragma once

#include <chrono>
#include <functional>

// The one clock the viewing session and its parts read, so that a test can set the time.
using SessionClock = std::chrono::steady_clock;
using Now = std::function<SessionClock::time_point()>;
