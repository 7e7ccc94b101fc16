// The stop signals end the viewer and --save-ply as their own stop does: a recording is finished
// and plays, a cloud file is whole or not there, and the exit code is the shells' 128 + signal.
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Environment smallScene = {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}};
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";

// The name serves twice, as the test's suffix and in the expected "Stopped by" line, so it must be
// spelled as the viewer prints the signal.
struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignal, FinishesTheRecordingThatThenPlays)
{
    const SignalCase& c = GetParam();
    TemporaryFolder folder;
    WindowedRun run = startRecordingWithKey(folder.path(), smallScene);
    ASSERT_WINDOW(run);
    ASSERT_TRUE(run.process->out().find("Recording to ") != std::string::npos);
    // Leaves time for frames to be recorded: the pattern below refuses a count of 0.
    std::this_thread::sleep_for(1s);
    kill(run.process->pid(), c.signal);
    ASSERT_TRUE(run.process->waitForExit(20s)) << "still running after " << c.name;
    // Zero means that the process ended by itself. The next check then reads an ordinary exit
    // code, 130 for SIGINT (2) or 143 for SIGTERM (15).
    EXPECT_EQ(run.process->killedBySignal(), 0) << "died of the signal instead of stopping";
    EXPECT_EQ(run.process->exitCode(), 128 + c.signal);
    EXPECT_EQ(run.process->err(), "");

    std::smatch match;
    const std::string out = run.process->out();
    // The \\1 makes the closing line name the same file as the opening one, and regex_match allows
    // no other output around the two.
    ASSERT_TRUE(std::regex_match(
        out, match,
        std::regex(smallMode + "Recording to (recording-\\d{8}-\\d{6}\\.oni)\nRecorded ([1-9]\\d*) frames to \\1\n")))
        << out;
    // The count the viewer reported is compared with the progress of the conversion below, so a
    // recording that plays fewer frames than it claims fails.
    const int frames = std::stoi(match[2].str());
    const fs::path clouds = folder.path() / "clouds";
    // The printed file name is relative to the viewer's working folder, so the folder is put in
    // front of it for this second process.
    auto saver =
        startViewerWithoutDisplay({}, {"--save-ply", clouds.string(), (folder.path() / match[1].str()).string()});
    ASSERT_TRUE(saver->waitForExit(120s)) << saver->err();
    EXPECT_EQ(saver->exitCode(), 0) << saver->out();
    EXPECT_EQ(saver->err(), progressLines(frames));
}

// Each file written is whole and under its name; the one being written when the signal came is
// finished first, and no temporary file is left.
TEST_P(StopSignal, EndsSavePlyBetweenTwoFiles)
{
    const SignalCase& c = GetParam();
    TemporaryFolder folder;
    // So many frames are asked for that the signal arrives long before the last one.
    auto saver = startViewerWithoutDisplay(smallScene, {"--save-ply", folder.path().string(), "--frames", "100000"});
    // Polls for at most 600 times 100 ms, about a minute, until three entries show that writing is
    // under way.
    for (int wait = 0; wait < 600 && entriesOf(folder.path()).size() < 3; ++wait) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_GE(entriesOf(folder.path()).size(), 3u) << saver->err();
    kill(saver->pid(), c.signal);
    ASSERT_TRUE(saver->waitForExit(30s)) << "still running after " << c.name;
    EXPECT_EQ(saver->killedBySignal(), 0);
    EXPECT_EQ(saver->exitCode(), 128 + c.signal);

    std::smatch match;
    const std::string out = saver->out();
    ASSERT_TRUE(
        std::regex_match(out, match,
                         std::regex(smallMode + "Stopped by " + c.name + " after writing (\\d+) of 100000 files to "
                                    + folder.path().string() + "\n")))
        << out;
    const int written = std::stoi(match[1].str());
    EXPECT_GE(written, 3);
    // Progress is counted against the 100000 asked for, not the files written: after 12 files only
    // frame 1 has been reported, as the next line is due at frame 5000.
    EXPECT_EQ(saver->err(), progressLines(written, 100000));
    // Compares the whole folder listing, so a missing number fails as well as an extra file.
    EXPECT_EQ(entriesOf(folder.path()), numberedFiles(written));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
