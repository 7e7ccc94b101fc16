#pragma once

#include "ArrivalRate.h"
#include "CameraLink.h"
#include "CameraSettingKeys.h"
#include "FrameFeed.h"
#include "FrameFigures.h"
#include "FrameSink.h"
#include "FrameSource.h"
#include "NoiseColoring.h"
#include "PlaybackKeys.h"
#include "PlaybackPosition.h"
#include "PrefixedLines.h"
#include "SessionRecording.h"
#include "SessionView.h"
#include "SettingsFile.h"
#include "ShownFrame.h"

#include <opencv2/core/affine.hpp>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>

// One camera (or recording) of the scene: its frames, its link, its pace and place in a recording,
// the keys of its settings, its recording when it is alone, the frame of it on screen, and where
// it stands (in metres, in the scene's coordinates: the first camera's). Its lines go to the
// console after its prefix (its name, with several cameras; none with one).
class CameraChannel {
public:
    // Where its frames are read and made into clouds: in the turn, one frame per turn, or on a
    // worker thread of its own while the window draws the previous frame.
    enum class Reading { inTurn, alongside };

    struct Options {
        std::string name;    // its URI, or a recording's path
        std::string prefix;  // before each of its lines on the console
        Now now = SessionClock::now;
        Reading reading = Reading::inTurn;
        SourceFacts facts;
        std::filesystem::path folder;  // of its recordings
        std::string recordingNameEnd;  // after the time in its recordings' names
        cv::Affine3d pose = cv::Affine3d::Identity();
        bool placed = false;  // the pose was given or found, not assumed
        bool alone = true;    // the window's position line and timeline are its own
    };

    // What a turn came to.
    enum class Turned {
        idle,     // gone or stepped through: no frame was waited for
        nothing,  // no new frame came
        fresh,    // a new frame is on screen
        changed,  // it went, so its cloud went too
    };

    CameraChannel(FrameSource& source, SessionView& view, StatusLine& status, std::ostream& console, Options options);
    CameraChannel(const CameraChannel&) = delete;
    CameraChannel& operator=(const CameraChannel&) = delete;

    const std::string& name() const { return options_.name; }
    SourceFacts facts() const { return cameraKeys_.facts(); }
    const cv::Affine3d& pose() const { return options_.pose; }
    bool placed() const { return options_.placed; }
    void place(const cv::Affine3d& pose);
    const FrameSource& source() const { return source_; }

    // Follows the camera (gone: opened again in time) and takes its newest frame, waiting up to
    // `waitMs` for one.
    Turned turn(int waitMs);

    PlaybackKeys::Pace pace() const { return playback_.pace(); }
    CameraLink::State link() const { return link_.state(); }
    bool gone() const { return link_.state() == CameraLink::State::gone; }
    // There, playing and not quiet: a frame of it is to be waited for.
    bool sending() const
    {
        return link_.state() == CameraLink::State::sending && playback_.pace() == PlaybackKeys::Pace::playing;
    }
    // The device went, as the library told; the next turn lets it go.
    bool deviceLost() const { return !gone() && source_.deviceLost(); }

    // The frame on screen; a camera that went keeps it until it sends again.
    const ShownFrame& shown() const { return shown_; }
    // Its cloud is in the scene: it is there and has shown a frame.
    bool showing() const { return !gone() && !shown_.empty(); }
    // When the frame on screen arrived.
    SessionClock::time_point arrivedAt() const { return arrivals_.last(); }
    // Frames a second over the last second.
    double rate() const { return arrivals_.rate(); }

    void togglePause();
    // A paused recording a frame on or back; true when a frame was shown.
    bool step(bool forward);
    // A recording to its frame `place`, shown at once when paused (true then); `onward`: the frame
    // after the one shown.
    bool moveTo(std::optional<int> place, bool onward = false);
    // Where a recording's frame shown is, and where a move from there lands.
    const PlaybackPosition& position() const { return position_; }
    float speed() const { return playback_.speed(); }
    void changeSpeed(bool faster);
    // The position of a recording's frame on screen, in the window.
    void showPosition();
    // The frame just shown is on screen now: counted into its figures. True when there was one.
    bool noteShown();

    // What its clouds show from now on; a paused or quiet camera's frame is made again as the new
    // settings have it (true then).
    bool changeSettings(const ViewSettings& settings);

    CameraSettingKeys& cameraKeys() { return cameraKeys_; }
    const CameraSettingKeys& cameraKeys() const { return cameraKeys_; }
    NoiseColoring& noise() { return noise_; }
    const NoiseColoring& noise() const { return noise_; }
    SessionRecording& recording() { return recording_; }
    // The file of its recording running, or of the last one.
    const std::string& recordingFile() const { return recording_.file(); }
    FrameFigures& figures() { return figures_; }
    const FrameFigures& figures() const { return figures_; }

    // The worker waits, touching the camera no more, until the next turn (a recording starts or ends).
    void stopFeed() { feed_.stop(); }
    // A line of its own on the console.
    void say(const std::string& line);
    void sayError(const std::string& line);
    // A recording still running is finished and its worker joined, before the device closes.
    void finish();

private:
    void lose();
    std::optional<ReadyFrame> readFrame(int waitMs);
    // `fresh`: a frame after the one shown, which the noise colouring takes in.
    void show(ReadyFrame& frame, bool fresh = true);

    FrameSource& source_;
    SessionView& view_;
    PrefixedLines console_;
    Options options_;
    FrameFeed feed_;
    PlaybackKeys playback_;
    CameraLink link_;
    SessionRecording recording_;
    CameraSettingKeys cameraKeys_;
    NoiseColoring noise_;
    FrameFigures figures_;
    PlaybackPosition position_;
    ShownFrame shown_;
    std::optional<ReadyFrame> unnoted_;  // when the frame shown last arrived, until it is on screen
    ArrivalRate arrivals_;
    int shownPlace_ = 0;  // among a recording's depth frames
};
