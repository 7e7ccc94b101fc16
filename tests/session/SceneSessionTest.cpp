// A scene of several cameras in one session: the selected camera, the keys that act on every
// camera together, clicks across their clouds, and the frames handed to the session's sinks.
#include "SceneSession.h"
#include "PlainRecording.h"
#include "SessionFakes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>

namespace {

// Every frame handed over, as "camera n: frame f"; and what it owned.
class KeptFrames final : public FrameSink {
public:
    std::vector<std::string> taken;
    std::vector<SunkFrame> frames;
    void take(SunkFrame frame) override
    {
        const int shown = static_cast<int>(frame.cloud.cloud.at<cv::Vec3f>(0, 0)[2]) - depthBase;
        taken.push_back("camera " + std::to_string(frame.camera) + ": frame " + std::to_string(shown));
        frames.push_back(std::move(frame));
    }
};

class Scene : public ::testing::Test {
protected:
    std::array<ScriptedSource, 3> sources;
    RecordingView view;
    std::ostringstream console;
    TemporaryFolder folder;
    std::optional<SceneSession> session;

    // The first `cameras` sources, named a, b, c; the second stands 1 m along x of the first.
    // `recordings`: the files whose records tell each camera's playing position.
    void start(std::size_t cameras, const std::vector<std::filesystem::path>& recordings = {})
    {
        std::vector<SceneCamera> scene;
        for (std::size_t i = 0; i < cameras; ++i) {
            SceneCamera camera;
            camera.source = &sources[i];
            camera.name = std::string(1, static_cast<char>('a' + i));
            camera.facts.fps = 30;
            camera.pose = cv::Affine3d(cv::Matx33d::eye(), cv::Vec3d(i == 1 ? 1.0 : 0.0, 0, 0));
            if (i < recordings.size()) {
                camera.facts.recordingFile = recordings[i].string();
            }
            scene.push_back(camera);
        }
        SessionOptions options;
        options.folder = folder.path();
        session.emplace(scene, nullptr, view, console, options);
    }
    void turns(int n) { turnsOf(*session, n); }
    void press(KeyAction action)
    {
        session->press(action);
        turns(1);
    }
    std::vector<std::string> consoleLines() const { return linesOf(console); }
    bool logged(const std::string& entry) const
    {
        return std::find(view.log.begin(), view.log.end(), entry) != view.log.end();
    }
};

TEST_F(Scene, TabSelectsTheNextCameraWhichTheKeysOfOneCameraActOn)
{
    start(3);
    turns(1);
    press(KeyAction::toggleMirroring);
    press(KeyAction::selectNextCamera);
    EXPECT_TRUE(logged("notice camera: b"));
    EXPECT_TRUE(logged("selected 0")) << "the first camera's markers do not stand out at first";
    EXPECT_TRUE(logged("selected 1"));
    EXPECT_EQ(session->selected().name(), "b");
    press(KeyAction::toggleMirroring);
    press(KeyAction::toggleNoise);
    EXPECT_EQ(session->coloring(), NoiseColoring::State::noise);

    EXPECT_EQ(std::count(sources[0].log.begin(), sources[0].log.end(), "mirroring on"), 1);
    EXPECT_EQ(std::count(sources[1].log.begin(), sources[1].log.end(), "mirroring on"), 1);
    EXPECT_TRUE(sources[2].log.empty());
    // Each camera's line names it.
    const std::vector<std::string> lines = consoleLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.rfind("[a] ", 0) == 0; }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.rfind("[b] ", 0) == 0; }),
              1);

    // Round again to the first.
    press(KeyAction::selectNextCamera);
    press(KeyAction::selectNextCamera);
    EXPECT_TRUE(logged("notice camera: a"));
    EXPECT_EQ(session->coloring(), NoiseColoring::State::camera);
}

