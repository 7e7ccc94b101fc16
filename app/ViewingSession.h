#pragma once

#include "FrameFeed.h"
#include "FrameHistory.h"
#include "FrameSource.h"
#include "FrameTally.h"
#include "KeyTable.h"
#include "PointCloud.h"
#include "SessionView.h"
#include "SettingsLines.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

// What the window shows of a started camera or recording, turn by turn, until it is stopped:
// the keys' actions, the frames that arrive and what the clock says about them. Its lines go to
// `console`, its files into `folder` (empty: the working directory).
class ViewingSession {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // What the user asked for. A paused recording is stepped through; a paused camera's frames
    // are read and dropped.
    enum class Pace { playing, paused, stepping };
    // What the camera does. A recording is always sending.
    enum class Link { sending, quiet, gone };
    // Where the frames of a playing camera or recording are read and made into clouds: in the
    // turn, one frame per turn, or on a worker thread while the window draws the previous frame.
    enum class Reading { inTurn, alongside };

    // `settings` are what the window shows at first; `facts` go into the files it saves.
    ViewingSession(FrameSource& source, SessionView& view, std::ostream& console, std::filesystem::path folder = {},
                   Now now = Clock::now, Reading reading = Reading::inTurn, int fps = 0, ViewSettings settings = {},
                   SourceFacts facts = {});

    // Acted on at the next turn, in the order pressed.
    void press(KeyAction action);
    // One turn of the loop. False once the view was stopped.
    bool turn();
    // A recording still running is finished, with its line; the images go.
    void finish();

    Pace pace() const { return pace_; }
    const ViewSettings& settings() const { return settings_; }
    Link link() const { return link_; }
    const FrameTally& tally() const { return tally_; }

private:
    void act(KeyAction action);
    void togglePause();
    void toggleRecording();
    void stopRecording();
    void step(KeyAction direction);
    void stepToNextFrame();
    void saveCloud();
    void toggleMirroring();
    void toggleRegistration();
    void nextDepthMode();
    // A recording holds one set of streams in one mode, so it ends before they change.
    void finishRecordingForChange();
    void announce(const std::string& text, bool failed);
    void changeSettings(KeyAction action);
    void showOverlay();
    SourceFacts facts() const;  // as the source now is

    void loseCamera();
    void tryReopening();
    void readLiveFrames();
    void noteDepth(bool arrived);
    void show(const cv::Mat& depth, const cv::Mat& color, FrameStamp stamp);
    void show(ReadyFrame& frame);

    FrameSource& source_;
    SessionView& view_;
    std::ostream& console_;
    std::filesystem::path folder_;
    Now now_;
    Reading reading_;
    FrameFeed feed_;
    long depthFramesSeen_ = 0;
    FrameTally tally_;

    Pace pace_ = Pace::playing;
    Link link_ = Link::sending;
    std::deque<KeyAction> pressed_;

    std::optional<CloudFrame> shown_;
    FrameHistory::Frame shownFrame_;  // what shown_ was made of
    FrameHistory history_;
    ViewSettings settings_;
    SourceFacts facts_;
    TemporalState temporal_;
    int holeFillPixels_;             // what hole filling fills when turned on
    Clock::time_point noticeUntil_;  // the range and colour stay in the overlay until then
    ViewOverlay overlayShown_;

    float playbackSpeed_ = 1.0f;  // of a recording before it was paused
    std::string recordingName_;
    Clock::time_point lastDepthAt_;
    Clock::time_point nextReopen_;
    long quietSecondsShown_ = 0;
};
