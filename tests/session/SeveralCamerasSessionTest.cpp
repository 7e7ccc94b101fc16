// Several cameras in one scene, turn by turn, against scripted cameras and a view that writes down
// what it was asked to show: no camera library, no window. Each camera's frames are read on a
// worker of its own, so the cameras here hand out a frame only when the test sends one, and the
// clock moves only as the scene reads it or as the test moves it on.
#include "ExtrinsicsFile.h"
#include "JointRecording.h"
#include "ScenePly.h"
#include "SceneSession.h"
#include "SessionFakes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <type_traits>

namespace {

using namespace std::chrono_literals;

// The scene's clock. Each read on the scene's own thread moves it on a millisecond, so that a turn
// waiting for frames that never come ends; the cameras' workers read it as it stands.
class SteppingClock {
public:
    SessionClock::time_point now()
    {
        const SessionClock::time_point at = this->at();
        if (std::this_thread::get_id() == scene_) {
            ticks_ += std::chrono::duration_cast<SessionClock::duration>(1ms).count();
        }
        return at;
    }
    SessionClock::time_point at() const { return SessionClock::time_point(SessionClock::duration(ticks_.load())); }
    void advance(SessionClock::duration by) { ticks_ += by.count(); }

private:
    const std::thread::id scene_ = std::this_thread::get_id();
    std::atomic<SessionClock::rep> ticks_{std::chrono::duration_cast<SessionClock::duration>(1h).count()};
};

// A scripted camera whose depth frames (each with a colour frame) come only when the test sends
// them. Its worker reads it while the test's thread asks it everything else, so every call goes
// through one lock.
class HeldCamera final : public FrameSource {
public:
    HeldCamera(bool recording, double millimetresPerUnit) : millimetresPerUnit_(millimetresPerUnit)
    {
        script_.playback = recording;
    }

    // Lets the camera's worker read `frames` more frames, and waits until it has handed the last of
    // them on: it is back for the next one. The camera must be read, not gone nor held.
    void send(int frames = 1)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        allowed_ += frames;
        changed_.notify_all();
        if (!changed_.wait_for(lock, 10s, [this] { return allowed_ == 0 && !handingOn_; })) {
            ADD_FAILURE() << "the camera's frames were not read";
        }
    }
    void unplug(bool reopens = true)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_.lost = true;
        script_.reopens = reopens;
    }
    void plugBack()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_.reopens = true;
        script_.cameBack = true;
    }
    // What the scene asked of it besides reads.
    std::vector<std::string> log() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return script_.log;
    }

    std::optional<FrameImage> readDepth(int waitMs) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        handingOn_ = false;
        changed_.notify_all();
        const auto wait = std::chrono::milliseconds(std::min(waitMs, 10));
        if (!changed_.wait_for(lock, wait, [this] { return allowed_ > 0; })) {
            return std::nullopt;
        }
        std::optional<FrameImage> frame = script_.readDepth(0);
        if (frame) {
            --allowed_;
            colorDue_ = true;
            handingOn_ = true;
        }
        return frame;
    }
    std::optional<FrameImage> readColor(int) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(colorDue_, false) ? script_.readColor(0) : std::nullopt;
    }
    double depthMillimetresPerUnit() const override { return millimetresPerUnit_; }

    bool isPlayback() const override
    {
        return locked([](auto& s) { return s.isPlayback(); });
    }
    bool colorEnabled() const override
    {
        return locked([](auto& s) { return s.colorEnabled(); });
    }
    cv::Point3f convertDepthToWorld(float x, float y, float z) const override
    {
        return locked([&](auto& s) { return s.convertDepthToWorld(x, y, z); });
    }
    float playbackSpeed() const override
    {
        return locked([](auto& s) { return s.playbackSpeed(); });
    }
    bool setPlaybackSpeed(float speed) override
    {
        return locked([&](auto& s) { return s.setPlaybackSpeed(speed); });
    }
    bool seek(int place) override
    {
        return locked([&](auto& s) { return s.seek(place); });
    }
    std::string startRecording(const std::string& path) override
    {
        return locked([&](auto& s) { return s.startRecording(path); });
    }
    FinishedRecording stopRecording() override
    {
        return locked([](auto& s) { return s.stopRecording(); });
    }
    bool recording() const override
    {
        return locked([](auto& s) { return s.recording(); });
    }
    std::optional<RecordingFault> recordingFault() override
    {
        return locked([](auto& s) { return s.recordingFault(); });
    }
    bool mirroring() const override
    {
        return locked([](auto& s) { return s.mirroring(); });
    }
    SettingChange setMirroring(bool on) override
    {
        return locked([&](auto& s) { return s.setMirroring(on); });
    }
    SettingChange setRegistration(bool on) override
    {
        return locked([&](auto& s) { return s.setRegistration(on); });
    }
    SettingChange nextDepthMode() override
    {
        return locked([](auto& s) { return s.nextDepthMode(); });
    }
    bool offersOtherDepthModes() const override
    {
        return locked([](auto& s) { return s.offersOtherDepthModes(); });
    }
    bool offersRegistrationChange() const override
    {
        return locked([](auto& s) { return s.offersRegistrationChange(); });
    }
    VideoMode depthMode() const override
    {
        return locked([](auto& s) { return s.depthMode(); });
    }
    FieldOfView depthFieldOfView() const override
    {
        return locked([](auto& s) { return s.depthFieldOfView(); });
    }
    bool deviceLost() const override
    {
        return locked([](auto& s) { return s.deviceLost(); });
    }
    bool deviceCameBack() override
    {
        return locked([](auto& s) { return s.deviceCameBack(); });
    }
    void releaseDevice() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_.releaseDevice();
    }
    bool reopen() override
    {
        return locked([](auto& s) { return s.reopen(); });
    }

