// The mouse's events before viz's: what the filter keeps never reaches viz, which neither turns
// the view on it nor calls its callbacks; the rest goes on to viz as before.
#include "EventFilter.h"
#include "WindowWorkaround.h"
#include "XWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Seen {
    std::vector<cv::viz::MouseEvent> filtered;  // as the filter saw them
    int presses = 0;                            // that viz's callback saw
};

void onMouse(const cv::viz::MouseEvent& event, void* cookie)
{
    if (event.type == cv::viz::MouseEvent::MouseButtonPress) {
        ++static_cast<Seen*>(cookie)->presses;
    }
}

void spinFor(cv::viz::Viz3d& window, EventFilter& filter, std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        filter.follow();
        window.spinOnce(10, true);
    }
}

TEST(EventFilter, KeepsWhatItFiltersFromVizAndHandsOnTheRest)
{
    installWindowWorkaround();
    cv::viz::Viz3d window("Event Filter Test");
    window.setWindowSize(cv::Size(640, 480));
    window.showWidget("cube", cv::viz::WCube(cv::Point3d(-1, -1, -1), cv::Point3d(1, 1, 1), true));
    Seen seen;
    window.registerMouseCallback(&onMouse, &seen);
    // Everything that starts on the window's left half is the filter's.
    bool keeping = false;
    EventFilter filter(window, [&](const cv::viz::MouseEvent& event) {
        seen.filtered.push_back(event);
        if (event.type == cv::viz::MouseEvent::MouseButtonPress) {
            keeping = event.pointer.x < 320;
        }
        const bool kept = keeping;
        if (event.type == cv::viz::MouseEvent::MouseButtonRelease) {
            keeping = false;
        }
        return kept;
    });
    spinFor(window, filter, 300ms);
    const auto id = waitForWindow("Event Filter Test", 30s);
    ASSERT_TRUE(id) << "no window";
    spinFor(window, filter, 300ms);

    const cv::Affine3d before = window.getViewerPose();
    drag(*id, 100, 240, 200, 300);
    spinFor(window, filter, 500ms);
    EXPECT_EQ(seen.presses, 0) << "viz saw a press the filter kept";
    EXPECT_EQ(cv::norm(window.getViewerPose().matrix - before.matrix), 0.0) << "viz turned the view on a kept drag";
    ASSERT_FALSE(seen.filtered.empty()) << "the filter saw nothing";
    const auto press = std::find_if(seen.filtered.begin(), seen.filtered.end(), [](const cv::viz::MouseEvent& event) {
        return event.type == cv::viz::MouseEvent::MouseButtonPress;
    });
    ASSERT_NE(press, seen.filtered.end());
    // From the lower-left corner, as viz counts.
    EXPECT_EQ(press->pointer, cv::Point(100, 479 - 240));
    EXPECT_EQ(press->button, cv::viz::MouseEvent::LeftButton);

    drag(*id, 420, 240, 520, 300);
    spinFor(window, filter, 500ms);
    EXPECT_EQ(seen.presses, 1) << "viz did not see the press the filter let through";
    EXPECT_GT(cv::norm(window.getViewerPose().matrix - before.matrix), 0.0) << "the drag let through turned nothing";
    window.close();
}

}  // namespace
