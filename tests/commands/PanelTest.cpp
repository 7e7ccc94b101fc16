// The panel of controls through the real window on Xvfb: opened by its tab and its key and closed
// again, each control doing what its key does, and the depth range's slider dragged without
// turning the view. The panel's rows are where ImGui's default style puts them: a title bar, then
// a row of 23 pixels for each heading, slider and control that panelRows() lists.
#include "ControlPanel.h"
#include "ViewerRun.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

// The middle of the open panel's row `index`, a little into its control.
cv::Point rowAt(std::size_t index)
{
    return {40, 36 + 23 * static_cast<int>(index)};
}

std::size_t rowOf(const std::string& text)
{
    const std::vector<PanelRow> rows = panelRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].text == text) {
            return i;
        }
    }
    ADD_FAILURE() << "no row " << text;
    return 0;
}

// The share of the window's left part that is the panel's dark grey ground, which the window's
// background (as dark at its top, but blue) is not.
double darkLeft(const cv::Mat& picture)
{
    const cv::Rect left(0, 40, 280, picture.rows - 80);
    int grey = 0;
    for (int y = left.y; y < left.br().y; ++y) {
        for (int x = left.x; x < left.br().x; ++x) {
            const cv::Vec3b& bgr = picture.at<cv::Vec3b>(y, x);
            grey += bgr[0] <= 60 && bgr[2] <= 60 && bgr[0] <= bgr[2] + 8 ? 1 : 0;
        }
    }
    return static_cast<double>(grey) / left.area();
}

// What the window's camera is, as viz's key c prints it.
std::string windowCamera(WindowId window, ChildProcess& process)
{
    const std::size_t from = process.out().size();
    sendKey(window, "c");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string out;
    while (std::chrono::steady_clock::now() < deadline) {
        out = process.out().substr(from);
        if (out.find("winpos(") != std::string::npos) {
            return out.substr(out.find("focal"));
        }
        std::this_thread::sleep_for(100ms);
    }
    return "none";
}

class Panel : public testing::Test {
protected:
    void SetUp() override
    {
        run = startViewerWindow({{"VIRTUALCAM_FPS", "30"}, {"VIRTUALCAM_SCENE_FRAME", "30"}});
        ASSERT_WINDOW(run);
        ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    }

    void TearDown() override
    {
        if (run.window) {
            sendKey(*run.window, "q");
            run.process->waitForExit(30s);
        }
    }

    WindowedRun run;
};

TEST_F(Panel, OpensOnItsTabAndItsKeyAndCloses)
{
    const cv::Mat closed = captureAfter(*run.window, 500ms);
    EXPECT_LT(darkLeft(closed), 0.1) << "the panel starts open";
    // The tab at the left edge, two fifths of the way down; then the pointer away, where no
    // tooltip shows.
    const cv::Rect tab = panelTab(closed.size());
    click(*run.window, tab.x + tab.width / 2, tab.y + tab.height / 2);
    ChildProcess away({"xdotool", "mousemove", "--window", std::to_string(*run.window), "600", "60"}, {});
    away.waitForExit(10s);
    EXPECT_GT(darkLeft(captureAfter(*run.window, 1s)), 0.35) << "the tab did not open the panel";
    sendKey(*run.window, "N");
    const cv::Mat again = captureAfter(*run.window, 1s);
    EXPECT_LT(darkLeft(again), 0.1) << "the key did not close it";
    EXPECT_LT(changedShare(closed(cv::Rect(0, 0, 280, 400)), again(cv::Rect(0, 0, 280, 400))), 0.05);
    sendKey(*run.window, "N");
    EXPECT_GT(darkLeft(captureAfter(*run.window, 1s)), 0.35) << "the key did not open it";
}

// The rightmost pixel of the wall's blue on the picture's middle row.
int wallsRightEdge(const cv::Mat& picture)
{
    const int row = picture.rows / 2;
    for (int x = picture.cols - 1; x >= 0; --x) {
        const cv::Vec3b& bgr = picture.at<cv::Vec3b>(row, x);
        if (bgr[0] > 190 && bgr[1] < 100 && bgr[2] < 70) {
            return x;
        }
    }
    return -1;
}

