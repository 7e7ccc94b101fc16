#pragma once

#include "CameraLink.h"
#include "FrameFeed.h"
#include "FrameSource.h"
#include "PlaybackKeys.h"
#include "PrefixedLines.h"
#include "SettingsFile.h"

#include <opencv2/core/affine.hpp>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>

// One camera of several in a scene: its frames, read on a worker of its own, its link, its pace,
// and where it stands (in metres, in the first camera's coordinates). What it says goes to the
// console, each line after its name.
class RigMember {
public:
    struct Options {
        std::string name;  // its URI, or a recording's path
        Now now = SessionClock::now;
        SourceFacts facts;
        cv::Affine3d pose = cv::Affine3d::Identity();
        bool placed = false;  // the pose was given, not assumed
    };

    RigMember(FrameSource& source, StatusLine& status, std::ostream& console, Options options);
    RigMember(const RigMember&) = delete;
    RigMember& operator=(const RigMember&) = delete;

    const std::string& name() const { return options_.name; }
    const SourceFacts& facts() const { return options_.facts; }
    const cv::Affine3d& pose() const { return options_.pose; }
    bool placed() const { return options_.placed; }
    void place(const cv::Affine3d& pose);

    // Follows the camera (gone: opened again in time) and takes its newest frame. True when
    // what it shows changed: a new frame, or the camera went.
    bool turn();
    // Its newest frame while it is there and not paused.
    const std::optional<ReadyFrame>& frame() const { return frame_; }
    bool gone() const { return link_.state() == CameraLink::State::gone; }
    // There, playing and not quiet: a frame of it is to be waited for.
    bool sending() const
    {
        return link_.state() == CameraLink::State::sending && playback_.pace() == PlaybackKeys::Pace::playing;
    }
    // Frames a second over the last second.
    double rate() const;

    void setSettings(const ViewSettings& settings) { feed_.setSettings(settings); }
    void togglePause();
    // The worker waits, touching the camera no more, until the next turn (a recording starts or ends).
    void stopFeed() { feed_.stop(); }
    // The device went, as the library told; the next turn lets it go.
    bool deviceLost() const { return !gone() && source_.deviceLost(); }
    // A line of its own on the console.
    void say(const std::string& line);
    void sayError(const std::string& line);
    // Joins its worker, before the device closes.
    void finish();

private:
    void lose();

    FrameSource& source_;
    PrefixedLines console_;
    Options options_;
    FrameFeed feed_;
    PlaybackKeys playback_;
    CameraLink link_;
    std::optional<ReadyFrame> frame_;
    std::deque<SessionClock::time_point> arrivals_;  // of the last second's frames
    long depthFramesSeen_ = 0;
};
