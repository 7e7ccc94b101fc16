// Infrared and the projector through the viewer: the cloud coloured by the infrared camera in the
// window and in saved clouds, the keys that switch them, and what is said.
#include "SceneInfrared.h"
#include "ScenePly.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;

const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";
const std::string insteadOfColor =
    "Infrared on: the device cannot stream infrared and colour at once, so colour is off while infrared is on\n";
const Environment exclusiveDevice = {{"VIRTUALCAM_IR_WITH_COLOR", "exclusive"}, {"VIRTUALCAM_DEPTH_SIZE", "160x120"}};

Palette greys()
{
    Palette palette;
    for (int level = 0; level < 256; ++level) {
        palette.add(cv::Vec3b(static_cast<unsigned char>(level), static_cast<unsigned char>(level),
                              static_cast<unsigned char>(level)));
    }
    return palette;
}

double greyShare(WindowId window)
{
    return pictureStats(waitForStill(window, 0.001, 10s), greys()).inPalette;
}

// The cloud is grey while infrared colours it; I brings the colour camera back (on a device that
// streams one or the other) and takes infrared again.
TEST(InfraredView, ColoursTheCloudGreyAndTheKeySwitchesToColourAndBack)
{
    WindowedRun run = startViewerWindow(exclusiveDevice, {}, 30s, {"--ir", "--view", "camera"});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    EXPECT_GT(greyShare(*run.window), 0.95) << "not coloured by infrared";
    sendKey(*run.window, "I");
    EXPECT_LT(greyShare(*run.window), 0.3) << "not coloured by the colour camera";
    sendKey(*run.window, "I");
    EXPECT_GT(greyShare(*run.window), 0.95) << "not coloured by infrared again";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->out(), smallMode + insteadOfColor + "Infrared off: colour again\n" + insteadOfColor);
    EXPECT_EQ(run.process->err(), "");
}

// Each saved point's grey is its pixel's infrared stretched over the frame's lowest and highest
// value, for one of the scene's frames.
TEST(InfraredView, SavedCloudsAreColouredByTheInfraredFrame)
{
    TemporaryFolder folder;
    auto saver =
        startViewerWithoutDisplay(exclusiveDevice, {"--save-ply", folder.path().string(), "--frames", "2", "--ir"});
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running; stderr: " << saver->err();
    EXPECT_EQ(saver->exitCode(), 0) << saver->err();
    EXPECT_EQ(saver->out(), smallMode + insteadOfColor);
    const std::vector<std::string> files = entriesOf(folder.path());
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& name : files) {
        const PlyCloud cloud = readPly(folder.path() / name);
        ASSERT_EQ(cloud.error, "");
        ASSERT_EQ(cloud.colors.size(), 160u * 120u) << name;
        bool found = false;
        for (int index = 0; index < 120 && !found; ++index) {
            const cv::Mat infrared = sceneInfrared({160, 120}, index);
            double low = 0.0;
            double high = 0.0;
            cv::minMaxLoc(infrared, &low, &high);
            found = true;
            for (int pixel = 0; pixel < 160 * 120 && found; ++pixel) {
                const double value = infrared.at<std::uint16_t>(pixel / 160, pixel % 160);
                const long grey = std::lround((value - low) * 255.0 / (high - low));
                const cv::Vec3b color = cloud.colors[static_cast<std::size_t>(pixel)];
                found = color[0] == color[1] && color[1] == color[2] && std::abs(color[0] - grey) <= 1;
            }
        }
        EXPECT_TRUE(found) << name << " is not coloured by any of the scene's infrared frames";
    }
}

// Every point of the cloud grey, as infrared colours them.
bool allGrey(const PlyCloud& cloud)
{
    return std::all_of(cloud.colors.begin(), cloud.colors.end(),
                       [](const cv::Vec3b& c) { return c[0] == c[1] && c[1] == c[2]; });
}

