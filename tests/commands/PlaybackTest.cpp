// The record key on the virtual camera, and the viewer playing what it recorded.
#include "SyntheticScene.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string fullMode = "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n";

Palette scenePalette()
{
    Palette palette;
    for (const auto object : {virtualcam::SceneObject::wall, virtualcam::SceneObject::floor,
                              virtualcam::SceneObject::box, virtualcam::SceneObject::sphere}) {
        const virtualcam::SceneColor color = virtualcam::colorOf(object);
        palette.add(cv::Vec3b(color.b, color.g, color.r));
    }
    return palette;
}

TEST(Playback, ShowsTheRecordedColoursLoopsAndStopsCleanly)
{
    TemporaryFolder folder;
    const fs::path file = recordWithKey(folder.path(), {}, fullMode).file;
    ASSERT_FALSE(file.empty());

    WindowedRun run = startViewerWindow({}, {}, 30s, {file.string()});
    ASSERT_WINDOW(run);
    const cv::Mat picture = waitForCloud(*run.window);
    const PictureStats stats = pictureStats(picture, scenePalette());
    EXPECT_GT(stats.foreground, 0.05);
    EXPECT_GT(stats.inPalette, 0.9) << "not the recording's own colours";

    // Well past the recording's second the moving sphere still moves: the file starts again.
    std::this_thread::sleep_for(2s);
    const cv::Mat later = captureAfter(*run.window, 0ms);
    EXPECT_GT(waitForChange(*run.window, later, 0.001, 10s), 0.001) << "playback stopped";

    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->out(), fullMode);
    EXPECT_EQ(run.process->err(), "");
}

struct PauseCase {
    const char* name;
    bool fromFile;
};

void PrintTo(const PauseCase& c, std::ostream* os)
{
    *os << c.name;
}

class Pause : public ::testing::TestWithParam<PauseCase> {};

// Paused, the cloud stays as it is while the window still turns; playing again moves it.
TEST_P(Pause, FreezesThePictureButNotTheWindow)
{
    TemporaryFolder folder;
    std::vector<std::string> arguments;
    if (GetParam().fromFile) {
        const fs::path file = recordWithKey(folder.path(), {}, fullMode).file;
        ASSERT_FALSE(file.empty());
        arguments = {file.string()};
    }
    WindowedRun run = startViewerWindow({}, {}, 30s, arguments);
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";

    sendKey(*run.window, "space");
    // A busy machine may still be drawing the frames read before the key.
    const cv::Mat paused = waitForStill(*run.window, 0.0005, 10s);
    EXPECT_LT(changedShare(paused, captureAfter(*run.window, 1s)), 0.0005) << "the picture moves while paused";

    drag(*run.window, 200, 200, 400, 260);
    EXPECT_GT(waitForChange(*run.window, paused, 0.05, 10s), 0.05) << "the paused window does not turn";

    const cv::Mat turned = captureAfter(*run.window, 1s);
    sendKey(*run.window, "space");
    EXPECT_GT(waitForChange(*run.window, turned, 0.001, 10s), 0.001) << "playing again does not move the cloud";

    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->out(), fullMode);
}

INSTANTIATE_TEST_SUITE_P(Sources, Pause,
                         ::testing::Values(PauseCase{"liveCamera", false}, PauseCase{"recording", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

namespace {

// The speed keys reach the real file player: the recording plays on at each speed, and q still ends it.
TEST(PlaybackSpeed, KeysChangeThePaceAndThePlayingGoesOn)
{
    TemporaryFolder folder;
    const fs::path file = recordWithKey(folder.path(), {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}},
                                        "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n")
                              .file;
    ASSERT_FALSE(file.empty());
    WindowedRun run = startViewerWindow({}, {}, 30s, {file.string()});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty());
    for (const auto& [key, line] : {std::pair<const char*, const char*>{"parenright", "Playing speed 2x"},
                                    {"parenright", "Playing as fast as it can"},
                                    {"parenleft", "Playing speed 2x"},
                                    {"parenleft", "Playing at normal speed"},
                                    {"parenleft", "Playing speed 1/2"}}) {
        sendKey(*run.window, key);
        ASSERT_TRUE(run.process->waitForOut(line, 10s)) << run.process->out();
        const cv::Mat now = captureAfter(*run.window, 0ms);
        EXPECT_GT(waitForChange(*run.window, now, 0.001, 10s), 0.001) << "the playing stopped at " << line;
    }
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->err(), "");
}

}  // namespace

