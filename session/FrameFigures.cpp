#include "FrameFigures.h"

#include "Console.h"
#include "SessionText.h"

namespace {

// The window opens with the first frames shown, which the whole run leaves out.
constexpr long openingFrames = 10;
// The frame figures in the window are rewritten no more often: a text widget costs a frame's time.
constexpr auto figuresInterval = std::chrono::milliseconds(500);

}  // namespace

FrameFigures::FrameFigures(SessionView& view, std::ostream& console, Now now, int fps)
    : view_(view), console_(console), now_(std::move(now)), statistics_(fps, openingFrames)
{
}

void FrameFigures::toggle()
{
    shown_ = !shown_;
    if (!shown_) {
        view_.showReadout(Readout::frameFigures, "");
        return;
    }
    const std::string text = message::frameFigures(statistics_.recentRates(), view_.rendererName());
    printLine(console_, text);
    view_.showReadout(Readout::frameFigures, text);
    figuresShownAt_ = now_();
}

void FrameFigures::pause()
{
    statistics_.forgetRecent();
    lastShownIndex_ = -1;
}

void FrameFigures::noteShown(const ReadyFrame& frame, long passedOverByFeed)
{
    // A frame made for new colour alone carries no depth frame's timestamp.
    if (frame.timestamp == 0 && frame.frameIndex < 0) {
        return;
    }
    const auto presented = now_();
    // The device's frame count tells of every depth frame in between, those the library dropped
    // before the feed could read them too; without it, the feed's count of the frames it made and
    // no one took is what is known (which counts frames made for new colour as well).
    long passedOver = passedOverByFeed - passedOverSeen_;
    passedOverSeen_ = passedOverByFeed;
    if (frame.frameIndex >= 0 && lastShownIndex_ >= 0 && frame.frameIndex > lastShownIndex_) {
        passedOver = frame.frameIndex - lastShownIndex_ - 1;
    }
    lastShownIndex_ = frame.frameIndex;
    statistics_.shown(frame.timestamp, frame.arrivedAt, presented, passedOver);
    if (shown_ && presented - figuresShownAt_ >= figuresInterval) {
        figuresShownAt_ = presented;
        view_.showReadout(Readout::frameFigures,
                          message::frameFigures(statistics_.recentRates(), view_.rendererName()));
    }
}
