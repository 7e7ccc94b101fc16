/*
 * Gathers which cameras have a new frame and when the first of them came, for paired() to judge;
 * clear() must follow a shown scene, or the next wait counts from the old time.
 */
#include "ArrivalPairing.h"

void ArrivalPairing::noteNew(std::size_t camera, SessionClock::time_point now)
{
    if (newFrames_.empty()) {
        firstNewAt_ = now;
    }
    newFrames_.insert(camera);
}

bool ArrivalPairing::paired(const std::vector<std::unique_ptr<CameraChannel>>& channels,
                            SessionClock::time_point now) const
{
    if (newFrames_.empty()) {
        return false;
    }
    bool all = true;
    int slowestFps = 0;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i]->sending()) {
            all = all && newFrames_.count(i) > 0;
            const int fps = channels[i]->facts().fps;
            slowestFps = slowestFps == 0 || (fps > 0 && fps < slowestFps) ? fps : slowestFps;
        }
    }
    // At 30 and 15 fps the wait is 66666 microseconds.
    const auto frameTime = std::chrono::microseconds(1000000 / (slowestFps > 0 ? slowestFps : 30));
    return all || now - firstNewAt_ >= frameTime;
}