TEST_F(Scene, TabWithOneCameraDoesNothingVisible)
{
    start(1);
    turns(2);
    const std::vector<std::string> before = view.log;
    press(KeyAction::selectNextCamera);
    // The turn's own frame and overlay, and nothing of the key.
    ASSERT_GE(view.log.size(), before.size());
    for (std::size_t i = before.size(); i < view.log.size(); ++i) {
        EXPECT_EQ(view.log[i].rfind("notice", 0), std::string::npos) << view.log[i];
    }
    EXPECT_FALSE(logged("selected 0")) << "a camera alone has markers that stand out";
    EXPECT_EQ(session->selected().name(), "a");
}

TEST_F(Scene, KeysOfOneCameraNoLongerRefuseWithSeveral)
{
    start(2);
    turns(1);
    for (KeyAction action : {KeyAction::toggleMirroring, KeyAction::nextLayout, KeyAction::measureRegion,
                             KeyAction::toggleInfrared, KeyAction::toggleNoise, KeyAction::stepForward}) {
        press(action);
    }
    EXPECT_TRUE(std::none_of(view.log.begin(), view.log.end(), [](const std::string& entry) {
        return entry.find("That key is for one camera") != std::string::npos;
    }));
}

TEST_F(Scene, PausedRecordingsStepTogether)
{
    for (ScriptedSource& source : sources) {
        source.playback = true;
    }
    start(2);
    turns(3);
    press(KeyAction::togglePause);
    EXPECT_EQ(session->pace(), SceneSession::Pace::stepping);
    const int firstBefore = sources[0].depthRead;
    const int secondBefore = sources[1].depthRead;
    press(KeyAction::stepForward);
    EXPECT_EQ(sources[0].depthRead, firstBefore + 1);
    EXPECT_EQ(sources[1].depthRead, secondBefore + 1);
    press(KeyAction::toFirst);
    EXPECT_EQ(std::count(sources[0].log.begin(), sources[0].log.end(), "seek 0"), 1);
    EXPECT_EQ(std::count(sources[1].log.begin(), sources[1].log.end(), "seek 0"), 1);
}

// The second camera stands 1 m along x: its points lie there in the first camera's coordinates,
// and a click along that line picks its point, not the first camera's.
TEST_F(Scene, ClickPicksThePointOfWhicheverCloudIsUnderThePointerInTheScenesCoordinates)
{
    start(2);
    turns(1);
    const Ray ray{cv::Vec3d(1000.0 + 1.0, 2.0, 0.0), cv::Vec3d(0, 0, 1)};
    view.click = LineOfSight{ray, 0.001};
    turns(1);
    ASSERT_EQ(session->measuring(), SceneSession::Measuring::onePoint);
    const std::string line = consoleLines().back();
    EXPECT_NE(line.find("X 1001.0 Y 2.0"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 5), " of b") << line;
}

std::filesystem::path recordingOf(const TemporaryFolder& folder, int frames)
{
    return plainRecording(DCV_MAKE_TEST_RECORDINGS, DCV_OPENNI2_DIR, folder.path(), std::to_string(frames) + ".oni",
                          frames);
}

std::vector<std::string> seeks(const ScriptedSource& source)
{
    std::vector<std::string> found;
    std::copy_if(source.log.begin(), source.log.end(), std::back_inserter(found),
                 [](const std::string& entry) { return entry.rfind("seek ", 0) == 0; });
    return found;
}