// The point size slider, clicked at its right end, draws each point larger: the wall reaches
// further to the right, by half the points' new size.
TEST_F(Panel, ThePointSizeSliderDrawsLargerPoints)
{
    sendKey(*run.window, "N");
    const int before = wallsRightEdge(captureAfter(*run.window, 1s));
    ASSERT_GT(before, 300);
    const cv::Point at = rowAt(rowOf("Point size"));
    click(*run.window, 185, at.y);
    ChildProcess away({"xdotool", "mousemove", "--window", std::to_string(*run.window), "600", "60"}, {});
    away.waitForExit(10s);
    EXPECT_GE(wallsRightEdge(captureAfter(*run.window, 1s)), before + 2);
}

// --panel starts it open.
TEST(PanelOption, StartsThePanelOpen)
{
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_FPS", "30"}}, {}, 30s, {"--panel"});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    EXPECT_GT(darkLeft(captureAfter(*run.window, 1s)), 0.35) << "the panel is not open";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(30s));
    EXPECT_EQ(run.process->exitCode(), 0);
}

struct ControlCase {
    const char* name;
    const char* row;   // its label and key, as the panel shows it
    const char* said;  // what its key says on the console
};

// Each control, clicked, does what its key does. The window tall enough for the View section's
// controls to show without scrolling.
TEST_F(Panel, EachControlDoesWhatItsKeyDoes)
{
    resizeWindow(*run.window, 640, 900);
    sendKey(*run.window, "N");
    ASSERT_EQ(captureAfter(*run.window, 1s).rows, 900);
    const ControlCase cases[] = {
        {"mirror", "Mirror (y)", "Mirroring on"},
        {"registration", "Registration (A)", "Registration off: coloured by depth"},
        {"infrared", "Infrared (I)", "Infrared on"},
        {"projector", "Projector (D)", "Emitter off"},
        {"figures", "Frame figures (i)", "Frames: camera "},
    };
    for (const ControlCase& c : cases) {
        const std::size_t from = run.process->out().size();
        const cv::Point at = rowAt(rowOf(c.row));
        click(*run.window, at.x, at.y);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (run.process->out().find(c.said, from) == std::string::npos
               && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_NE(run.process->out().find(c.said, from), std::string::npos) << c.name << ": " << run.process->out();
    }
    // Its own control closes it.
    const cv::Point at = rowAt(rowOf("Controls (N)"));
    click(*run.window, at.x, at.y);
    EXPECT_LT(darkLeft(captureAfter(*run.window, 1s)), 0.1) << "the panel's own control did not close it";
}

// Dragging the near end of the depth range cuts the box (1.8 to 2.3 m away) from the cloud and
// leaves the view where it was: viz's camera is as it was.
TEST_F(Panel, TheDepthRangeSliderCutsTheCloudAndTurnsNothing)
{
    sendKey(*run.window, "N");
    const cv::Mat before = captureAfter(*run.window, 1s);
    const std::string cameraBefore = windowCamera(*run.window, *run.process);

    // Some 3 m of the drag's 0.01 m a pixel, out of the panel and on: the near end past the sphere's
    // front (2.15 m away) at least.
    const cv::Point at = rowAt(rowOf("Depth range"));
    // Slowly, a frame or more for each step even on a loaded machine: ImGui reads the pointer once a frame.
    const std::string id = std::to_string(*run.window);
    std::vector<std::string> steps{"xdotool", "mousemove", "--window",  id,  "20",    std::to_string(at.y),
                                   "sleep",   "0.3",       "mousedown", "1", "sleep", "0.3"};
    for (int x = 60; x <= 420; x += 40) {
        steps.insert(steps.end(),
                     {"mousemove", "--window", id, std::to_string(x), std::to_string(at.y), "sleep", "0.1"});
    }
    steps.insert(steps.end(), {"sleep", "0.3", "mouseup", "1"});
    ChildProcess slowDrag(steps, {});
    ASSERT_TRUE(slowDrag.waitForExit(20s));
    const cv::Mat after = captureAfter(*run.window, 1s);
    const cv::Rect cloud(300, 0, before.cols - 300, before.rows - 60);
    EXPECT_GT(changedShare(before(cloud), after(cloud)), 0.01) << "the range did not change what is shown";

    EXPECT_EQ(windowCamera(*run.window, *run.process), cameraBefore) << "the drag turned the view";
}

}  // namespace
