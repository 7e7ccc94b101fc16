#include "CameraLink.h"

#include "Console.h"
#include "SessionText.h"

namespace {

// A camera without a depth frame for this long is said to be quiet.
constexpr auto quietAfter = std::chrono::seconds(2);
// A camera that is gone is opened again on each connect event, and at this pace in between.
constexpr auto reopenInterval = std::chrono::seconds(2);

long wholeSeconds(SessionClock::duration duration)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

}  // namespace

CameraLink::CameraLink(StatusLine& view, std::ostream& console, Now now)
    : view_(view), console_(console), now_(std::move(now)), lastDepthAt_(now_()), nextReopen_(lastDepthAt_)
{
}

// The quiet camera's line, once, and its seconds in the window as they pass.
void CameraLink::noteDepth(bool arrived)
{
    const auto now = now_();
    if (arrived) {
        lastDepthAt_ = now;
        if (state_ == State::quiet) {
            state_ = State::sending;
            quietSecondsShown_ = 0;
            printLine(console_, message::framesAgain());
            view_.clearStatus();
        }
        return;
    }
    const auto silent = now - lastDepthAt_;
    if (silent < quietAfter) {
        return;
    }
    if (state_ != State::quiet) {
        state_ = State::quiet;
        printLine(console_, message::cameraQuiet(wholeSeconds(quietAfter)));
    }
    if (wholeSeconds(silent) != quietSecondsShown_) {
        quietSecondsShown_ = wholeSeconds(silent);
        view_.showStatus(message::cameraQuiet(quietSecondsShown_));
    }
}

void CameraLink::lose()
{
    state_ = State::gone;
    quietSecondsShown_ = 0;
    nextReopen_ = now_() + reopenInterval;
    printLine(console_, message::cameraDisconnected());
    view_.showStatus(message::cameraDisconnected());
}

bool CameraLink::tryReopening(FrameSource& source)
{
    if (!source.deviceCameBack() && now_() < nextReopen_) {
        return false;
    }
    nextReopen_ = now_() + reopenInterval;
    if (!source.reopen()) {
        return false;
    }
    state_ = State::sending;
    lastDepthAt_ = now_();
    printLine(console_, message::cameraReconnected());
    view_.clearStatus();
    return true;
}
