// The record key on the virtual camera, and the viewer playing what it recorded.
#include "SyntheticScene.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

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
