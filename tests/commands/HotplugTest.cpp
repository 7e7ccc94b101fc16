// A camera that is unplugged and plugged back in, or that stops sending for a while: what the
// window and the console say, and that the viewer carries on.
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace {

using namespace std::chrono_literals;

const std::string fullMode = "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n";
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";
const std::string goneLine = "Camera disconnected - waiting for it\n";
const std::string backLine = "Camera reconnected\n";

// Pixels of the status line's magenta in the lower left quarter of a capture, where the line sits
// above the overlay. (Where the axes marker's red and blue lines meet, at the middle, is magenta too.)
struct StatusPixels {
    long inPlace = 0;
};

StatusPixels statusPixels(const cv::Mat& capture)
{
    StatusPixels pixels;
    for (int row = capture.rows / 2; row < capture.rows; ++row) {
        for (int column = 0; column < capture.cols / 2; ++column) {
            const cv::Vec3b bgr = capture.at<cv::Vec3b>(row, column);
            if (bgr[0] > 240 && bgr[2] > 240 && bgr[1] < 20) {
                ++pixels.inPlace;
            }
        }
    }
    return pixels;
}

// The status text is drawn at once, but the capture may come before the window shows it.
StatusPixels waitForStatus(WindowId window, bool shown, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    StatusPixels pixels = statusPixels(captureAfter(window, 0ms));
    while ((pixels.inPlace > 50) != shown && std::chrono::steady_clock::now() < deadline) {
        pixels = statusPixels(captureAfter(window, 200ms));
    }
    return pixels;
}

// Once `lostLine` is printed the status line is on screen; once `recoveredLine` is, it has gone
// and new frames move the picture again.
void expectStatusUntilFramesReturn(WindowedRun& run, const std::string& lostLine, const std::string& recoveredLine)
{
    ASSERT_TRUE(run.process->waitForOut(lostLine, 30s)) << run.process->out();
    EXPECT_GT(waitForStatus(*run.window, true, 5s).inPlace, 50) << "no status line on screen";

    ASSERT_TRUE(run.process->waitForOut(recoveredLine, 20s)) << run.process->out();
    EXPECT_EQ(waitForStatus(*run.window, false, 5s).inPlace, 0) << "the status line stays";
    const cv::Mat back = captureAfter(*run.window, 0ms);
    EXPECT_GT(waitForChange(*run.window, back, 0.001, 10s), 0.001) << "no new frames after " << recoveredLine;
}

// Output of a run whose camera came and went any number of times after `start`.
::testing::AssertionResult isStartThenCycles(const std::string& out, const std::string& start)
{
    if (out.compare(0, start.size(), start) != 0) {
        return ::testing::AssertionFailure() << "output does not begin as expected:\n" << out;
    }
    const std::regex cycles("(" + goneLine + backLine + ")*(" + goneLine + ")?");
    if (!std::regex_match(out.substr(start.size()), cycles)) {
        return ::testing::AssertionFailure() << "unexpected lines after the start:\n" << out;
    }
    return ::testing::AssertionSuccess();
}

TEST(Unplug, SaysSoOnScreenAndGoesOnWhenTheCameraIsBack)
{
    // Unplugged after about three seconds of frames, back four seconds later.
    WindowedRun run =
        startViewerWindow({{"VIRTUALCAM_DISCONNECT_AFTER", "100"}, {"VIRTUALCAM_RECONNECT_AFTER", "4000"}});
    ASSERT_WINDOW(run);
    const cv::Mat first = waitForCloud(*run.window);
    ASSERT_FALSE(first.empty()) << "no cloud drawn";
    // Each status is printed before it is drawn: with nothing printed yet, none was drawn. (On a
    // busy machine the first cloud may come after the unplug.)
    if (run.process->out().find(goneLine) == std::string::npos
        && run.process->out().find("No frames from the camera") == std::string::npos) {
        EXPECT_EQ(statusPixels(first).inPlace, 0) << "a status before anything happened";
    }

    expectStatusUntilFramesReturn(run, goneLine, backLine);

    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_TRUE(isStartThenCycles(run.process->out(), fullMode + goneLine + backLine));
    EXPECT_EQ(run.process->err(), "");
}

TEST(Unplug, TenTimesInOneRunWithFlatMemory)
{
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_DEPTH_SIZE", "160x120"},
                                         {"VIRTUALCAM_DISCONNECT_AFTER", "15"},
                                         {"VIRTUALCAM_RECONNECT_AFTER", "300"}});
    ASSERT_WINDOW(run);
    const auto backs = [&] {
        const std::string out = run.process->out();
        size_t count = 0;
        for (size_t at = out.find(backLine); at != std::string::npos; at = out.find(backLine, at + 1)) {
            ++count;
        }
        return count;
    };
    const auto waitForBacks = [&](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (backs() < count && !run.process->hasExited() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        return backs() >= count;
    };
    // The first cycles settle the allocator and the library's own pools.
    ASSERT_TRUE(waitForBacks(2)) << run.process->out() << run.process->err();
    const long earlyKiB = run.process->residentKiB();
    ASSERT_TRUE(waitForBacks(12)) << run.process->out() << run.process->err();
    const long lateKiB = run.process->residentKiB();
    RecordProperty("resident_kib_early", std::to_string(earlyKiB));
    RecordProperty("resident_kib_late", std::to_string(lateKiB));
    ASSERT_GT(earlyKiB, 0);
    EXPECT_LE(lateKiB - earlyKiB, earlyKiB / 20)
        << "resident memory went from " << earlyKiB << " KiB to " << lateKiB << " KiB over ten cycles";

    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_TRUE(isStartThenCycles(run.process->out(), smallMode));
    EXPECT_EQ(run.process->err(), "");
}

class StopWhileGone : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopWhileGone, EndsTheRunCleanly)
{
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_DISCONNECT_AFTER", "10"}});
    ASSERT_WINDOW(run);
    ASSERT_TRUE(run.process->waitForOut(goneLine, 30s)) << run.process->out();
    GetParam().stop(*run.window);
    ASSERT_TRUE(run.process->waitForExit(10s)) << "still running while the camera is gone";
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->out(), smallMode + goneLine);
    EXPECT_EQ(run.process->err(), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, StopWhileGone, ::testing::ValuesIn(stopWays()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A camera that stops sending without being unplugged: the status says so, and goes when
// frames come again.
TEST(QuietCamera, ShowsItsStatusAndRecoversWhenFramesReturn)
{
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_STALL_AFTER", "60"}, {"VIRTUALCAM_STALL_FOR", "5000"}});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";

    const std::string quietLine = "No frames from the camera for 2 s\n";
    const std::string againLine = "Frames from the camera again\n";
    expectStatusUntilFramesReturn(run, quietLine, againLine);

    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->out(), fullMode + quietLine + againLine);
    EXPECT_EQ(run.process->err(), "");
}

}  // namespace