private:
    template <typename Call>
    std::invoke_result_t<Call, ScriptedSource&> locked(Call call) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return call(script_);
    }

    const double millimetresPerUnit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    mutable ScriptedSource script_;
    int allowed_ = 0;
    bool colorDue_ = false;   // a depth frame was read: its colour frame comes with it
    bool handingOn_ = false;  // a frame was read, and the worker has not come back for the next
};

// What the recorder of every camera at once was asked for, kept by the test while the scene owns
// the recorder.
struct JointRecorderLog {
    std::string refusal;  // what start gives
    std::vector<std::string> started;
    std::vector<std::vector<std::string>> stoppedInto;
    int framesRecorded = 0;
    bool recording = false;
};

class JointRecorder final : public JointRecording {
public:
    explicit JointRecorder(JointRecorderLog& log) : log_(log) {}

    std::string start(const std::string& path) override
    {
        log_.started.push_back(path);
        log_.recording = log_.refusal.empty();
        return log_.refusal;
    }
    bool recording() const override { return log_.recording; }
    void frameRecorded() override { ++log_.framesRecorded; }
    std::optional<RecordingFault> fault() override { return std::nullopt; }
    // Each camera's file holds the frames counted.
    Finished stop(const std::vector<std::string>& files) override
    {
        log_.recording = false;
        log_.stoppedInto.push_back(files);
        Finished finished;
        finished.files.assign(files.size(), FinishedRecording{log_.framesRecorded, true});
        return finished;
    }

private:
    JointRecorderLog& log_;
};

// A camera of the scene as the viewer starts it.
struct CameraSetup {
    std::string name;
    cv::Affine3d pose = cv::Affine3d::Identity();  // in metres, in the first camera's coordinates
    int fps = 30;
    double millimetresPerUnit = 1.0;  // of its depth unit
    bool recording = false;           // a recording played back, not a live camera
};

// The first camera where it is, a slower one with a finer depth unit half a metre to its right,
// turned a quarter round, and a third a little up and back, tilted.
const CameraSetup first{"virtualcam://0"};
const CameraSetup second{"virtualcam://1", cv::Affine3d(cv::Vec3d(0, CV_PI / 2, 0), cv::Vec3d(0.5, 0, 0)), 15, 0.5};
const CameraSetup third{"virtualcam://2", cv::Affine3d(cv::Vec3d(-CV_PI / 6, 0, 0), cv::Vec3d(0, 0.2, -0.1))};

std::vector<CameraSetup> recordings(std::vector<CameraSetup> setups)
{
    for (CameraSetup& setup : setups) {
        setup.recording = true;
    }
    return setups;
}

// Where pixel (u, v) of a frame of depth `depth` of the camera stands in the first camera's cloud
// units: its point in metres, moved by its pose.
cv::Vec3d placedPixel(const CameraSetup& camera, int u, int v, int depth)
{
    const cv::Vec3d metres = cv::Vec3d(u, v, depth) * (camera.millimetresPerUnit / 1000.0);
    return (camera.pose * metres) * (1000.0 / first.millimetresPerUnit);
}

using Scene = SceneSession;

struct SceneSetup {
    ViewSettings settings;
    bool jointRecorder = true;  // false: the cameras cannot be recorded together
    std::filesystem::path folder;
};

// Public, so that the cases of the tables below can work the scene and its cameras as the tests do.
class SeveralCameras : public ::testing::Test {
public:
    TemporaryFolder folder;
    SteppingClock clock;
    RecordingView view;
    std::ostringstream console;
    JointRecorderLog recorder;
    std::vector<CameraSetup> setups;
    std::vector<std::unique_ptr<HeldCamera>> cameras;
    std::unique_ptr<Scene> scene;