// A recording of 8 frames leads one of 4: the timeline spans the longer, and the shorter goes to
// its frame nearest the time moved to, or its last once that time is past its end.
TEST_F(Scene, RecordingsMoveTogetherByTime)
{
    const std::filesystem::path longer = recordingOf(folder, 8);
    const std::filesystem::path shorter = recordingOf(folder, 4);
    for (ScriptedSource& source : sources) {
        source.playback = true;
    }
    start(2, {shorter, longer});
    turns(1);
    press(KeyAction::togglePause);

    view.timelinePick = 0.5;  // the longer's frame 4 of 0 to 7, at 133 ms: past the shorter's end
    turns(1);
    press(KeyAction::toFirst);
    view.timelinePick = 0.2;  // the longer's frame 1, at 33 ms: the shorter's frame 1 too
    turns(1);
    press(KeyAction::toLast);
    EXPECT_EQ(seeks(sources[1]), (std::vector<std::string>{"seek 4", "seek 0", "seek 1", "seek 7"}));
    EXPECT_EQ(seeks(sources[0]), (std::vector<std::string>{"seek 3", "seek 0", "seek 1", "seek 3"}));
    // One line of both, on the longer's timeline.
    std::vector<std::string> positions;
    std::copy_if(view.log.begin(), view.log.end(), std::back_inserter(positions),
                 [](const std::string& entry) { return entry.rfind("position", 0) == 0; });
    const std::string time = "position 00:00.000 of 00:00.233, ";
    EXPECT_EQ(positions, (std::vector<std::string>{
                             time + "a frame 1 of 4, b frame 1 of 8", time + "a frame 4 of 4, b frame 5 of 8",
                             time + "a frame 1 of 4, b frame 1 of 8", time + "a frame 2 of 4, b frame 2 of 8",
                             time + "a frame 4 of 4, b frame 8 of 8"}));
    EXPECT_EQ(*std::find_if(view.log.rbegin(), view.log.rend(),
                            [](const std::string& entry) { return entry.rfind("timeline", 0) == 0; }),
              "timeline 1.000000");
}

// The insets show the selected camera's images; the images alone a row of every camera's, each
// pane's value under the pointer and a click on it naming its camera.
TEST_F(Scene, PanesShowTheSelectedCameraOrARowOfEachAndNameTheirCamera)
{
    sources[1].color = false;
    start(2);
    turns(1);
    press(KeyAction::selectNextCamera);
    press(KeyAction::nextLayout);
    ASSERT_EQ(view.panes, PaneLayout::cloudWithImages);
    ASSERT_EQ(view.paneRows.size(), 1u);
    EXPECT_TRUE(view.paneRows[0].second.empty()) << "not the selected camera's, which has no colour";

    press(KeyAction::nextLayout);
    ASSERT_EQ(view.panes, PaneLayout::imagesOnly);
    ASSERT_EQ(view.paneRows.size(), 2u);
    EXPECT_FALSE(view.paneRows[0].second.empty());
    EXPECT_TRUE(view.paneRows[1].second.empty());
    EXPECT_FALSE(view.paneRows[1].depth.empty());

    press(KeyAction::togglePause);
    const int depth = static_cast<int>(session->channels()[1]->shown().cloud().cloud.at<cv::Vec3f>(0, 0)[2]);
    view.pointerOnPane = PanePixel{PaneKind::depth, {1, 2}, 1};
    turns(1);
    EXPECT_EQ(view.readouts[Readout::pointerValue],
              cv::format("[b] Pixel (1, 2): depth %d.0 mm, point X 1.0 Y 2.0 Z %d.0 mm", depth, depth));
    // Its pixel's point, where the camera stands in the scene: 1 m along x.
    view.paneClick = PanePixel{PaneKind::depth, {2, 1}, 1};
    turns(1);
    EXPECT_EQ(consoleLines().back(), cv::format("Point 1: X 1002.0 Y 1.0 Z %d.0 mm at pixel (2, 1) of b", depth));
}