namespace {

// The scene's frames with noise drawn afresh for each: no two depth frames alike.
const Environment uniqueFrames = {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_DEPTH_NOISE", "3"}};

// How many times `text` is in the run's output so far.
int countIn(const ChildProcess& process, const std::string& text)
{
    const std::string out = process.out();
    int count = 0;
    for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

// The frame on screen saved with the X key: its depth and colour images.
struct SavedFrame {
    cv::Mat depth;
    cv::Mat color;
};

SavedFrame saveShownFrame(WindowedRun& run, const fs::path& folder)
{
    const int before = countIn(*run.process, "Saved the frame to ");
    sendKey(*run.window, "X");
    for (auto end = std::chrono::steady_clock::now() + 20s;
         countIn(*run.process, "Saved the frame to ") == before && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(20ms);
    }
    const std::string out = run.process->out();
    const auto at = out.rfind("Saved the frame to ");
    if (countIn(*run.process, "Saved the frame to ") == before || at == std::string::npos) {
        return {};
    }
    const std::string base = out.substr(at + 19, out.find("-depth.png", at) - at - 19);
    return {cv::imread((folder / (base + "-depth.png")).string(), cv::IMREAD_UNCHANGED),
            cv::imread((folder / (base + "-color.jpg")).string(), cv::IMREAD_COLOR)};
}

bool same(const cv::Mat& a, const cv::Mat& b)
{
    return !a.empty() && a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// A recording of a couple of seconds of frames all unlike, and its export by the file player, frame
// by frame: the frames a move must show.
class Moving : public ::testing::Test {
protected:
    void SetUp() override
    {
        recording =
            recordWithKey(folder.path(), uniqueFrames, "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n", {}, 2500ms)
                .file;
        ASSERT_FALSE(recording.empty());
        auto exporter = startViewer({}, {}, {"--export", exported.string(), recording.string()});
        ASSERT_TRUE(exporter->waitForExit(120s));
        ASSERT_EQ(exporter->exitCode(), 0) << exporter->out() << exporter->err();
        while (fs::exists(exported / "depth" / cv::format("%06d.png", frames))) {
            ++frames;
        }
        ASSERT_GE(frames, 45) << exporter->out();
    }

    SavedFrame exportedFrame(int place) const
    {
        return SavedFrame{
            cv::imread((exported / "depth" / cv::format("%06d.png", place)).string(), cv::IMREAD_UNCHANGED),
            cv::imread((exported / "color" / cv::format("%06d.jpg", place)).string(), cv::IMREAD_COLOR)};
    }

    // The exported frame a depth image is, or -1.
    int placeOf(const cv::Mat& depth) const
    {
        for (int place = 0; place < frames; ++place) {
            if (same(depth, exportedFrame(place).depth)) {
                return place;
            }
        }
        return -1;
    }

    // The timeline runs 8 window pixels in from either side, 3 to 9 pixels up from the bottom.
    int timelineX(int place, int windowWidth) const
    {
        return 8 + static_cast<int>(std::lround(static_cast<double>(place) / (frames - 1) * (windowWidth - 17)));
    }

    TemporaryFolder folder;
    fs::path recording;
    const fs::path exported = folder.path() / "exported";
    int frames = 0;
};

// Moving through a recording in the window: a click on the timeline at a frame's place, every
// tenth forwards and then backwards, shows exactly that frame, depth and colour, as the export
// (the file player, frame by frame) wrote it; the keys land where they say, and steps back go
// beyond the last second.
TEST_F(Moving, TimelineClicksAndKeysShowExactlyTheFrameAsked)
{
    WindowedRun run = startViewerWindow({}, folder.path(), 30s, {recording.string()});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty());
    sendKey(*run.window, "space");
    const cv::Mat window = captureWindow(*run.window);
    ASSERT_FALSE(window.empty());
    const auto xOf = [&](int place) { return timelineX(place, window.cols); };
    const int timelineY = window.rows - 6;
    const auto clickAtPlace = [&](int place) { click(*run.window, xOf(place), timelineY); };
    std::vector<int> places;
    for (int place = 0; place < frames; place += 10) {
        places.push_back(place);
    }
    places.insert(places.end(), places.rbegin(), places.rend());
    for (const int place : places) {
        clickAtPlace(place);
        const SavedFrame shown = saveShownFrame(run, folder.path());
        const SavedFrame expected = exportedFrame(place);
        EXPECT_TRUE(same(shown.depth, expected.depth))
            << "depth at place " << place << ", shown: " << placeOf(shown.depth);
        EXPECT_TRUE(same(shown.color, expected.color)) << "colour at place " << place;
    }
    // A drag along the timeline ends where it was let go, the view turned no further: the same
    // frame as before the drag looks the same.
    clickAtPlace(40);
    saveShownFrame(run, folder.path());
    const cv::Mat before = captureWindow(*run.window);
    drag(*run.window, xOf(10), timelineY, xOf(40), timelineY - 40);
    EXPECT_TRUE(same(saveShownFrame(run, folder.path()).depth, exportedFrame(40).depth));
    const cv::Mat after = captureWindow(*run.window);
    const cv::Rect aboveTheLines(0, 0, before.cols, before.rows / 2);
    EXPECT_LT(cv::norm(before(aboveTheLines), after(aboveTheLines), cv::NORM_L1) / (aboveTheLines.area() * 3.0), 1.0)
        << "the view turned with the drag";

    // The keys, paused: each lands on its frame, and 40 steps back from the last frame go 40 back.
    const int second = 30;
    const int tenth = frames / 10;
    const std::pair<const char*, int> keys[] = {{"End", frames - 1}, {"Home", 0},          {"Next", tenth},
                                                {"Next", 2 * tenth}, {"Prior", tenth},     {"greater", tenth + second},
                                                {"less", tenth},     {"period", tenth + 1}};
    for (const auto& [key, place] : keys) {
        sendKey(*run.window, key);
        EXPECT_TRUE(same(saveShownFrame(run, folder.path()).depth, exportedFrame(place).depth))
            << key << " should show place " << place;
    }
    EXPECT_EQ(run.process->out().find("Point 1"), std::string::npos) << "a click on the timeline picked a point";
    sendKey(*run.window, "End");
    for (int i = 0; i < 40; ++i) {
        sendKey(*run.window, "comma");
    }
    EXPECT_TRUE(same(saveShownFrame(run, folder.path()).depth, exportedFrame(frames - 41).depth));
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->err(), "");
}

// A click on the timeline of a recording playing (at a quarter of its speed) plays on from there.
TEST_F(Moving, AClickWhilePlayingPlaysOnFromThere)
{
    WindowedRun run = startViewerWindow({}, folder.path(), 30s, {recording.string()});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty());
    sendKey(*run.window, "parenleft");
    sendKey(*run.window, "parenleft");
    ASSERT_TRUE(run.process->waitForOut("Playing speed 1/4", 10s)) << run.process->out();
    const cv::Mat window = captureWindow(*run.window);
    const int place = frames * 3 / 4;
    click(*run.window, timelineX(place, window.cols), window.rows - 6);
    std::this_thread::sleep_for(500ms);
    const int showing = placeOf(saveShownFrame(run, folder.path()).depth);
    ASSERT_GE(showing, 0) << "not a frame of the recording";
    // At 7.5 frames a second, a few frames on.
    EXPECT_GE(showing, place) << run.process->out();
    EXPECT_LE(showing, place + 10);
    const cv::Mat now = captureAfter(*run.window, 0ms);
    EXPECT_GT(waitForChange(*run.window, now, 0.001, 10s), 0.001) << "the playing stopped";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
}

}  // namespace