    // The one place the scene is made, as the viewer makes it of its started cameras. The tests
    // work it only through its keys and turns, and read it through the view, the console, the
    // cameras and the recorder.
    std::unique_ptr<Scene> makeScene(const SceneSetup& setup)
    {
        std::vector<SceneCamera> placed;
        for (std::size_t i = 0; i < setups.size(); ++i) {
            SceneCamera camera;
            camera.source = cameras[i].get();
            camera.name = setups[i].name;
            camera.facts.deviceUri = setups[i].name;
            camera.facts.width = width;
            camera.facts.height = height;
            camera.facts.fps = setups[i].fps;
            camera.facts.millimetresPerUnit = setups[i].millimetresPerUnit;
            camera.facts.hfov = 1.0 + 0.1 * static_cast<double>(i);
            camera.facts.vfov = 0.75;
            camera.facts.colorCamera = true;
            camera.pose = setups[i].pose;
            camera.placed = i > 0;
            placed.push_back(camera);
        }
        SessionOptions options;
        options.folder = setup.folder;
        options.now = [this] { return clock.now(); };
        options.reading = SessionOptions::Reading::alongside;
        options.settings = setup.settings;
        return std::make_unique<Scene>(
            placed, setup.jointRecorder ? std::make_unique<JointRecorder>(recorder) : nullptr, view, console, options);
    }

    // The scene of these cameras after its first turn, which sets their workers reading.
    void start(std::vector<CameraSetup> cameraSetups, SceneSetup setup = {})
    {
        setups = std::move(cameraSetups);
        for (const CameraSetup& camera : setups) {
            cameras.push_back(std::make_unique<HeldCamera>(camera.recording, camera.millimetresPerUnit));
        }
        if (setup.folder.empty()) {
            setup.folder = folder.path();
        }
        scene = makeScene(setup);
        turn();
    }

    HeldCamera& camera(std::size_t i) { return *cameras[i]; }
    void sendEach()
    {
        for (auto& held : cameras) {
            held->send();
        }
    }
    void turn() { ASSERT_TRUE(scene->turn()); }
    // How long the turn took on the scene's clock.
    SessionClock::duration timedTurn()
    {
        const auto before = clock.at();
        turn();
        return clock.at() - before;
    }
    void press(KeyAction action)
    {
        scene->press(action);
        turn();
    }

    std::vector<std::string> logged(const std::string& prefix) const { return loggedAfter(view, prefix); }
    // The first camera's frames, as the scenes showed them.
    std::vector<std::string> framesShown() const { return logged("frame "); }
    // Each other camera's frame in the last scene; 0 for a camera without a cloud.
    std::vector<int> otherFrames() const
    {
        std::vector<int> frames;
        for (const PlacedCloud& placed : view.otherClouds) {
            frames.push_back(placed.cloud.empty() ? 0
                                                  : static_cast<int>(placed.cloud.at<cv::Vec3f>(0, 0)[2]) - depthBase);
        }
        return frames;
    }
    std::vector<std::string> consoleLines() const { return linesOf(console, false); }
    bool saidLine(const std::string& line) const
    {
        const auto lines = consoleLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The cloud files the console named, in the order saved, with the points each line said.
    std::vector<std::pair<int, std::filesystem::path>> savedFiles() const
    {
        std::vector<std::pair<int, std::filesystem::path>> files;
        for (const auto& line : consoleLines()) {
            const auto to = line.find(" points to ");
            if (line.rfind("Saved ", 0) == 0 && to != std::string::npos) {
                files.emplace_back(std::stoi(line.substr(6, to - 6)), line.substr(to + 11));
            }
        }
        return files;
    }
};

using Frames = std::vector<std::string>;
using Numbers = std::vector<int>;

void expectNear(const cv::Vec3d& shown, const cv::Vec3d& expected, const std::string& what)
{
    EXPECT_LT(cv::norm(shown - expected), 1e-3) << what << ": " << shown << " instead of " << expected;
}

// Pairing by arrival: after a scene of both cameras' first frames the first camera sends its
// second, and the second camera does as the case says.
struct PairingCase {
    const char* name;
    std::function<void(SeveralCameras&)> second;
    bool waits;       // for a frame's time of the slower camera
    int secondShown;  // its frame in the scene; 0: none
    std::vector<std::string> lines;
};

void PrintTo(const PairingCase& pairing, std::ostream* out)
{
    *out << pairing.name;
}

class SeveralCamerasPairing : public SeveralCameras, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(SeveralCamerasPairing, ShowsTheSceneOnceEverySendingCameraHasANewFrameOrAFrameTimeWent)
{
    const PairingCase& pairing = GetParam();
    start({first, second});
    sendEach();
    turn();
    ASSERT_EQ(framesShown(), Frames{"1"});
    ASSERT_EQ(otherFrames(), Numbers{1});

