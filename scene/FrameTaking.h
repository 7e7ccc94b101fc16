#pragma once

#include "ArrivalPairing.h"
#include "CameraChannel.h"
#include "RigRecording.h"
#include "SessionClock.h"
#include "SessionView.h"

#include <memory>
#include <vector>

// Follows each camera of the scene and takes its new frames, turn by turn: a camera alone as its
// frames come, several paired by their arrival. The window's events are handled meanwhile, and
// before the first scene only after a while, as viz lays out its first view from what its first
// render shows.
class FrameTaking {
public:
    FrameTaking(SessionView& view, Now now) : view_(view), now_(std::move(now)) {}

    // True when the scene is to be shown again. `together`: told of each new frame of the first
    // camera, which paces the recording of several.
    bool take(std::vector<std::unique_ptr<CameraChannel>>& channels, RigRecording& together);
    // A scene was put on screen.
    void noteShown() { ++scenesShown_; }
    long scenesShown() const { return scenesShown_; }

private:
    bool takeAlone(CameraChannel& channel);
    bool takeTogether(std::vector<std::unique_ptr<CameraChannel>>& channels, RigRecording& together);

    SessionView& view_;
    Now now_;
    ArrivalPairing pairing_;
    long scenesShown_ = 0;
    int turnsWithoutFrame_ = 0;
};
