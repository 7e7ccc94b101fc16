#include "FrameTaking.h"

#include <thread>

namespace {

// A camera alone is waited for no longer in a turn, so that a camera that stalls leaves the
// window responsive; several are looked at this often, until then, for a frame of any.
constexpr int liveWaitMs = 100;
constexpr auto lookAgain = std::chrono::milliseconds(2);
// Turns without any frame (each waits up to liveWaitMs for one) before the window is turned anyway.
constexpr int turnsBeforeEmptyWindow = 20;
// The window's events are waited for this long in a turn that waits for no frame of a camera alone.
constexpr int idleWaitMs = 30;

}  // namespace

bool FrameTaking::take(std::vector<std::unique_ptr<CameraChannel>>& channels, RigRecording& together)
{
    if (channels.size() == 1) {
        return takeAlone(*channels.front());
    }
    if (takeTogether(channels, together)) {
        return true;
    }
    if (scenesShown_ > 0 || ++turnsWithoutFrame_ > turnsBeforeEmptyWindow) {
        // An empty scene's first view may leave the clouds behind the eye.
        view_.handleEvents(1);
    }
    return false;
}

bool FrameTaking::takeAlone(CameraChannel& channel)
{
    switch (channel.turn(liveWaitMs)) {
    case CameraChannel::Turned::fresh:
        return true;
    case CameraChannel::Turned::idle:
    case CameraChannel::Turned::changed:
        view_.handleEvents(idleWaitMs);
        return false;
    case CameraChannel::Turned::nothing:
        break;
    }
    if (!channel.shown().empty() || ++turnsWithoutFrame_ > turnsBeforeEmptyWindow) {
        // Quiet or paused, or no frame came at all (a recording whose frames cannot be read): the
        // window still turns and stops.
        view_.handleEvents(1);
    }
    return false;
}

bool FrameTaking::takeTogether(std::vector<std::unique_ptr<CameraChannel>>& channels, RigRecording& together)
{
    const auto until = now_() + std::chrono::milliseconds(liveWaitMs);
    bool wentOrCame = false;
    while (true) {
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const CameraChannel::Turned turned = channels[i]->turn(0);
            if (turned == CameraChannel::Turned::fresh) {
                pairing_.noteNew(i, now_());
                if (i == 0) {
                    together.frameRecorded();
                }
            }
            wentOrCame = wentOrCame || turned == CameraChannel::Turned::changed;
        }
        if (wentOrCame || pairing_.paired(channels, now_()) || now_() >= until) {
            break;
        }
        std::this_thread::sleep_for(lookAgain);
    }
    if (!wentOrCame && !pairing_.paired(channels, now_())) {
        return false;
    }
    pairing_.clear();
    return true;
}