    pairing.second(*this);
    const auto shownBefore = framesShown().size();
    camera(0).send();
    const auto took = timedTurn();
    EXPECT_EQ(framesShown().size(), shownBefore + 1) << "the scene was shown in the turn";
    EXPECT_EQ(framesShown().back(), "2");
    EXPECT_EQ(otherFrames(), Numbers{pairing.secondShown});
    if (pairing.waits) {
        EXPECT_GE(took, 66ms) << "a frame's time of the slower camera, at 15 fps";
    } else {
        EXPECT_LT(took, 33ms) << "shown at once, within a frame's time of the first camera";
    }
    for (const std::string& line : pairing.lines) {
        EXPECT_TRUE(saidLine(line)) << line << " in\n" << console.str();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeveralCamerasPairing,
    ::testing::Values(PairingCase{"secondSendsToo", [](SeveralCameras& s) { s.camera(1).send(); }, false, 2, {}},
                      PairingCase{"secondSendsNothingYet", [](SeveralCameras&) {}, true, 1, {}},
                      // Two seconds without a frame make a camera quiet; its last frame stays.
                      PairingCase{"secondQuiet",
                                  [](SeveralCameras& s) { s.clock.advance(3s); },
                                  false,
                                  1,
                                  {"[virtualcam://1] No frames from the camera for 2 s"}},
                      PairingCase{"secondUnplugged",
                                  [](SeveralCameras& s) {
                                      s.camera(1).unplug();
                                      s.turn();
                                  },
                                  false,
                                  0,
                                  {"[virtualcam://1] Camera disconnected - waiting for it"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SeveralCameras, ShowsNothingNewUntilACameraSends)
{
    start({first, second});
    EXPECT_TRUE(framesShown().empty());
    sendEach();
    turn();
    turn();
    turn();
    EXPECT_EQ(framesShown(), Frames{"1"}) << "a scene is shown for new frames only";
    camera(1).send();
    camera(1).send();
    turn();
    EXPECT_EQ(framesShown(), (Frames{"1", "1"}));
    EXPECT_EQ(otherFrames(), Numbers{3}) << "the newest of the frames that came";
    view.stopped = true;
    EXPECT_FALSE(scene->turn());
}

// The view places each other camera's cloud by its pose: that pose, applied to the camera's own
// points in its own depth units, puts them where they stand in the first camera's cloud units.
TEST_F(SeveralCameras, ShowsEachCloudWhereItsCameraStands)
{
    start({first, second, third});
    camera(0).send();
    camera(1).send(2);
    camera(2).send(3);
    turn();
    EXPECT_EQ(framesShown(), Frames{"1"});
    ASSERT_EQ(otherFrames(), (Numbers{2, 3}));
    for (std::size_t i = 0; i < 2; ++i) {
        const CameraSetup& setup = setups[i + 1];
        const PlacedCloud& placed = view.otherClouds[i];
        SCOPED_TRACE(setup.name);
        EXPECT_EQ(placed.cloud.size(), cv::Size(width, height));
        EXPECT_EQ(placed.colors.size(), cv::Size(width, height));
        EXPECT_DOUBLE_EQ(placed.fov[0], 1.0 + 0.1 * static_cast<double>(i + 1)) << "its own field of view";
        EXPECT_DOUBLE_EQ(placed.fov[1], 0.75);
        const int depth = depthBase + otherFrames()[i];
        for (const cv::Point pixel : {cv::Point(0, 0), cv::Point(3, 2), cv::Point(2, 1)}) {
            const cv::Vec3d own(placed.cloud.at<cv::Vec3f>(pixel));
            expectNear(placed.pose * own, placedPixel(setup, pixel.x, pixel.y, depth),
                       "pixel " + std::to_string(pixel.x) + "," + std::to_string(pixel.y));
        }
    }
}

TEST_F(SeveralCameras, TheOtherCamerasStayWhileTheFirstIsGone)
{
    start({first, second});
    sendEach();
    turn();
    press(KeyAction::toggleFrameFigures);

    camera(0).unplug();
    turn();
    EXPECT_TRUE(saidLine("[virtualcam://0] Camera disconnected - waiting for it")) << console.str();
    EXPECT_EQ(logged("status "), Frames{"virtualcam://0: Camera disconnected - waiting for it"});
    EXPECT_EQ(framesShown(), (Frames{"1", "none"})) << "the first camera's cloud went at once";
    EXPECT_EQ(otherFrames(), Numbers{1});
    EXPECT_EQ(camera(0).log(), Frames{"release"});
    EXPECT_NE(view.readouts[Readout::frameFigures].find("cameras gone + "), std::string::npos)
        << view.readouts[Readout::frameFigures];

    camera(1).send();
    const auto took = timedTurn();
    EXPECT_EQ(framesShown(), (Frames{"1", "none", "none"}));
    EXPECT_EQ(otherFrames(), Numbers{2});
    EXPECT_LT(took, 33ms) << "a gone camera is not waited for";
    const cv::Vec3d own(view.otherClouds[0].cloud.at<cv::Vec3f>(1, 2));
    expectNear(view.otherClouds[0].pose * own, placedPixel(second, 2, 1, depthBase + 2), "still where it stands");

    press(KeyAction::alignCameras);
    EXPECT_EQ(logged("notice "), Frames{"Aligning needs a frame of every camera"});

    camera(0).plugBack();
    turn();
    EXPECT_TRUE(saidLine("[virtualcam://0] Camera reconnected")) << console.str();
    EXPECT_EQ(logged("clear"), Frames{""});
    turn();  // its worker reads again
    sendEach();
    turn();
    EXPECT_EQ(framesShown().back(), "2");
    EXPECT_EQ(otherFrames(), Numbers{3});
}

// A camera that went is opened again on its connect event, and at a steady pace in between; each
// of its lines says which camera it is about.
TEST_F(SeveralCameras, AnUnpluggedCameraSaysSoAndIsOpenedAgain)
{
    start({first, second, third});
    sendEach();
    turn();
    camera(1).unplug(false);
    turn();
    EXPECT_EQ(consoleLines(), Frames{"[virtualcam://1] Camera disconnected - waiting for it"});
    EXPECT_EQ(otherFrames(), (Numbers{0, 1}));
    EXPECT_EQ(logged("status "), Frames{"virtualcam://1: Camera disconnected - waiting for it"});
    EXPECT_EQ(camera(1).log(), Frames{"release"});

    turn();
    EXPECT_EQ(camera(1).log(), Frames{"release"}) << "not opened again at once";
    clock.advance(2s);
    camera(0).send();
    camera(2).send();
    turn();
    EXPECT_EQ(camera(1).log(), (Frames{"release", "reopen"}));
    EXPECT_EQ(consoleLines().size(), 1u) << "a failed reopening says nothing";

    camera(1).plugBack();
    turn();
    EXPECT_EQ(camera(1).log(), (Frames{"release", "reopen", "reopen"}));
    EXPECT_EQ(consoleLines(),
              (Frames{"[virtualcam://1] Camera disconnected - waiting for it", "[virtualcam://1] Camera reconnected"}));
    EXPECT_EQ(logged("clear"), Frames{""});
    turn();  // its worker reads again
    sendEach();
    turn();
    EXPECT_EQ(otherFrames(), (Numbers{2, 3}));
    EXPECT_TRUE(camera(0).log().empty());
    EXPECT_TRUE(camera(2).log().empty());
}

// Paused, the cameras' frames are read and dropped, those that came before the key too, so that
// resuming shows the newest.
TEST_F(SeveralCameras, PauseHoldsEveryCamera)
{
    start({first, second, third});
    sendEach();
    turn();
    sendEach();
    press(KeyAction::togglePause);
    sendEach();
    turn();
    sendEach();
    turn();
    EXPECT_EQ(framesShown(), Frames{"1"});
    EXPECT_EQ(otherFrames(), (Numbers{1, 1}));

    press(KeyAction::togglePause);
    sendEach();
    turn();
    EXPECT_EQ(framesShown(), (Frames{"1", "5"}));
    EXPECT_EQ(otherFrames(), (Numbers{5, 5}));
    for (const auto& held : cameras) {
        EXPECT_TRUE(held->log().empty()) << "a live camera has no player to hold";
    }
}

TEST_F(SeveralCameras, PauseHoldsEveryRecordingsPlayer)
{
    start(recordings({first, second}));
    sendEach();
    turn();
    press(KeyAction::togglePause);
    turn();
    for (const auto& held : cameras) {
        EXPECT_EQ(held->log(), Frames{"speed -1.000000"}) << "a frame only when one is read";
    }
    press(KeyAction::togglePause);
    for (const auto& held : cameras) {
        EXPECT_EQ(held->log(), (Frames{"speed -1.000000", "speed 1.000000"}));
    }
    turn();  // the workers read again
    sendEach();
    turn();
    EXPECT_EQ(framesShown(), (Frames{"1", "2"}));
    EXPECT_EQ(otherFrames(), Numbers{2});
}

// The view settings, given at the start or changed by their keys, reach every camera: each
// camera's cloud saved by the frame's key shows them.
struct SettingsCase {
    const char* name;
    ViewSettings given;
    std::vector<KeyAction> keys;
    std::vector<std::size_t> points;  // of each camera's cloud
    bool cameraColours;               // false: coloured by depth
};

// The points of a cloud that are there, not NaN.
std::size_t pointsOf(const cv::Mat& cloud)
{
    std::size_t points = 0;
    for (auto at = cloud.begin<cv::Vec3f>(); at != cloud.end<cv::Vec3f>(); ++at) {
        points += std::isnan((*at)[2]) ? 0 : 1;
    }
    return points;
}

ViewSettings decimatedByTwo()
{
    ViewSettings settings;
    settings.decimation = 2;
    return settings;
}

void PrintTo(const SettingsCase& setting, std::ostream* out)
{
    *out << setting.name;
}

class SeveralCamerasViewSettings : public SeveralCameras, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SeveralCamerasViewSettings, ReachEveryCamera)
{
    const SettingsCase& setting = GetParam();
    start({first, second, third}, {setting.given, true, {}});
    for (const KeyAction key : setting.keys) {
        press(key);
    }
    sendEach();
    turn();
    press(KeyAction::saveFrame);
    const auto saved = savedFiles();
    ASSERT_EQ(saved.size(), 3u) << console.str();
    ASSERT_EQ(view.otherClouds.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pointsOf(view.otherClouds[i].cloud), setting.points[i + 1]) << setups[i + 1].name;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [points, file] = saved[i];
        SCOPED_TRACE(file.string());
        const PlyCloud cloud = readPly(file);
        ASSERT_EQ(cloud.error, "");
        EXPECT_EQ(cloud.points.size(), setting.points[i]);
        EXPECT_EQ(static_cast<std::size_t>(points), setting.points[i]);
        // The scripted camera's colour frame n is red n throughout.
        const bool byCamera = std::all_of(cloud.colors.begin(), cloud.colors.end(),
                                          [](const cv::Vec3b& color) { return color == cv::Vec3b(1, 0, 0); });
        EXPECT_EQ(byCamera, setting.cameraColours);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeveralCamerasViewSettings,
    ::testing::Values(SettingsCase{"none", {}, {}, {12, 12, 12}, true},
                      SettingsCase{"decimationGiven", decimatedByTwo(), {}, {2, 2, 2}, true},
                      SettingsCase{"decimationKey", {}, {KeyAction::nextDecimation}, {2, 2, 2}, true},
                      SettingsCase{"colourSourceKey", {}, {KeyAction::switchColorSource}, {12, 12, 12}, false},
                      SettingsCase{"colourMapKey", {}, {KeyAction::nextColorMap}, {12, 12, 12}, false},
                      // Near at 0.6 m: the second camera's points, half a metre away in its
                      // finer unit, are nearer; the others' a metre away stay.
                      SettingsCase{
                          "nearLimitKeys", {}, std::vector<KeyAction>(6, KeyAction::nearFarther), {12, 0, 12}, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SeveralCameras, OwnColoursKeyColoursEachCameraItsOwnAndBack)
{
    start({first, second, third});
    sendEach();
    turn();
    press(KeyAction::toggleCameraColors);
    EXPECT_EQ(logged("notice "), Frames{"Each camera in a colour of its own"});
    EXPECT_EQ(framesShown(), (Frames{"1", "1"})) << "shown again at once";

    const auto uniform = [](const cv::Mat& colors) {
        std::set<std::array<int, 3>> found;
        for (auto at = colors.begin<cv::Vec3b>(); at != colors.end<cv::Vec3b>(); ++at) {
            found.insert({(*at)[0], (*at)[1], (*at)[2]});
        }
        return found;
    };
    std::set<std::array<int, 3>> own;
    for (const PlacedCloud& placed : view.otherClouds) {
        const auto colors = uniform(placed.colors);
        ASSERT_EQ(colors.size(), 1u) << "one colour over the whole cloud";
        own.insert(*colors.begin());
    }
    press(KeyAction::saveFrame);
    const auto saved = savedFiles();
    ASSERT_EQ(saved.size(), 3u);
    const PlyCloud firstCloud = readPly(saved.front().second);
    ASSERT_EQ(firstCloud.colors.size(), 12u);
    const cv::Vec3b firstColor = firstCloud.colors.front();
    EXPECT_TRUE(std::all_of(firstCloud.colors.begin(), firstCloud.colors.end(), [&](const cv::Vec3b& color) {
        return color == firstColor;
    })) << "the first camera's saved cloud in its own colour too";
    own.insert({firstColor[2], firstColor[1], firstColor[0]});
    EXPECT_EQ(own.size(), 3u) << "a colour for each camera";
    EXPECT_EQ(own.count({0, 0, 1}), 0u) << "none of them the camera's";

    press(KeyAction::toggleCameraColors);
    EXPECT_EQ(logged("notice "), (Frames{"Each camera in a colour of its own", "Each camera in its own colours"}));
    for (const PlacedCloud& placed : view.otherClouds) {
        EXPECT_EQ(uniform(placed.colors), (std::set<std::array<int, 3>>{{0, 0, 1}})) << "the colour camera's again";
    }
}

// The keys of one camera act on the selected one, the first at the start and the next after
// Tab; the panes are the selected camera's images. None says it is for one camera.
TEST_F(SeveralCameras, KeysOfOneCameraActOnTheSelectedCamera)
{
    start({first, second});
    sendEach();
    turn();
    press(KeyAction::toggleMirroring);
    press(KeyAction::selectNextCamera);
    press(KeyAction::toggleMirroring);
    press(KeyAction::toggleMirroring);
    press(KeyAction::nextLayout);
    const auto mirrorings = [](const HeldCamera& held) {
        const std::vector<std::string> log = held.log();
        return std::count_if(log.begin(), log.end(),
                             [](const std::string& entry) { return entry.rfind("mirroring", 0) == 0; });
    };
    EXPECT_EQ(mirrorings(*cameras[0]), 1);
    EXPECT_EQ(mirrorings(*cameras[1]), 2);
    EXPECT_EQ(view.panes, PaneLayout::cloudWithImages);
    for (const std::string& notice : logged("notice ")) {
        EXPECT_EQ(notice.find("That key is for one camera"), std::string::npos) << notice;
    }
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "notice camera: " + setups[1].name), view.log.end());
}

// The cloud key saves every camera's cloud in one file, the frame key each in a file of its own
// after its camera's name; both in the first camera's coordinates and units. A gone camera has
// none.
struct SavingCase {
    const char* name;
    KeyAction key;
    bool secondGone;
    std::vector<int> points;  // of each file
};

void PrintTo(const SavingCase& saving, std::ostream* out)
{
    *out << saving.name;
}

class SeveralCamerasSaving : public SeveralCameras, public ::testing::WithParamInterface<SavingCase> {};

TEST_P(SeveralCamerasSaving, SavesTheCloudsWhereTheirCamerasStand)
{
    const SavingCase& saving = GetParam();
    start({first, second});
    camera(0).send();
    camera(1).send(2);
    turn();
    if (saving.secondGone) {
        camera(1).unplug();
        turn();
    }
    press(saving.key);

    const auto saved = savedFiles();
    ASSERT_EQ(saved.size(), saving.points.size()) << console.str();
    std::vector<cv::Vec3f> points;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const auto& [said, file] = saved[i];
        SCOPED_TRACE(file.string());
        EXPECT_EQ(file.parent_path(), folder.path());
        EXPECT_EQ(file.extension(), ".ply");
        const PlyCloud cloud = readPly(file);
        ASSERT_EQ(cloud.error, "");
        EXPECT_EQ(said, saving.points[i]);
        EXPECT_EQ(cloud.points.size(), static_cast<std::size_t>(saving.points[i]));
        EXPECT_NE(cloud.header.find("comment coordinates: virtualcam://0's\n"), std::string::npos) << cloud.header;
        points.insert(points.end(), cloud.points.begin(), cloud.points.end());
        if (saving.key == KeyAction::saveFrame) {
            const std::string name = file.filename().string();
            const std::string ending = i == 0 ? "-virtualcam-0.ply" : "-virtualcam-1.ply";
            EXPECT_EQ(name.rfind("cloud-", 0), 0u) << name;
            EXPECT_EQ(name.substr(name.size() - ending.size()), ending);
            // Each file names only the camera whose points it holds.
            const std::string camera = i == 0 ? "virtualcam://0" : "virtualcam://1";
            EXPECT_NE(cloud.header.find("comment cameras: " + camera + "\n"), std::string::npos) << cloud.header;
        } else {
            const std::string named = saving.secondGone ? "virtualcam://0" : "virtualcam://0, virtualcam://1";
            EXPECT_NE(cloud.header.find("comment cameras: " + named + "\n"), std::string::npos) << cloud.header;
        }
    }
    ASSERT_EQ(points.size(), saving.secondGone ? 12u : 24u);
    // The first camera's points as they are, then the second's placed.
    expectNear(cv::Vec3d(points[0]), cv::Vec3d(0, 0, depthBase + 1), "the first camera's first pixel");
    expectNear(cv::Vec3d(points[11]), cv::Vec3d(3, 2, depthBase + 1), "the first camera's last pixel");
    if (!saving.secondGone) {
        expectNear(cv::Vec3d(points[12]), placedPixel(second, 0, 0, depthBase + 2), "the second camera's first pixel");
        expectNear(cv::Vec3d(points[12 + 6]), placedPixel(second, 2, 1, depthBase + 2), "its pixel 2, 1");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SeveralCamerasSaving,
                         ::testing::Values(SavingCase{"cloudKey", KeyAction::saveCloud, false, {24}},
                                           SavingCase{"frameKey", KeyAction::saveFrame, false, {12, 12}},
                                           SavingCase{"cloudKeyOneGone", KeyAction::saveCloud, true, {12}},
                                           SavingCase{"frameKeyOneGone", KeyAction::saveFrame, true, {12}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SeveralCameras, WritesWhereTheCamerasStand)
{
    start({first, second, third});
    press(KeyAction::writeExtrinsics);
    const std::filesystem::path file = folder.path() / "extrinsics.txt";
    EXPECT_EQ(consoleLines(), Frames{"Wrote where the cameras stand to " + file.string()});
    const ExtrinsicsRead read = readExtrinsicsFile(file);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.poses.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.poses[i].camera, setups[i].name);
        EXPECT_LT(cv::norm(read.poses[i].pose.matrix - setups[i].pose.matrix), 1e-6)
            << "in metres, whatever the cameras' units";
    }
}

TEST_F(SeveralCameras, SaysWhenItCannotWriteWhereTheCamerasStand)
{
    const std::filesystem::path missing = folder.path() / "missing";
    start({first, second}, {{}, true, missing});
    press(KeyAction::writeExtrinsics);
    const auto lines = consoleLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Cannot write the extrinsics file " + (missing / "extrinsics.txt").string() + ": ", 0), 0u)
        << lines[0];
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SeveralCameras, RecordKeyRecordsEveryCameraIntoAFileOfItsOwn)
{
    start({first, second});
    sendEach();
    turn();
    press(KeyAction::toggleRecording);
    ASSERT_EQ(recorder.started.size(), 1u);
    const std::filesystem::path joint = recorder.started[0];
    EXPECT_EQ(joint.parent_path(), folder.path());
    EXPECT_EQ(joint.filename().string().rfind("recording-", 0), 0u) << joint;
    EXPECT_EQ(joint.extension(), ".oni");
    const std::string stem = (folder.path() / joint.stem()).string();
    const std::vector<std::string> files{stem + "-virtualcam-0.oni", stem + "-virtualcam-1.oni"};
    const std::string extrinsics = stem + ".extrinsics.txt";
    EXPECT_EQ(consoleLines(),
              (Frames{"[virtualcam://0] Recording to " + files[0], "[virtualcam://1] Recording to " + files[1],
                      "Wrote where the cameras stand to " + extrinsics}));
    const ExtrinsicsRead read = readExtrinsicsFile(extrinsics);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.poses.size(), 2u);
    EXPECT_EQ(read.poses[0].camera, std::filesystem::path(files[0]).filename().string());
    EXPECT_EQ(read.poses[1].camera, std::filesystem::path(files[1]).filename().string());
    EXPECT_LT(cv::norm(read.poses[1].pose.matrix - second.pose.matrix), 1e-6);

    // Only the first camera's frames count.
    sendEach();
    turn();
    camera(1).send();
    turn();
    camera(0).send();
    turn();
    EXPECT_EQ(recorder.framesRecorded, 2);

    console.str("");
    press(KeyAction::toggleRecording);
    EXPECT_EQ(recorder.stoppedInto, std::vector<std::vector<std::string>>{files});
    EXPECT_EQ(consoleLines(), (Frames{"[virtualcam://0] Recorded 2 frames to " + files[0],
                                      "[virtualcam://1] Recorded 2 frames to " + files[1]}));
    EXPECT_FALSE(recorder.recording);
    turn();
    sendEach();
    turn();
    EXPECT_EQ(framesShown().back(), "4") << "the cameras are read again";
}

TEST_F(SeveralCameras, ACameraGoneFinishesTheRecordingOfEveryCamera)
{
    start({first, second});
    sendEach();
    turn();
    press(KeyAction::toggleRecording);
    ASSERT_TRUE(recorder.recording);
    console.str("");
    camera(1).unplug();
    turn();
    const auto lines = consoleLines();
    ASSERT_EQ(lines.size(), 4u) << console.str();
    EXPECT_EQ(lines[0], "A camera is gone: the recording of every camera is finished");
    EXPECT_EQ(lines[1].rfind("[virtualcam://0] Recorded 0 frames to ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("[virtualcam://1] Recorded 0 frames to ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "[virtualcam://1] Camera disconnected - waiting for it") << "after the recording is finished";
    EXPECT_FALSE(recorder.recording);
    EXPECT_EQ(recorder.stoppedInto.size(), 1u);
}

struct RefusalCase {
    const char* name;
    bool jointRecorder;
    std::string refusal;  // what the recorder says
    bool secondGone;
    std::string reason;  // on the console
};

void PrintTo(const RefusalCase& refused, std::ostream* out)
{
    *out << refused.name;
}

class SeveralCamerasRecordingRefused : public SeveralCameras, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SeveralCamerasRecordingRefused, SaysWhyAndRecordsNothing)
{
    const RefusalCase& refused = GetParam();
    recorder.refusal = refused.refusal;
    start({first, second}, {{}, refused.jointRecorder, {}});
    sendEach();
    turn();
    if (refused.secondGone) {
        camera(1).unplug();
        turn();
        console.str("");
    }
    press(KeyAction::toggleRecording);
    const auto lines = consoleLines();
    ASSERT_EQ(lines.size(), 1u) << console.str();
    const std::string opening = "ERROR: Cannot record to " + (folder.path() / "recording-").string();
    const std::string ending = ".oni: " + refused.reason;
    EXPECT_EQ(lines[0].rfind(opening, 0), 0u) << lines[0];
    ASSERT_GE(lines[0].size(), ending.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - ending.size()), ending);
    EXPECT_EQ(recorder.started.size(), refused.refusal.empty() ? 0u : 1u);
    EXPECT_FALSE(recorder.recording);
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{}) << "no poses beside a recording not made";

    press(KeyAction::toggleRecording);
    EXPECT_EQ(consoleLines().size(), 2u) << "the key tries again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeveralCamerasRecordingRefused,
    ::testing::Values(RefusalCase{"noJointRecorder", false, "", false, "these cameras cannot be recorded together"},
                      RefusalCase{"recorderRefuses", true, "No space left on device", false, "No space left on device"},
                      RefusalCase{"aCameraGone", true, "", true, "virtualcam://1 is gone"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
