/*
 * Starts the probe program afresh for each test, sends its window a key, a close request or a
 * mouse drag, and checks how it reacts. SetUp fills run and returns only once the window exists
 * and the probe reports that it is spinning; the tests then act on run.window and finish in
 * expectCleanStop, which wants exit code 0 and an empty standard error.
 */
#include "ChildProcess.h"
#include "XDisplay.h"
#include "XRetry.h"
#include "XWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

class WindowWorkaround : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureDisplay(); }

    void SetUp() override
    {
        run = startWindowedRun(
            [] {
                return std::make_unique<ChildProcess>(std::vector<std::string>{WINDOW_PROBE},
                                                      std::vector<std::pair<std::string, std::string>>{});
            },
            "Window Probe", 30s);
        // A fatal failure here keeps the test body from running, so the tests can dereference
        // run.window unchecked.
        ASSERT_TRUE(run.window) << "no window; exit " << run.process->exitCode() << ", stderr: " << run.process->err();
        // The probe prints this on its 50th spin, so input arrives when the event loop is well
        // under way.
        ASSERT_TRUE(run.process->waitForOut("spinning", 30s)) << "stderr: " << run.process->err();
    }

    void expectCleanStop()
    {
        ASSERT_TRUE(run.process->waitForExit(20s)) << "the viewer did not stop; stderr: " << run.process->err();
        EXPECT_EQ(run.process->exitCode(), 0);
        EXPECT_EQ(run.process->out(), "spinning\n");
        EXPECT_EQ(run.process->err(), "");
    }

    WindowedRun run;
};

struct StopCase {
    const char* name;
    std::function<void(WindowId)> stop;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowWorkaroundStop : public WindowWorkaround, public ::testing::WithParamInterface<StopCase> {};

TEST_P(WindowWorkaroundStop, StopsTheViewerCleanly)
{
    GetParam().stop(*run.window);
    expectCleanStop();
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowWorkaroundStop,
                         ::testing::Values(StopCase{"q", [](WindowId w) { sendKey(w, "q"); }},
                                           StopCase{"e", [](WindowId w) { sendKey(w, "e"); }},
                                           StopCase{"closeButton", [](WindowId w) { sendDeleteWindow(w); }}),
                         [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

// countNonZero takes a single channel, so reshape(1) lays the channels side by side. A pixel
// therefore counts once for each channel that differs.
int changedPixels(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return cv::countNonZero(difference.reshape(1));
}

TEST_F(WindowWorkaround, MouseDragRotatesTheView)
{
    const cv::Mat before = captureWindow(*run.window);
    // The drag below uses fixed coordinates that fit this size: it starts at the centre, 320 by
    // 240.
    ASSERT_EQ(before.size(), cv::Size(640, 480));
    std::this_thread::sleep_for(300ms);
    // Without input the picture holds still, so a change below comes from the drag.
    ASSERT_EQ(changedPixels(before, captureWindow(*run.window)), 0);
    // A blank window would hold still as well, so the cloud has to be visible before the drag
    // means anything.
    ASSERT_GT(cv::countNonZero(before.reshape(1)), 1000) << "the cloud is not on screen";

    drag(*run.window, 320, 240, 420, 300);
    std::this_thread::sleep_for(300ms);
    const cv::Mat after = captureWindow(*run.window);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_GT(changedPixels(before, after), 1000);

    // The window still takes keys after the drag.
    sendKey(*run.window, "q");
    expectCleanStop();
}

}  // namespace
