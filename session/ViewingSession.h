#pragma once

#include "FrameFeed.h"
#include "FrameFigures.h"
#include "FrameHistory.h"
#include "FrameSource.h"
#include "FrameTally.h"
#include "KeyTable.h"
#include "Measurement.h"
#include "PointCloud.h"
#include "SessionView.h"
#include "SettingsFile.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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
    // What the clicks have measured: a first point, then its distance to a second; the click after
    // that starts again.
    enum class Measuring { nothing, onePoint, distance };
    // How the points are coloured: as the camera or the depth map colours them, or by how much
    // each pixel's depth varied over the last frames.
    enum class Coloring { camera, noise };
    // Whether the window shows the frame figures.
    enum class Figures { hidden, shown };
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
    Measuring measuring() const { return measuring_; }
    Coloring coloring() const { return coloring_; }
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
    void pick(const LineOfSight& sight);
    void measureRegion();
    void clearMeasurements();
    void toggleNoise();
    void toggleFrameFigures();
    void showMeasurements();
    // What was measured, a line each: the console's lines, the window's readout, a saved cloud's comments.
    std::vector<std::string> measurementLines() const;
    cv::Vec3d inMillimetres(const cv::Vec3f& point) const;
    void noteShown(const ReadyFrame& frame);
    void colorByNoise(const cv::Mat& depth, bool fresh);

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

    Measuring measuring_ = Measuring::nothing;
    std::vector<PickedPoint> picks_;  // in the cloud's units
    std::optional<RegionFigures> region_;
    std::optional<double> regionNoise_;  // depth units
    int regionNoiseFrames_ = 0;
    Coloring coloring_ = Coloring::camera;
    DepthDeviation deviation_;
    std::string noiseScaleShown_;
    Figures figures_ = Figures::hidden;
    FrameFigures frameFigures_;
    long passedOverSeen_ = 0;  // of the feed's, when the frame before was shown
    int lastShownIndex_ = -1;  // the device's index of the frame shown last
    Clock::time_point figuresShownAt_;
};
