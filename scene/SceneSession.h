#pragma once

#include "CameraChannel.h"
#include "FrameTaking.h"
#include "JointRecording.h"
#include "KeyTable.h"
#include "MeasuringParts.h"
#include "PaneView.h"
#include "RigParts.h"
#include "Scanning.h"
#include "SessionClock.h"
#include "SessionView.h"
#include "ViewSettingKeys.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// How a viewing session runs, beyond its cameras and its view.
struct SessionOptions {
    using Reading = CameraChannel::Reading;

    std::filesystem::path folder;          // of the files it saves; empty: the working directory
    std::filesystem::path extrinsicsFile;  // where the key writes the poses; empty: extrinsics.txt in the folder
    Now now = SessionClock::now;           // the only clock the session and its parts read
    Reading reading = Reading::inTurn;
    ViewSettings settings;                      // what the window shows at first
    SourceFacts facts;                          // of a camera alone, for the files it saves
    bool fromCamera = false;                    // the eye starts where the (first) camera is
    PaneLayout layout = PaneLayout::cloudOnly;  // the images beside the cloud at first
    std::optional<double> targetDistance;       // millimetres to a flat target, for the region's depth error
    VolumeSettings scan;                        // of the scan key's scans
};

// A started camera or recording of the scene, and where it stands in the first one's coordinates.
struct SceneCamera {
    FrameSource* source = nullptr;
    std::string name;  // its URI, or a recording's path
    SourceFacts facts;
    cv::Affine3d pose = cv::Affine3d::Identity();  // in metres
    bool placed = false;                           // the pose was given, not assumed
};

// What the window shows of one started camera or several, turn by turn, until it is stopped:
// each camera's newest frame (with several, paired by their arrival), its cloud where the camera
// stands in the first camera's coordinates. The keys' actions go to the part each belongs to; the
// keys of one camera act on the selected one. Its lines go to `console`, each camera's after its
// name when there are several.
class SceneSession {
public:
    using Clock = SessionClock;
    using Reading = SessionOptions::Reading;
    using Pace = PlaybackKeys::Pace;
    using Link = CameraLink::State;
    using Measuring = ::Measuring::State;
    using Coloring = NoiseColoring::State;

    // `recording`: of every camera at once, for the record key of several; one camera records alone.
    SceneSession(const std::vector<SceneCamera>& cameras, std::unique_ptr<JointRecording> recording, SessionView& view,
                 std::ostream& console, const SessionOptions& options = {});
    // A scene of one camera, as `options.facts` tell it.
    SceneSession(FrameSource& source, SessionView& view, std::ostream& console, const SessionOptions& options = {});
    ~SceneSession();

    // Handed every new frame once it is on screen, from the next turn on; it outlives the session.
    void addSink(FrameSink& sink) { sinks_.push_back(&sink); }
    // Acted on at the next turn, in the order pressed.
    void press(KeyAction action);
    // One turn of the loop. False once the view was stopped.
    bool turn();
    // A recording still running is finished, with its line, and every camera's worker joined,
    // before their devices close; the images go.
    void finish();

    const std::vector<std::unique_ptr<CameraChannel>>& channels() const { return channels_; }
    const CameraChannel& selected() const { return *channels_[choice_.selected]; }
    Pace pace() const { return selected().pace(); }
    const ViewSettings& settings() const { return viewKeys_.settings(); }
    Link link() const { return selected().link(); }
    Measuring measuring() const { return measuring_.points.state(); }
    bool holdingBox() const { return measuring_.box.holding(); }
    Scanning::State scanning() const { return scanning_.state(); }
    Coloring coloring() const { return selected().noise().state(); }
    const FrameStatistics& statistics() const { return channels_.front()->figures().statistics(); }
    bool aligning() const { return rig_.alignment.running(); }
    long scenesShown() const { return frames_.scenesShown(); }

private:
    bool several() const { return channels_.size() > 1; }
    // Some camera colours its points by a colour (or infrared) camera.
    bool anyColor() const;
    // The clouds in the scene, each placed in the first camera's coordinates, and their cameras.
    std::vector<cv::Mat> placedClouds(std::vector<cv::Mat>* colors = nullptr,
                                      std::vector<std::string>* names = nullptr) const;
    CameraChannel& selectedChannel() { return *channels_[choice_.selected]; }

    // The actions of each part.
    void act(KeyAction action);
    void actOnPlayback(KeyAction action);
    void actOnCamera(KeyAction action);
    void actOnViewSettings(KeyAction action);
    // Every camera's frames made with the view settings as they now are.
    void applyViewSettings();
    // What the panel shows beside its controls, sent when it changed (ScenePanel.cpp).
    PanelFacts panelFacts() const;
    void showPanelFacts();
    void actOnMeasuring(KeyAction action);
    void actOnWindow(KeyAction action);
    void actOnCameras(KeyAction action);
    void actOnScanning(KeyAction action);
    void toggleRecording();
    // The view from the camera is the selected camera's.
    void placeEye();
    // The recording that lasts longest: moves are made on it, and the others follow by time.
    const CameraChannel& lead() const;
    // The lead to its frame `placeOf` it, every other recording to its frame nearest that time
    // (none past its end), or where `placeOf` it puts it when the lead's time is not known; shown
    // at once when paused. `onward`: the frame after the one shown.
    using PlaceOf = std::function<std::optional<int>(const PlaybackPosition&)>;
    void moveTogether(const PlaceOf& placeOf, bool onward = false);
    void step(bool forward);

    // The clicks of the turn, on the clouds and on the panes.
    void takeClicks();
    // Its cloud is in the scene: a camera alone keeps its last one on screen while it is gone.
    bool inScene(const CameraChannel& channel) const;
    PlacedCloud placedCloudOf(std::size_t camera) const;
    // The clouds the clicks and the region measure, in the first camera's coordinates; nothing
    // of a camera without one in the scene.
    std::optional<MeasuredCloud> measuredCloudOf(std::size_t camera) const;
    std::vector<MeasuredCloud> measuredClouds() const;
    // The cameras whose images the panes show, a row each.
    std::vector<PaneRow> paneRows() const;
    void present();
    // Where the recordings' playing is, in the window.
    void showPosition();
    // The scene on screen as it stands, after a key changed how it is shown.
    void presentAgain();
    // The sinks' figures under the frame figures while those are shown, twice a second.
    void showSinkFigures();
    // A copy of the camera's frame on screen for each sink.
    void handToSinks(std::size_t camera);
    void saveCloud();
    void saveFrame();
    void saveClouds(bool oneFile);
    std::vector<std::string> savedComments() const;  // of the frame on screen of a camera alone

    // What the keys chose of how the scene is shown.
    struct Choice {
        std::size_t selected = 0;  // the camera the keys of one camera act on
        bool ownColors = false;    // each cloud in a colour of its own
        bool fromCamera = false;   // the eye where the first camera is
        PanelFacts factsShown;     // on the panel of controls
    };

    std::vector<std::unique_ptr<CameraChannel>> channels_;
    RigParts rig_;
    FrameTaking frames_;
    SessionView& view_;
    std::ostream& console_;
    SessionOptions options_;
    ViewSettingKeys viewKeys_;
    MeasuringParts measuring_;
    PaneView panes_;
    Scanning scanning_;
    std::vector<FrameSink*> sinks_;
    bool sinkFiguresShown_ = false;
    SessionClock::time_point sinkFiguresAt_{};
    std::deque<KeyAction> pressed_;
    Choice choice_;
};
