// Recordings in folders and under names of any script, and of long paths, which OpenNI2 2.2's own
// open cannot take: every way in plays them, and says their paths as they were given.
#include "PlainRecording.h"
#include "TestFiles.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct PathCase {
    const char* name;
    std::string folder;
    std::string file;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class ForeignPath : public ::testing::TestWithParam<PathCase> {};

// Each of its frames written, each file naming the recording as it was given.
TEST_P(ForeignPath, RecordingIsSavedAndExportedWhole)
{
    TemporaryFolder folder;
    const fs::path made = folder.path() / GetParam().folder;
    fs::create_directories(made);
    const fs::path file = plainRecording(DCV_MAKE_TEST_RECORDINGS, DCV_OPENNI2_DIR, made, GetParam().file, 5);
    ASSERT_TRUE(fs::exists(file));
    const fs::path clouds = folder.path() / "clouds";
    auto saver = startViewerWithoutDisplay({}, {"--save-ply", clouds.string(), file.string()});
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running";
    EXPECT_EQ(saver->killedBySignal(), 0);
    ASSERT_EQ(saver->exitCode(), 0) << saver->out() << saver->err();
    ASSERT_EQ(entriesOf(clouds).size(), 5u);
    const std::vector<std::string> lines = readLines((clouds / "frame-000001.ply").string());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "comment recording: " + file.string()), lines.end());

    auto exporter = startViewerWithoutDisplay({}, {"--export", (folder.path() / "export").string(), file.string()});
    ASSERT_TRUE(exporter->waitForExit(60s)) << "still running";
    EXPECT_EQ(exporter->exitCode(), 0) << exporter->out() << exporter->err();
    EXPECT_NE(exporter->out().find("Exported 5 frames"), std::string::npos) << exporter->out();
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ForeignPath,
    ::testing::Values(PathCase{"latin", "Küche", "réc-ü.oni"}, PathCase{"cyrillic", "Привет", "запись.oni"},
                      PathCase{"cjk", "写真", "录制.oni"}, PathCase{"emoji", "🎥", "🎬.oni"},
                      PathCase{"longPath", std::string(120, 'a') + "/" + std::string(120, 'b'), "long.oni"}),
    [](const auto& param) { return std::string(param.param.name); });

// Two such recordings of different lengths converted at once: each gives its own frames (the
// library knows a device by its name, so no two may go by one).
TEST(ForeignPaths, TwoRecordingsAtOnceEachGiveTheirOwnFrames)
{
    TemporaryFolder folder;
    const fs::path made = folder.path() / "Küche";
    fs::create_directories(made);
    const fs::path four = plainRecording(DCV_MAKE_TEST_RECORDINGS, DCV_OPENNI2_DIR, made, "vier.oni", 4);
    const fs::path ten = plainRecording(DCV_MAKE_TEST_RECORDINGS, DCV_OPENNI2_DIR, made, "zehn-ü.oni", 10);
    const fs::path out = folder.path() / "out";
    auto saver = startViewerWithoutDisplay({}, {"--save-ply", out.string(), four.string(), ten.string()});
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running";
    ASSERT_EQ(saver->exitCode(), 0) << saver->out() << saver->err();
    EXPECT_EQ(entriesOf(out / "vier").size(), 4u);
    EXPECT_EQ(entriesOf(out / "zehn-ü").size(), 10u);
}

// A recording that ends early plays through a mended copy in the temporary folder, whose name
// may be of any script too; nothing of the copy is left there.
TEST(ForeignPaths, ACutRecordingPlaysThroughACopyInAForeignTemporaryFolder)
{
    TemporaryFolder folder;
    const fs::path temporary = folder.path() / "Временные";
    fs::create_directories(temporary);
    const fs::path whole = plainRecording(DCV_MAKE_TEST_RECORDINGS, DCV_OPENNI2_DIR, folder.path(), "whole.oni", 6);
    const fs::path cut = folder.path() / "cut.oni";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(cut) / 2);
    auto saver = startViewerWithoutDisplay({{"TMPDIR", temporary.string()}},
                                           {"--save-ply", (folder.path() / "clouds").string(), cut.string()});
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running";
    EXPECT_EQ(saver->killedBySignal(), 0);
    EXPECT_EQ(saver->exitCode(), 0) << saver->out() << saver->err();
    EXPECT_NE(saver->out().find(cut.string() + " ends early"), std::string::npos) << saver->out();
    EXPECT_TRUE(entriesOf(temporary).empty()) << "the copy was left behind";
}

// The record key records into a folder of such a name, and the window plays the recording
// from there and moves in it.
TEST(ForeignPaths, TheWindowRecordsAndPlaysUnderSuchNames)
{
    TemporaryFolder folder;
    const fs::path made = folder.path() / "Küche 写真";
    fs::create_directories(made);
    const KeyRecording recorded = recordWithKey(made, {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}},
                                                "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n");
    ASSERT_FALSE(recorded.file.empty());
    const fs::path file = made / "запись.oni";
    fs::rename(made / recorded.file, file);
    WindowedRun run = startViewerWindow({}, made, 30s, {file.string()});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "End");
    std::this_thread::sleep_for(500ms);
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(20s));
    EXPECT_EQ(run.process->exitCode(), 0) << run.process->out() << run.process->err();
}

}  // namespace
