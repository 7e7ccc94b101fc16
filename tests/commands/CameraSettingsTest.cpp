// The camera's modes and settings chosen on the command line and changed by their keys while the
// window runs, through the real library and the virtual camera's event log.
#include "RecordingFile.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Environment twoModes = {{"VIRTUALCAM_DEPTH_MODES", "320x240@60"}};
const std::string smallMode = "Depth VideoMode: 320 x 240 @ 60 FPS, Unit is 1mm\n";
const std::string fullMode = "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n";

bool logHolds(const fs::path& log, const std::string& line)
{
    const std::vector<std::string> lines = readLines(log.string());
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void stopCleanly(WindowedRun& run)
{
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s)) << "still running; stdout: " << run.process->out();
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->err(), "");
}

// The mode asked for is the one the first line names and the frames come in; the key steps on to
// the next mode, past the last back to the first, and the cloud goes on in each.
TEST(DepthModeKey, StepsThroughTheModesAndTheCloudGoesOn)
{
    WindowedRun run = startViewerWindow(twoModes, {}, 30s, {"--depth-mode", "320x240@60"});
    ASSERT_WINDOW(run);
    const cv::Mat first = waitForCloud(*run.window);
    ASSERT_FALSE(first.empty()) << "no cloud drawn";
    EXPECT_EQ(run.process->out(), smallMode);

    sendKey(*run.window, "d");
    ASSERT_TRUE(run.process->waitForOut(smallMode + fullMode, 20s)) << run.process->out();
    EXPECT_GT(waitForChange(*run.window, first, 0.01, 20s), 0.01) << "the window shows the same after the change";
    sendKey(*run.window, "d");
    ASSERT_TRUE(run.process->waitForOut(smallMode + fullMode + smallMode, 20s)) << run.process->out();
    EXPECT_FALSE(waitForCloud(*run.window).empty());
    stopCleanly(run);
    EXPECT_EQ(run.process->out(), smallMode + fullMode + smallMode);
}

// A recording running when the mode changes is finished first, and its file stays whole.
TEST(DepthModeKey, FinishesARunningRecordingFirst)
{
    TemporaryFolder folder;
    WindowedRun run = startRecordingWithKey(folder.path(), twoModes);
    ASSERT_WINDOW(run);
    ASSERT_TRUE(run.process->waitForOut("Recording to ", 20s)) << run.process->out();
    std::this_thread::sleep_for(500ms);
    sendKey(*run.window, "d");
    ASSERT_TRUE(run.process->waitForOut(smallMode, 20s)) << run.process->out();
    stopCleanly(run);
    const std::string out = run.process->out();
    const auto finished = out.find("The recording is finished first: its file keeps one mode\nRecorded ");
    ASSERT_NE(finished, std::string::npos) << out;
    EXPECT_LT(finished, out.find(smallMode)) << out;
    const std::vector<std::string> files = entriesOf(folder.path());
    ASSERT_EQ(files.size(), 1u);
    const RecordingCheck check = checkRecording((folder.path() / files.front()).string());
    EXPECT_EQ(check.state, RecordingCheck::State::complete);
    EXPECT_GT(check.depthFrames, 0);
}

// Mirroring and registration switched by their keys, each on both streams and the device as a
// camera takes them, and said on the console; without registration the points take depth's colours.
TEST(SettingKeys, SwitchMirroringAndRegistration)
{
    TemporaryFolder folder;
    const fs::path log = folder.path() / "events.log";
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_LOG", log.string()}});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty());

    sendKey(*run.window, "y");
    ASSERT_TRUE(run.process->waitForOut(fullMode + "Mirroring on\n", 20s)) << run.process->out();
    EXPECT_TRUE(logHolds(log, "stream depth set-property 7 1"));
    EXPECT_TRUE(logHolds(log, "stream color set-property 7 1"));

    sendKey(*run.window, "A");
    ASSERT_TRUE(run.process->waitForOut("Registration off: coloured by depth\n", 20s)) << run.process->out();
    EXPECT_TRUE(logHolds(log, "device set-property 5 0"));
    // The window may take a few frames to draw the first cloud coloured by depth.
    double inJet = 0.0;
    for (int attempt = 0; attempt < 40 && inJet <= 0.9; ++attempt) {
        inJet = pictureStats(captureAfter(*run.window, 500ms), jetPalette()).inPalette;
    }
    EXPECT_GT(inJet, 0.9);

    sendKey(*run.window, "A");
    ASSERT_TRUE(run.process->waitForOut("Registration on: coloured by the colour camera\n", 20s)) << run.process->out();
    sendKey(*run.window, "y");
    ASSERT_TRUE(run.process->waitForOut("Mirroring off\n", 20s)) << run.process->out();
    stopCleanly(run);
    EXPECT_EQ(run.process->out(), fullMode
                                      + "Mirroring on\nRegistration off: coloured by depth\n"
                                        "Registration on: coloured by the colour camera\nMirroring off\n");
}

// The settings the options ask for reach the streams; one the device lacks is said, and the
// viewer goes on.
TEST(SettingOptions, ReachTheStreamsOrAreSaidToBeMissing)
{
    TemporaryFolder folder;
    const fs::path log = folder.path() / "events.log";
    WindowedRun run = startViewerWindow(
        {{"VIRTUALCAM_LOG", log.string()}, {"VIRTUALCAM_FAIL", "auto-exposure"}}, {}, 30s,
        {"--mirror", "on", "--auto-exposure", "off", "--auto-white-balance", "off", "--no-registration"});
    ASSERT_WINDOW(run);
    const cv::Mat picture = waitForCloud(*run.window);
    ASSERT_FALSE(picture.empty());
    EXPECT_GT(pictureStats(picture, jetPalette()).inPalette, 0.9) << "not coloured by depth";
    EXPECT_TRUE(logHolds(log, "stream depth set-property 7 1"));
    EXPECT_TRUE(logHolds(log, "stream color set-property 7 1"));
    EXPECT_TRUE(logHolds(log, "stream color set-property 100 0"));
    EXPECT_FALSE(logHolds(log, "device set-property 5 2")) << "registration was asked for";
    stopCleanly(run);
    EXPECT_EQ(run.process->out(), fullMode + "The device does not support --auto-exposure; going on without it\n");
}

}  // namespace
