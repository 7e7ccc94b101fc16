#pragma once

#include <chrono>
#include <ostream>

// How far a conversion has come, on standard error: on a terminal a bar with the frames done of
// all, frames a second and the time left, rewritten in place; otherwise "frame k of N" for the
// first and the last frame and each twentieth of the way between (every frame of a short run).
class Progress {
public:
    Progress(int total, std::ostream& out, bool inPlace);
    explicit Progress(int total);  // standard error, in place when it is a terminal
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    void show(int done);

private:
    using Clock = std::chrono::steady_clock;

    int total_;
    std::ostream& out_;
    bool inPlace_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    std::size_t lastWidth_ = 0;
};