// A recording made with infrared on holds it, and --save-ply writes every frame of it coloured so.
TEST(InfraredView, ARecordingWithInfraredIsSavedWhole)
{
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), exclusiveDevice, smallMode + insteadOfColor, {"--ir"});
    ASSERT_FALSE(recording.file.empty());
    ASSERT_GT(recording.frames, 0);
    const auto clouds = folder.path() / "clouds";
    auto saver = startViewerWithoutDisplay({}, {"--save-ply", clouds.string(), recording.file.string()});
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running; stderr: " << saver->err();
    EXPECT_EQ(saver->exitCode(), 0) << saver->out();
    ASSERT_EQ(entriesOf(clouds).size(), static_cast<std::size_t>(recording.frames));
    const PlyCloud cloud = readPly(clouds / entriesOf(clouds).front());
    ASSERT_EQ(cloud.error, "");
    ASSERT_FALSE(cloud.colors.empty());
    EXPECT_TRUE(allGrey(cloud)) << "not coloured by infrared";
}

// A recording of depth, colour and infrared (of a camera that streams both) converts whole
// without --ir too, coloured by its colour camera: OpenNI2's file player, played frame by frame,
// stalled on the infrared stream nothing read.
TEST(InfraredView, ARecordingOfColourAndInfraredConvertsWholeWithoutInfrared)
{
    TemporaryFolder folder;
    const KeyRecording recording =
        recordWithKey(folder.path(), {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}}, smallMode, {"--ir"});
    ASSERT_FALSE(recording.file.empty());
    ASSERT_GT(recording.frames, 1);
    const auto clouds = folder.path() / "clouds";
    auto saver = startViewerWithoutDisplay({}, {"--save-ply", clouds.string(), recording.file.string()});
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running; stderr: " << saver->err();
    EXPECT_EQ(saver->exitCode(), 0) << saver->out();
    ASSERT_EQ(entriesOf(clouds).size(), static_cast<std::size_t>(recording.frames));
    const PlyCloud cloud = readPly(clouds / entriesOf(clouds).back());
    ASSERT_EQ(cloud.error, "");
    EXPECT_FALSE(allGrey(cloud)) << "coloured by infrared, not by the colour camera";

    auto exporter =
        startViewerWithoutDisplay({}, {"--export", (folder.path() / "export").string(), recording.file.string()});
    ASSERT_TRUE(exporter->waitForExit(60s)) << "still running; stderr: " << exporter->err();
    EXPECT_EQ(exporter->exitCode(), 0) << exporter->out();
    EXPECT_NE(exporter->out().find("Exported " + std::to_string(recording.frames) + " frames"), std::string::npos)
        << exporter->out();
}

// With the projector off the camera measures nothing, and the viewer says so and goes on.
TEST(InfraredView, EmitterOffIsSaidAndItsFramesHoldNoDepth)
{
    TemporaryFolder folder;
    auto saver = startViewerWithoutDisplay({{"VIRTUALCAM_DEPTH_SIZE", "160x120"}},
                                           {"--export", folder.path().string(), "--frames", "1", "--emitter", "off"});
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running; stderr: " << saver->err();
    EXPECT_EQ(saver->exitCode(), 0) << saver->out() << saver->err();
    const cv::Mat depth = cv::imread((folder.path() / "depth" / "000000.png").string(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(depth.empty());
    EXPECT_EQ(cv::countNonZero(depth), 0);

    auto without =
        startViewerWithoutDisplay({{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_EMITTER", "unsupported"}},
                                  {"--save-ply", folder.path().string() + "/ply", "--frames", "1", "--emitter", "off"});
    ASSERT_TRUE(without->waitForExit(60s)) << "still running; stderr: " << without->err();
    EXPECT_EQ(without->exitCode(), 0);
    EXPECT_EQ(without->out(), smallMode + "The device does not support --emitter; going on without it\n");
}

}  // namespace
