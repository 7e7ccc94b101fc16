#pragma once

#include "CameraChannel.h"

#include <memory>
#include <set>
#include <vector>

// OpenNI2 syncs no devices, so their frames are paired by their arrival: a scene is shown once
// every camera that sends has a new frame, or the first new one has waited a frame's time (of the
// slowest camera) for the others.
class ArrivalPairing {
public:
    void noteNew(std::size_t camera, SessionClock::time_point now);
    bool paired(const std::vector<std::unique_ptr<CameraChannel>>& channels, SessionClock::time_point now) const;
    void clear() { newFrames_.clear(); }

private:
    std::set<std::size_t> newFrames_;  // of the cameras with a frame not shown yet
    SessionClock::time_point firstNewAt_;
};
