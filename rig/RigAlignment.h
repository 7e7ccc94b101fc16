#pragma once

#include "CameraChannel.h"
#include "CloudAlignment.h"
#include "SessionView.h"

#include <cstdint>
#include <future>
#include <memory>
#include <ostream>
#include <vector>

// The alignment key's work: each other camera in turn aligned to the first from what both see,
// refined over a few of their frames, each from the pose the one before found, on a thread of
// its own so that the window goes on. A camera whose last refinement converged is placed there;
// one that did not stays where it stood, and says so.
class RigAlignment {
public:
    static constexpr int refinements = 5;

    RigAlignment(SessionView& view, std::ostream& console);
    ~RigAlignment();  // waits for the thread
    RigAlignment(const RigAlignment&) = delete;
    RigAlignment& operator=(const RigAlignment&) = delete;

    bool running() const { return camera_ != 0; }
    void start(std::size_t cameras);
    // Leaves every camera where it stands now (a camera gone or paused leaves it waiting).
    void cancel();
    // Hands the next frames to the thread when it is free, and takes what it found.
    void follow(const std::vector<std::unique_ptr<CameraChannel>>& channels);

private:
    void finishRefinement(CameraChannel& channel, const Alignment& found);

    SessionView& view_;
    std::ostream& console_;
    std::size_t camera_ = 0;  // the one being aligned; 0: none
    std::size_t cameras_ = 0;
    int refinement_ = 0;
    cv::Affine3d current_;
    std::uint64_t lastTimestamp_ = 0;  // of the moving camera's frame last aligned
    std::future<Alignment> pending_;
};
