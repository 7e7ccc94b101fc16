/*
 * Shows how far a run has come, as one line rewritten in place or as separate lines at steps of
 * the way. The rate is an average since the object was made, so it should be constructed as the
 * work begins.
 */
#include "Progress.h"

#include "Console.h"
#include "FileCommandText.h"

#include <unistd.h>

#include <iostream>

namespace {

// Twentieths of the way: a line each 5 per cent.
constexpr int steps = 20;

bool startsAStep(int done, int total)
{
    // A line is due when the integer quotient changes: of 200, frame 10 gives 1 after frame 9 gave
    // 0, while frame 11 gives 1 again. `total` must not be 0.
    return done == 1 || done == total || static_cast<long>(done) * steps / total != (done - 1L) * steps / total;
}

}  // namespace

Progress::Progress(int total, std::ostream& out, bool inPlace) : total_(total), out_(out), inPlace_(inPlace) {}

Progress::Progress(int total) : Progress(total, std::cerr, isatty(STDERR_FILENO) == 1) {}

Progress::~Progress()
{
    if (inPlace_ && shown_) {
        out_ << std::endl;
    }
}

void Progress::show(int done)
{
    if (!inPlace_) {
        if (total_ > 0 && startsAStep(done, total_)) {
            printLine(out_, message::progress(done, total_));
        }
        return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double perSecond = seconds > 0.0 ? done / seconds : 0.0;
    // -1 stands for a time left that cannot be told yet.
    const double secondsLeft = perSecond > 0.0 ? (total_ - done) / perSecond : -1.0;
    std::string line = message::progressBar(done, total_, perSecond, secondsLeft);
    const std::size_t width = line.size();
    // Spaces over what a longer line before left on the screen.
    line.append(lastWidth_ > width ? lastWidth_ - width : 0, ' ');
    lastWidth_ = width;
    out_ << '\r' << line << std::flush;
    shown_ = true;
}
