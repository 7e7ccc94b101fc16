// The viewer built with ThreadSanitizer (`make tsan-build`), run for a short while through every
// key that stops and starts its frame worker, on a camera and on a recording: nothing is reported.
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The sanitized viewer's and virtual camera's libraries, the suppressions, and `settings`.
Environment sanitized(Environment settings)
{
    settings.insert(settings.begin(), {"LD_LIBRARY_PATH", DCV_TSAN_OPENNI2_DIR});
    settings.emplace_back("TSAN_OPTIONS", std::string("halt_on_error=0:suppressions=") + DCV_TSAN_SUPPRESSIONS);
    return settings;
}

// It ends after q, with nothing reported.
void expectCleanExit(ChildProcess& viewer)
{
    ASSERT_TRUE(viewer.waitForExit(60s)) << "still running after q";
    EXPECT_EQ(viewer.exitCode(), 0) << "stderr:\n" << viewer.err();
    EXPECT_EQ(viewer.err(), "");
}

// The sanitized viewer is there to run.
void expectBuilt()
{
    const fs::path viewerPath = DCV_TSAN_VIEWER;
    ASSERT_TRUE(fs::exists(viewerPath)) << viewerPath << " is missing: build it with `make tsan-build`";
}

// Its window is up, with a cloud drawn.
void expectDrawing(const WindowedRun& run)
{
    ASSERT_TRUE(run.window) << "no window; exit " << run.process->exitCode() << ", stderr:\n" << run.process->err();
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
}

// Each key in turn, `pause` after each.
void pressEach(WindowId window, std::initializer_list<const char*> keys, std::chrono::milliseconds pause)
{
    for (const char* key : keys) {
        sendKey(window, key);
        std::this_thread::sleep_for(pause);
    }
}

// The sanitized viewer started in `folder` with `arguments`, its window found.
WindowedRun startInFolder(const fs::path& folder, const Environment& env,
                          const std::vector<std::string>& arguments = {})
{
    return startWindowedRun(
        [&] {
            std::vector<std::string> argv{"/bin/sh",       "-c",           "cd \"$1\" && shift && exec \"$@\"", "sh",
                                          folder.string(), DCV_TSAN_VIEWER};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            return std::make_unique<ChildProcess>(argv, env);
        },
        "Point Cloud", 120s);
}

TEST(ThreadSanitizedViewer, ReportsNothingThroughPauseRecordSaveAndStop)
{
    ASSERT_NO_FATAL_FAILURE(expectBuilt());
    TemporaryFolder folder;
    const Environment env = sanitized({
        {"VIRTUALCAM_DEPTH_SIZE", "160x120"},
    });
    const WindowedRun run = startInFolder(folder.path(), env);
    ChildProcess& viewer = *run.process;
    ASSERT_NO_FATAL_FAILURE(expectDrawing(run));
    // Infrared on (read on the worker beside colour), the panes, pause and resume, a recording.
    pressEach(*run.window, {"I", "G", "space", "space", "v"}, 1s);
    pressEach(*run.window, {"D", "G", "v", "x", "q"}, 1s);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit(viewer));
    EXPECT_NE(viewer.out().find("Recorded "), std::string::npos) << viewer.out();
    EXPECT_NE(viewer.out().find("Saved "), std::string::npos) << viewer.out();

    // The recording just made, moved in while playing and while paused: each move stops the
    // worker before the recording is read from elsewhere.
    fs::path recording;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        recording = entry.path().extension() == ".oni" ? entry.path() : recording;
    }
    ASSERT_FALSE(recording.empty());
    const WindowedRun played = startInFolder(folder.path(), env, {recording.string()});
    ChildProcess& player = *played.process;
    ASSERT_NO_FATAL_FAILURE(expectDrawing(played));
    pressEach(*played.window, {"End", "Home", "Next", "greater", "space", "comma", "period", "Prior", "space", "q"},
              500ms);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit(player));
}

