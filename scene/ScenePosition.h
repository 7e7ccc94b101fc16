#pragma once

#include "CameraChannel.h"
#include "SessionView.h"

#include <memory>
#include <string>
#include <vector>

// The window's position line and timeline while several recordings play together: the time of
// the one that lasts longest against its length, then each recording's frame. One recording
// alone shows its own (see PlaybackPosition).
class ScenePosition {
public:
    explicit ScenePosition(SessionView& view) : view_(view) {}

    void show(const std::vector<std::unique_ptr<CameraChannel>>& channels, const CameraChannel& lead);

private:
    SessionView& view_;
    std::string shown_;
};
