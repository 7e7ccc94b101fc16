// The image panes as the session fills them: the layouts the key steps through, the depth image
// as the view settings colour and filter it, the second image, the value under the pointer, and
// a click on the depth image.
#include "SceneSession.h"
#include "SessionFakes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class Panes : public ::testing::Test {
protected:
    ScriptedSource source;
    RecordingView view;
    std::ostringstream console;
    std::optional<SceneSession> session;

    void start(ViewSettings settings = {})
    {
        SessionOptions options;
        options.settings = settings;
        session.emplace(source, view, console, options);
        turns(2);
    }
    void turns(int n) { turnsOf(*session, n); }
    void press(KeyAction action)
    {
        session->press(action);
        turns(1);
    }
    std::string readout() { return view.readouts[Readout::pointerValue]; }
};

TEST_F(Panes, TheKeyStepsThroughTheLayoutsAndRound)
{
    start();
    EXPECT_EQ(view.panes, PaneLayout::cloudOnly);
    EXPECT_TRUE(view.paneImages.depth.empty()) << "images made for no pane";
    const PaneLayout expected[] = {PaneLayout::cloudWithImages, PaneLayout::imagesOnly, PaneLayout::cloudOnly};
    for (const PaneLayout layout : expected) {
        press(KeyAction::nextLayout);
        EXPECT_EQ(view.panes, layout);
    }
}

// The depth image is the cloud's, as the range and the colour map leave it: depth beyond the range
// is black, like a pixel without any.
TEST_F(Panes, TheDepthImageShowsWhatTheViewSettingsLeave)
{
    start();
    press(KeyAction::nextLayout);
    ASSERT_EQ(view.paneImages.depth.size(), cv::Size(width, height));
    const int frame = source.depthRead;
    cv::Mat expected;
    colorFromDepth(cv::Mat(height, width, CV_16UC1, cv::Scalar(depthBase + frame)), 1.0, ColorMap::jet,
                   colorSpanOf(DepthRange{}), expected);
    EXPECT_EQ(cv::norm(view.paneImages.depth, expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(view.paneImages.second.size(), cv::Size(width, height)) << "no colour image";

    session.reset();
    ViewSettings near;
    near.range.farMetres = 0.5;
    start(near);
    press(KeyAction::nextLayout);
    EXPECT_EQ(cv::countNonZero(view.paneImages.depth.reshape(1)), 0) << "depth beyond the range is not black";
}

// The layout changes around the cloud on screen, also while the camera is gone and its frame
// could not be made again.
TEST_F(Panes, TheLayoutKeyKeepsTheFrameOnScreenWhileTheCameraIsGone)
{
    start();
    source.lost = true;
    turns(2);
    ASSERT_EQ(session->link(), SceneSession::Link::gone);
    const int depth = depthBase + source.depthRead;
    press(KeyAction::nextLayout);
    ASSERT_EQ(view.panes, PaneLayout::cloudWithImages);
    cv::Mat expected;
    colorFromDepth(cv::Mat(height, width, CV_16UC1, cv::Scalar(depth)), 1.0, ColorMap::jet, colorSpanOf(DepthRange{}),
                   expected);
    EXPECT_EQ(cv::norm(view.paneImages.depth, expected, cv::NORM_INF), 0.0) << "not the frame on screen";
}

TEST_F(Panes, SayWhatIsUnderThePointer)
{
    start();
    view.pointerOnPane = PanePixel{PaneKind::depth, {1, 2}};
    turns(1);
    EXPECT_EQ(readout(), "") << "a readout with the cloud alone";
    press(KeyAction::nextLayout);
    // The scripted converter keeps the pixel's place as X and Y.
    const int depth = depthBase + source.depthRead;
    EXPECT_EQ(readout(), cv::format("Pixel (1, 2): depth %d.0 mm, point X 1.0 Y 2.0 Z %d.0 mm", depth, depth));
    view.pointerOnPane = PanePixel{PaneKind::second, {3, 0}};
    turns(1);
    EXPECT_EQ(readout(), cv::format("Pixel (3, 0): RGB %d 0 0", source.colorRead));
    view.pointerOnPane.reset();
    turns(1);
    EXPECT_EQ(readout(), "");
}

TEST_F(Panes, SayTheInfraredValueUnderThePointer)
{
    source.color = false;
    source.infrared = true;
    start();
    press(KeyAction::nextLayout);
    view.pointerOnPane = PanePixel{PaneKind::second, {3, 2}};
    turns(1);
    EXPECT_EQ(readout(), cv::format("Pixel (3, 2): infrared %d", 100 * source.infraredRead + 23));
}

// A click on the depth image picks that pixel's point, as a click on the cloud does; one on the
// second image picks nothing.
TEST_F(Panes, AClickOnTheDepthImagePicksItsPixelsPoint)
{
    start();
    press(KeyAction::nextLayout);
    view.paneClick = PanePixel{PaneKind::second, {0, 0}};
    turns(1);
    EXPECT_EQ(session->measuring(), SceneSession::Measuring::nothing);
    // The click is taken before the turn's frame: on the one shown.
    const int depth = depthBase + source.depthRead;
    view.paneClick = PanePixel{PaneKind::depth, {2, 1}};
    turns(1);
    EXPECT_EQ(session->measuring(), SceneSession::Measuring::onePoint);
    EXPECT_NE(console.str().find(cv::format("Point 1: X 2.0 Y 1.0 Z %d.0 mm at pixel (2, 1)", depth)),
              std::string::npos)
        << console.str();
}

}  // namespace
