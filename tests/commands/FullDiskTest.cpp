// A recording onto a small file system that fills up: it is stopped in time, said so, and the
// file it leaves plays through to its last frame.
#include "SmallFileSystem.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Records onto an 8 MB file system until the viewer stops the recording itself, then checks that
// the live view still moves and the viewer exits normally. The recording's name and frame count
// are taken from the console message, and a second viewer run saves that file's clouds to prove
// that the promised number of frames can be read. The disk is declared before both runs, so it
// outlives them.
TEST(FullDisk, StopsTheRecordingInTimeAndTheFilePlays)
{
    const SmallFileSystem disk("8m");
    // Where the mount fails the test is skipped, since that tells nothing about the viewer.
    if (!disk.error.empty()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error;
    }
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_DEPTH_SIZE", "160x120"}}, disk.path());
    ASSERT_WINDOW(run);
    const cv::Mat first = waitForCloud(*run.window);
    ASSERT_FALSE(first.empty()) << "no cloud drawn";
    sendKey(*run.window, "v");
    ASSERT_TRUE(run.process->waitForOut("ERROR: Recording stopped: ", 60s)) << run.process->out();
    EXPECT_GT(waitForChange(*run.window, first, 0.001, 20s), 0.001) << "the view stopped with the recording";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(20s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->err(), "");

    std::smatch match;
    const std::string out = run.process->out();
    // The count must begin with 1 to 9, so a recording of no frames fails, and \1 requires both
    // messages to name the same file.
    ASSERT_TRUE(
        std::regex_match(out, match,
                         std::regex("Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n"
                                    "Recording to (recording-\\d{8}-\\d{6}\\.oni)\n"
                                    "ERROR: Recording stopped: the disk is nearly full \\(\\d+\\.\\d MB left\\); "
                                    "\\1 holds ([1-9]\\d*) frames\n\n")))
        << out;
    const int frames = std::stoi(match[2].str());
    // The clouds get a folder of their own, as the small disk has no room left for them.
    TemporaryFolder clouds;
    auto saver =
        startViewerWithoutDisplay({}, {"--save-ply", clouds.path().string(), (disk.path() / match[1].str()).string()});
    ASSERT_TRUE(saver->waitForExit(120s)) << saver->err();
    EXPECT_EQ(saver->exitCode(), 0) << saver->out();
    // The progress written to stderr must be exactly that of a run over the announced number of
    // frames.
    EXPECT_EQ(saver->err(), progressLines(frames));
}

}  // namespace