TEST_F(Scene, SinksGetEveryNewFrameOfEachCameraToKeep)
{
    start(2);
    KeptFrames kept;
    session->addSink(kept);
    turns(2);
    const std::vector<std::string> both{"camera 0: frame 1", "camera 1: frame 1", "camera 0: frame 2",
                                        "camera 1: frame 2"};
    EXPECT_EQ(kept.taken, both);
    ASSERT_EQ(kept.frames.size(), 4u);
    EXPECT_EQ(kept.frames[1].name, "b");
    EXPECT_DOUBLE_EQ(kept.frames[1].pose.translation()[0], 1.0);
    // Its own pixels: what the session makes next leaves it as it was.
    EXPECT_EQ(kept.frames[0].pixels.depth.at<std::uint16_t>(0, 0), depthBase + 1);
    EXPECT_NE(kept.frames[0].cloud.cloud.data, kept.frames[2].cloud.cloud.data);

    // A paused camera's frame shown again after a setting is no new frame.
    press(KeyAction::togglePause);
    const std::size_t paused = kept.taken.size();
    press(KeyAction::nextColorMap);
    EXPECT_EQ(kept.taken.size(), paused);
}

// A sink's own figures (the server's clients) go under the frame figures while i shows them.
TEST_F(Scene, SinksFiguresShowWithTheFrameFigures)
{
    struct Counting final : FrameSink {
        int taken = 0;
        void take(SunkFrame) override { ++taken; }
        std::string figuresLine() const override { return "Served: " + std::to_string(taken) + " frames"; }
    };
    start(1);
    Counting counting;
    session->addSink(counting);
    turns(1);
    EXPECT_EQ(view.readouts[Readout::sinks], "");
    press(KeyAction::toggleFrameFigures);
    EXPECT_EQ(view.readouts[Readout::sinks].rfind("Served: ", 0), 0u) << view.readouts[Readout::sinks];
    press(KeyAction::toggleFrameFigures);
    EXPECT_EQ(view.readouts[Readout::sinks], "");
}

TEST_F(Scene, SinkOfOneCameraGetsEachFrameShown)
{
    start(1);
    KeptFrames kept;
    session->addSink(kept);
    turns(3);
    const std::vector<std::string> each{"camera 0: frame 1", "camera 0: frame 2", "camera 0: frame 3"};
    EXPECT_EQ(kept.taken, each);
}

}  // namespace

namespace {

bool stateOf(const PanelFacts& facts, KeyAction action)
{
    for (const auto& [known, on] : facts.states) {
        if (known == action) {
            return on;
        }
    }
    ADD_FAILURE() << "no state of the action";
    return false;
}

// The panel of controls is told which keys' settings are on as the keys switch them, and the
// selected camera; its key opens and closes it; its slider's range is the scene's.
TEST_F(Scene, ThePanelFollowsTheKeysAndItsSliderSetsTheRange)
{
    start(2);
    turns(2);
    EXPECT_FALSE(stateOf(view.panelFacts, KeyAction::toggleSmoothing));
    EXPECT_FALSE(stateOf(view.panelFacts, KeyAction::togglePause));
    press(KeyAction::toggleSmoothing);
    press(KeyAction::togglePause);
    EXPECT_TRUE(stateOf(view.panelFacts, KeyAction::toggleSmoothing));
    EXPECT_TRUE(stateOf(view.panelFacts, KeyAction::togglePause));
    press(KeyAction::toggleCameraColors);
    EXPECT_TRUE(stateOf(view.panelFacts, KeyAction::toggleCameraColors));
    press(KeyAction::selectNextCamera);
    EXPECT_NE(view.panelFacts.source.find(": "), std::string::npos) << view.panelFacts.source;

    press(KeyAction::togglePanel);
    EXPECT_TRUE(logged("panel"));

    const auto rangeOf = [](double nearMetres, double farMetres) {
        DepthRange range;
        range.nearMetres = nearMetres;
        range.farMetres = farMetres;
        return range;
    };
    view.rangeChange = rangeOf(1.5, 2.5);
    turns(1);
    EXPECT_EQ(session->settings().range, rangeOf(1.5, 2.5));
    // A range that is no range changes nothing.
    view.rangeChange = rangeOf(3.0, 2.0);
    turns(1);
    EXPECT_EQ(session->settings().range, rangeOf(1.5, 2.5));
}

}  // namespace
