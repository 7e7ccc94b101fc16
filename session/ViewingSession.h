#pragma once

#include "CameraLink.h"
#include "CameraSettingKeys.h"
#include "FrameFeed.h"
#include "FrameFigures.h"
#include "FrameSource.h"
#include "KeyTable.h"
#include "Measuring.h"
#include "NoiseColoring.h"
#include "PaneView.h"
#include "PlaybackKeys.h"
#include "PlaybackPosition.h"
#include "SessionClock.h"
#include "SessionRecording.h"
#include "SessionView.h"
#include "SettingsFile.h"
#include "ShownFrame.h"
#include "ViewSettingKeys.h"

#include <deque>
#include <filesystem>
#include <ostream>

// How a viewing session runs, beyond its source and its view.
struct SessionOptions {
    // Where the frames of a playing camera or recording are read and made into clouds: in the
    // turn, one frame per turn, or on a worker thread while the window draws the previous frame.
    enum class Reading { inTurn, alongside };

    std::filesystem::path folder;  // of the files it saves; empty: the working directory
    Now now = SessionClock::now;   // the only clock the session and its parts read
    Reading reading = Reading::inTurn;
    int fps = 0;            // the camera's, which spaces its frames' timestamps
    ViewSettings settings;  // what the window shows at first
    SourceFacts facts;      // what the files it saves say of the source
    bool fromCamera = false;  // the eye starts where the camera is
    PaneLayout layout = PaneLayout::cloudOnly;  // the images beside the cloud at first
};

// What the window shows of a started camera or recording, turn by turn, until it is stopped:
// the keys' actions go to the part each belongs to, the frames that arrive to the window. Its
// lines go to `console`.
class ViewingSession {
public:
    using Clock = SessionClock;
    using Reading = SessionOptions::Reading;
    using Pace = PlaybackKeys::Pace;
    using Link = CameraLink::State;
    using Measuring = ::Measuring::State;
    using Coloring = NoiseColoring::State;

    ViewingSession(FrameSource& source, SessionView& view, std::ostream& console, const SessionOptions& options = {});

    // Acted on at the next turn, in the order pressed.
    void press(KeyAction action);
    // One turn of the loop. False once the view was stopped.
    bool turn();
    // A recording still running is finished, with its line; the images go.
    void finish();

    Pace pace() const { return playback_.pace(); }
    const ViewSettings& settings() const { return viewKeys_.settings(); }
    Link link() const { return link_.state(); }
    Measuring measuring() const { return measuring_.state(); }
    Coloring coloring() const { return noise_.state(); }
    const FrameStatistics& statistics() const { return figures_.statistics(); }

private:
    void act(KeyAction action);
    void togglePause();
    void step(KeyAction direction);
    // A recording to its frame `place`, shown at once when paused; `onward`: the frame after the
    // one shown.
    void moveTo(std::optional<int> place, bool onward = false);
    void saveCloud();
    void saveFrame();
    std::vector<std::string> savedComments() const;  // of the frame on screen
    void changeSettings(KeyAction action);
    void loseCamera();
    void readFrames();
    void showAgain(const FramePixels& frame);
    // `fresh`: a frame after the one shown, which the noise colouring takes in.
    void show(ReadyFrame& frame, bool fresh = true);

    FrameSource& source_;
    SessionView& view_;
    std::ostream& console_;
    const std::filesystem::path folder_;  // of the clouds the save key writes
    const Reading reading_;
    FrameFeed feed_;
    PlaybackKeys playback_;
    CameraLink link_;
    SessionRecording recording_;
    CameraSettingKeys cameraKeys_;
    ViewSettingKeys viewKeys_;
    ::Measuring measuring_;
    NoiseColoring noise_;
    FrameFigures figures_;
    PlaybackPosition position_;
    PaneView panes_;
    ShownFrame shown_;
    std::deque<KeyAction> pressed_;
    long depthFramesSeen_ = 0;
    int turnsWithoutFrame_ = 0;
    int shownPlace_ = 0;  // among a recording's depth frames
    bool fromCamera_ = false;
};
