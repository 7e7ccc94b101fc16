// Recordings that stay well formed but say other things (another mode, pixel format, codec, frame
// count, field of view, stream type, timestamps), made from a real recording of OpenNI2's recorder,
// played through the real file player: by --save-ply, --info and the window, none may crash or
// hang, and each ends as its commands end.
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The variants beside each other in a folder of the test's own.
std::vector<fs::path> makeVariants(const TemporaryFolder& folder)
{
    ChildProcess maker(
        {DCV_MAKE_TEST_RECORDINGS, "variants", folder.path().string()},
        {{"LD_LIBRARY_PATH", DCV_OPENNI2_DIR}, {"VIRTUALCAM_DEPTH_SIZE", "32x24"}, {"VIRTUALCAM_FRAMES", "4"}});
    EXPECT_TRUE(maker.waitForExit(60s));
    EXPECT_EQ(maker.exitCode(), 0) << maker.err();
    std::vector<fs::path> files;
    for (const std::string& name : entriesOf(folder.path())) {
        files.push_back(folder.path() / name);
    }
    EXPECT_GE(files.size(), 20u);
    return files;
}

TEST(MutatedRecordings, EndSavePlyAndInfoWithoutACrashOrAHang)
{
    TemporaryFolder folder;
    TemporaryFolder out;
    for (const fs::path& file : makeVariants(folder)) {
        SCOPED_TRACE(file.filename().string());
        const fs::path clouds = out.path() / file.stem();
        auto saver = startViewerWithoutDisplay({}, {"--save-ply", clouds.string(), file.string()});
        ASSERT_TRUE(saver->waitForExit(60s)) << "still running";
        EXPECT_EQ(saver->killedBySignal(), 0);
        EXPECT_TRUE(saver->exitCode() == 0 || saver->exitCode() == 1) << saver->exitCode();
        // What went wrong is said, in a line of its own.
        if (saver->exitCode() != 0) {
            EXPECT_NE(saver->out().find("ERROR: "), std::string::npos) << saver->out();
        }
        auto info = startViewerWithoutDisplay({}, {"--info", file.string()});
        ASSERT_TRUE(info->waitForExit(30s)) << "still running";
        EXPECT_EQ(info->exitCode(), 0) << info->out();
    }
}

TEST(MutatedRecordings, EndTheWindowWithoutACrashOrAHangAlsoWhenMovedIn)
{
    TemporaryFolder folder;
    for (const fs::path& file : makeVariants(folder)) {
        SCOPED_TRACE(file.filename().string());
        WindowedRun run = startViewerWindow({}, folder.path(), 30s, {file.string()});
        if (!run.window) {
            // A recording the viewer cannot start says why and exits.
            ASSERT_TRUE(run.process->waitForExit(10s)) << "neither a window nor an exit";
            EXPECT_EQ(run.process->killedBySignal(), 0);
            EXPECT_EQ(run.process->exitCode(), 1) << run.process->out();
            continue;
        }
        std::this_thread::sleep_for(1s);
        // Moved in, the frames are read from the file by the viewer itself.
        for (const char* key : {"End", "space", "comma", "Home", "period", "space"}) {
            sendKey(*run.window, key);
        }
        std::this_thread::sleep_for(500ms);
        EXPECT_FALSE(run.process->hasExited()) << "gone: " << run.process->out() << run.process->err();
        sendKey(*run.window, "q");
        ASSERT_TRUE(run.process->waitForExit(20s)) << "q did not end it";
        EXPECT_EQ(run.process->exitCode(), 0) << run.process->out() << run.process->err();
    }
}

// A recording the file player cannot play says what is wrong with it, the same in the window, in
// --save-ply and in --export, and prints no value that was never read from it.
TEST(MutatedRecordings, ThatCannotPlaySayWhyInEveryWayIn)
{
    TemporaryFolder folder;
    const std::vector<fs::path> files = makeVariants(folder);
    struct Case {
        const char* variant;
        std::string said;  // "{file}" for the file's path
    };
    for (const Case& c :
         {Case{"variant-mode-record-missing.oni",
               "ERROR: Invalid depth video mode: the recording holds no usable one for its depth stream\n\n"},
          Case{"variant-mode-huge.oni",
               "ERROR: Invalid depth video mode: the recording holds no usable one for its depth stream\n\n"},
          Case{"variant-codec-jpeg.oni", "ERROR: Cannot play {file}: the file player gave no reason\n\n"}}) {
        const fs::path file = folder.path() / c.variant;
        ASSERT_NE(std::find(files.begin(), files.end(), file), files.end()) << c.variant;
        const std::string said = std::regex_replace(c.said, std::regex("\\{file\\}"), file.string());
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{file.string()},
              std::vector<std::string>{"--save-ply", (folder.path() / "clouds").string(), file.string()},
              std::vector<std::string>{"--export", (folder.path() / "export").string(), file.string()}}) {
            SCOPED_TRACE(std::string(c.variant) + " " + arguments.front());
            auto viewer = startViewer({}, {}, arguments);
            ASSERT_TRUE(viewer->waitForExit(30s)) << "still running";
            EXPECT_EQ(viewer->exitCode(), 1);
            EXPECT_EQ(viewer->out(), said);
        }
    }
}

}  // namespace