// Two cameras, each read on a worker of its own, aligned on another thread, one unplugged and
// back, while pausing, recording and saving.
TEST(ThreadSanitizedViewer, ReportsNothingWithSeveralCameras)
{
    ASSERT_NO_FATAL_FAILURE(expectBuilt());
    TemporaryFolder folder;
    const Environment env = sanitized({
        {"VIRTUALCAM_DEVICES", "2"},
        {"VIRTUALCAM_DEPTH_SIZE", "160x120"},
        {"VIRTUALCAM_1_POSE", "300,0,0,-10,0,0"},
        {"VIRTUALCAM_1_DISCONNECT_AFTER", "600"},
        {"VIRTUALCAM_1_RECONNECT_AFTER", "1000"},
    });
    const WindowedRun run = startInFolder(folder.path(), env, {"--all"});
    ChildProcess& viewer = *run.process;
    ASSERT_NO_FATAL_FAILURE(expectDrawing(run));
    pressEach(*run.window, {"a", "i", "numbersign", "space", "space", "v", "x", "v", "X", "equal"}, 1s);
    EXPECT_TRUE(viewer.waitForOut("[virtualcam://1] Camera reconnected", 60s)) << viewer.out();
    sendKey(*run.window, "q");
    ASSERT_NO_FATAL_FAILURE(expectCleanExit(viewer));
    EXPECT_NE(viewer.out().find("[virtualcam://1] Recorded "), std::string::npos) << viewer.out();
    EXPECT_NE(viewer.out().find("Wrote where the cameras stand"), std::string::npos) << viewer.out();
}

// A scan on its worker thread, with OpenCV's parallel loops under it: started, saved while it
// runs, stopped, started again, and the viewer closed while it scans. Its voxels are 20 mm, as
// the sanitizer slows each of them twentyfold.
TEST(ThreadSanitizedViewer, ReportsNothingThroughAScan)
{
    ASSERT_NO_FATAL_FAILURE(expectBuilt());
    TemporaryFolder folder;
    const Environment env = sanitized({
        {"VIRTUALCAM_DEPTH_SIZE", "160x120"},
        {"VIRTUALCAM_POSE", "-700,300,200,0,-20,0"},
    });
    const WindowedRun run = startInFolder(folder.path(), env, {"--voxel", "20"});
    ChildProcess& viewer = *run.process;
    ASSERT_NO_FATAL_FAILURE(expectDrawing(run));
    pressEach(*run.window, {"5", "percent", "5", "5"}, 4s);
    EXPECT_TRUE(viewer.waitForOut("Saved the scan to ", 60s)) << viewer.out();
    sendKey(*run.window, "q");
    ASSERT_NO_FATAL_FAILURE(expectCleanExit(viewer));
}

// The scene served on the server's threads to Foxglove's client, while the window shows it and
// until the viewer is closed with the client still subscribed.
TEST(ThreadSanitizedViewer, ReportsNothingWhileServing)
{
    ASSERT_NO_FATAL_FAILURE(expectBuilt());
    TemporaryFolder folder;
    const Environment env = sanitized({
        {"VIRTUALCAM_DEPTH_SIZE", "160x120"},
    });
    const WindowedRun run = startInFolder(folder.path(), env, {"--serve", "0"});
    ChildProcess& viewer = *run.process;
    ASSERT_TRUE(run.window) << "no window; exit " << viewer.exitCode() << ", stderr:\n" << viewer.err();
    ASSERT_TRUE(viewer.waitForOut("WebSocket (Foxglove): ", 60s)) << viewer.out();
    const std::string out = viewer.out();
    const std::size_t at = out.find("ws://");
    const std::string url = out.substr(at, out.find('\n', at) - at);
    ChildProcess client(
        {"node", DCV_SERVER_CLIENT_DIR "/subscribe_all.js", url, folder.path().string(), "1000000", "6"}, {});
    std::this_thread::sleep_for(4s);
    sendKey(*run.window, "i");
    std::this_thread::sleep_for(1s);
    sendKey(*run.window, "q");
    ASSERT_NO_FATAL_FAILURE(expectCleanExit(viewer));
    client.waitForExit(30s);
}

// Two cameras converted at once, each on a thread of its own, their lines onto one console.
TEST(ThreadSanitizedViewer, ReportsNothingConvertingTwoCamerasAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(expectBuilt());
    const fs::path viewerPath = DCV_TSAN_VIEWER;
    TemporaryFolder folder;
    ChildProcess viewer({viewerPath.string(), "--export", (folder.path() / "out").string(), "--format", "ply",
                         "--frames", "10", "virtualcam://0", "virtualcam://1"},
                        sanitized({{"VIRTUALCAM_DEVICES", "2"}, {"VIRTUALCAM_DEPTH_SIZE", "160x120"}}));
    ASSERT_TRUE(viewer.waitForExit(120s)) << "still running";
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.out() << viewer.err();
    EXPECT_EQ(viewer.err().find("ThreadSanitizer"), std::string::npos) << viewer.err();
    EXPECT_NE(viewer.out().find("Listed 10 frames of 2 cameras taken together"), std::string::npos) << viewer.out();
}

}  // namespace
