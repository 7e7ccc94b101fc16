#include "KeyTable.h"
#include "ViewerRun.h"

#include <opencv2/imgcodecs.hpp>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string recordedMode = "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n";
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";

Palette recordedPalette(const fs::path& sequence)
{
    Palette palette;
    for (const auto& entry : fs::directory_iterator(sequence)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, "-rgb.png") == 0) {
            palette.add(cv::imread(entry.path().string(), cv::IMREAD_COLOR));
        }
    }
    return palette;
}

void expectCleanStop(WindowedRun& run, const std::string& out)
{
    ASSERT_TRUE(run.process->waitForExit(10s)) << "the viewer did not stop; stderr: " << run.process->err();
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->out(), out);
    EXPECT_EQ(run.process->err(), "");
}

class ColorMode : public ::testing::TestWithParam<StopCase> {};

// The recorded frames' own colours on screen, and each way of stopping ends the run cleanly.
TEST_P(ColorMode, ShowsTheFrameColoursAndStopsCleanly)
{
    const fs::path sequence = recordedSequence("pcl-grabber");
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_SEQUENCE", sequence.string()}});
    ASSERT_WINDOW(run);

    const cv::Mat picture = waitForCloud(*run.window);
    const PictureStats frameColors = pictureStats(picture, recordedPalette(sequence));
    EXPECT_GT(frameColors.foreground, 0.05);
    EXPECT_GT(frameColors.inPalette, 0.9);
    // The depth map's colours would not pass for the frame's.
    EXPECT_LT(pictureStats(picture, jetPalette()).inPalette, 0.5);

    GetParam().stop(*run.window);
    expectCleanStop(run, recordedMode);
}

INSTANTIATE_TEST_SUITE_P(Ways, ColorMode, ::testing::ValuesIn(stopWays()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

StillSequence firstRecordedFrame()
{
    const fs::path source = recordedSequence("pcl-grabber");
    return StillSequence(cv::imread((source / "frame0-depth.png").string(), cv::IMREAD_UNCHANGED),
                         cv::imread((source / "frame0-rgb.png").string(), cv::IMREAD_COLOR));
}

// A sequence of one recorded frame, so that only the user's hand changes the picture.
class OneRecordedFrame : public ::testing::Test {
protected:
    const StillSequence still = firstRecordedFrame();
};

TEST_F(OneRecordedFrame, ADragTurnsTheView)
{
    WindowedRun run = startViewerWindow(still.with());
    ASSERT_WINDOW(run);
    const cv::Mat first = waitForCloud(*run.window);
    const cv::Mat unturned = captureAfter(*run.window, 500ms);
    ASSERT_LT(changedShare(first, unturned), 0.01) << "the picture changes by itself";

    drag(*run.window, 200, 200, 400, 260);
    EXPECT_GT(waitForChange(*run.window, unturned, 0.1, 10s), 0.1);

    sendKey(*run.window, "q");
    expectCleanStop(run, recordedMode);
}

// The viewer's own keys do nothing to the view itself: none is one that viz or VTK also acts on
// (viz's 'o' switches to a parallel projection, its 'p' draws points, 'w' wireframe, ...).
TEST_F(OneRecordedFrame, TheViewersOwnKeysLeaveTheViewAsItIs)
{
    WindowedRun run = startViewerWindow(still.with(), still.path());
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    const cv::Mat before = waitForStill(*run.window, 0.001, 10s);
    // Recording on and off, a saved cloud, pause, the step keys (which a live camera ignores), resume.
    for (const char* key : {"v", "v", "x", "space", "period", "comma", "space"}) {
        sendKey(*run.window, key);
        const cv::Mat after = waitForStill(*run.window, 0.001, 10s);
        EXPECT_LT(changedShare(before, after), 0.01) << "the key " << key << " changed the view";
    }
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->err(), "");
}

// V puts the eye where the camera is, with its field of view: the cloud then fills the window (the
// depth image's shape in it), the camera's markers go; V again gives back the very view there was.
// --view camera starts so.
TEST_F(OneRecordedFrame, TheViewFromTheCameraFillsTheWindowAndGoesBack)
{
    WindowedRun run = startViewerWindow(still.with(), still.path());
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    const cv::Mat turned = waitForStill(*run.window, 0.001, 10s);
    const double turnedShare = pictureStats(turned, Palette()).foreground;
    EXPECT_LT(turnedShare, 0.6) << "viz's own first view already fills the window";
    sendKey(*run.window, "V");
    const cv::Mat fromCamera = waitForStill(*run.window, 0.001, 10s);
    // The recorded frame has no depth in some places, which stay background.
    const double fromCameraShare = pictureStats(fromCamera, Palette()).foreground;
    EXPECT_GT(fromCameraShare, std::max(0.5, 2.0 * turnedShare))
        << "the cloud does not fill the window: " << fromCameraShare << " of it, and " << turnedShare
        << " as viz first showed it";
    sendKey(*run.window, "V");
    const cv::Mat back = waitForStill(*run.window, 0.001, 10s);
    EXPECT_LT(changedShare(turned, back), 0.01) << "not the view as it was";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);

    WindowedRun started = startViewerWindow(still.with(), still.path(), 30s, {"--view", "camera"});
    ASSERT_WINDOW(started);
    ASSERT_FALSE(waitForCloud(*started.window).empty()) << "no cloud drawn";
    const cv::Mat first = waitForStill(*started.window, 0.001, 10s);
    EXPECT_LT(changedShare(first, fromCamera), 0.01) << "--view camera is not the view the key gives";
    sendKey(*started.window, "q");
    ASSERT_TRUE(started.process->waitForExit(10s));
    EXPECT_EQ(started.process->exitCode(), 0);
    EXPECT_EQ(started.process->err(), "");
}

// h prints viz's own help, then the viewer's keys from its table, word for word.
TEST_F(OneRecordedFrame, HelpKeyListsTheViewersKeysAfterTheWindowsOwn)
{
    WindowedRun run = startViewerWindow(still.with());
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "h");
    const std::string ours = "The viewer's own keys:\n" + keyHelp();
    EXPECT_TRUE(run.process->waitForOut(ours, 10s)) << run.process->out();
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    const std::string out = run.process->out();
    const auto at = out.find(ours);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(out.substr(0, at).find("Help:"), std::string::npos) << "viz's own help comes first: " << out;
    EXPECT_EQ(out.substr(at + ours.size()), "") << "after the keys";
}

// h shows the keys in the window too, on a dark ground over the cloud, until h again.
TEST_F(OneRecordedFrame, HelpKeyShowsTheKeysInTheWindowUntilPressedAgain)
{
    WindowedRun run = startViewerWindow(still.with());
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    const cv::Mat before = waitForStill(*run.window, 0.001, 10s);
    sendKey(*run.window, "h");
    EXPECT_GT(waitForChange(*run.window, before, 0.2, 10s), 0.2) << "no legend over the window";
    const cv::Mat shown = waitForStill(*run.window, 0.001, 10s);
    cv::Mat dark;
    cv::inRange(shown(cv::Rect(0, 0, shown.cols / 2, shown.rows / 2)), cv::Scalar::all(0), cv::Scalar::all(70), dark);
    EXPECT_GT(cv::countNonZero(dark), dark.total() / 2) << "the legend's top left is not on its dark ground";
    sendKey(*run.window, "h");
    const cv::Mat after = waitForStill(*run.window, 0.001, 10s);
    EXPECT_LT(changedShare(before, after), 0.01) << "the legend is still there";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
}

// From the camera's view the built-in scene's wall is drawn whole: each point covers its depth
// pixel's footprint, so no line of background crosses it where the window's pixels outnumber the
// depth image's.
TEST(Overlay, TheViewFromTheCameraDrawsTheWallWhole)
{
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_FPS", "10"}}, {}, 30s, {"--view", "camera"});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    const cv::Mat picture = captureAfter(*run.window, 1s);
    // Above the box and the sphere, below the window's top edge, right of the panel's tab: the
    // wall alone, in its colour.
    const cv::Rect wall(120, 30, picture.cols - 130, picture.rows * 55 / 100);
    cv::Mat wallColored;
    cv::inRange(picture(wall), cv::Scalar(190, 30, 0), cv::Scalar(255, 100, 70), wallColored);
    EXPECT_EQ(cv::countNonZero(~wallColored), 0) << "background between the wall's points";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
}

// A notice wider than a narrow window wraps onto more lines, none of its text past the window's edge.
TEST(Overlay, WrapsANoticeWiderThanTheWindow)
{
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_FPS", "10"}});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    const cv::Size narrow(360, 420);
    resizeWindow(*run.window, narrow.width, narrow.height);
    ChildProcess move({"xdotool", "mousemove", "--window", std::to_string(*run.window), "180", "150", "sleep", "0.3"},
                      {});
    move.waitForExit(10s);
    const cv::Mat before = captureAfter(*run.window, 1s);
    ASSERT_EQ(before.size(), narrow);
    const std::size_t from = run.process->out().size();
    // On the wall, which stands out to the image's edge from the floor: a long line of why not.
    sendKey(*run.window, "B");
    ASSERT_TRUE(run.process->waitForOut("No box: ", 10s)) << run.process->out().substr(from);
    const cv::Mat after = captureAfter(*run.window, 1s);
    // The notice's black text: dark where it was not dark before.
    cv::Mat darkBefore;
    cv::Mat darkAfter;
    cv::inRange(before, cv::Scalar::all(0), cv::Scalar::all(40), darkBefore);
    cv::inRange(after, cv::Scalar::all(0), cv::Scalar::all(40), darkAfter);
    const cv::Rect text = cv::boundingRect(darkAfter & ~darkBefore);
    EXPECT_GE(text.height, 30) << "on one line: " << text;
    EXPECT_LT(text.br().x, narrow.width - 5) << "runs to the window's edge: " << text;
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
}

// The overlay's black text sits at (20, 20) from the lower-left corner of the window for a
// 640 × 480 frame. False colour, because JET holds no colour that dark.
TEST(Overlay, DrawsDarkTextNearTheLowerLeftCorner)
{
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_REGISTRATION", "unsupported"}});
    ASSERT_WINDOW(run);
    const cv::Mat picture = waitForCloud(*run.window);
    ASSERT_FALSE(picture.empty());

    auto darkPixels = [&](cv::Rect area) {
        area &= cv::Rect(0, 0, picture.cols, picture.rows);
        int count = 0;
        for (int row = area.y; row < area.y + area.height; ++row) {
            for (int column = area.x; column < area.x + area.width; ++column) {
                const cv::Vec3b pixel = picture.at<cv::Vec3b>(row, column);
                count += (pixel[0] < 60 && pixel[1] < 60 && pixel[2] < 60) ? 1 : 0;
            }
        }
        return count;
    };
    // Rows counted from the top: the text's baseline is 20 pixels above the bottom edge.
    const int bottom = picture.rows;
    EXPECT_GT(darkPixels(cv::Rect(20, bottom - 40, 200, 22)), 50);
    // The same band higher up holds no text.
    EXPECT_LT(darkPixels(cv::Rect(20, bottom - 100, 200, 22)), 10);

    sendKey(*run.window, "q");
    expectCleanStop(run, recordedMode + "ERROR: ImageRegistration mode is not supported\n\n");
}

// The viewer's "k" key exports the scene's 3D widgets to an OBJ file in the working folder,
// one group per widget (the two markers and the cloud); the cloud's points are listed on "p" lines.
struct SceneExport {
    int groups = -1;
    long points = 0;
};

SceneExport exportScene(const Environment& settings)
{
    TemporaryFolder workDir;
    WindowedRun run = startViewerWindow(settings, workDir.path());
    if (!run.window) {
        ADD_FAILURE() << "no window; stderr: " << run.process->err();
        return {};
    }
    EXPECT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    std::this_thread::sleep_for(1s);
    sendKey(*run.window, "k");
    EXPECT_TRUE(run.process->waitForOut("Scene successfully exported", 10s));
    sendKey(*run.window, "q");
    EXPECT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->err(), "");

    SceneExport scene;
    for (const auto& entry : fs::directory_iterator(workDir.path())) {
        if (entry.path().extension() == ".obj") {
            std::ifstream obj(entry.path());
            scene.groups = 0;
            for (std::string line; std::getline(obj, line);) {
                scene.groups += line.rfind("g ", 0) == 0 ? 1 : 0;
                if (line.rfind("p ", 0) == 0) {
                    std::istringstream indices(line.substr(2));
                    for (long index = 0; indices >> index;) {
                        ++scene.points;
                    }
                }
            }
        }
    }
    EXPECT_GE(scene.groups, 0) << "no OBJ file; stdout: " << run.process->out();
    return scene;
}

TEST(SceneExport, ManyFramesLeaveOneCloud)
{
    const int afterOne = exportScene({{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_FRAMES", "1"}}).groups;
    const int afterMany = exportScene({{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_FPS", "0"}}).groups;
    EXPECT_EQ(afterOne, 3);
    EXPECT_EQ(afterMany, 3);
}

// Pixels without depth are left out of the cloud rather than heaped up at the camera.
TEST_F(OneRecordedFrame, ExportHoldsOnePointPerPixelWithDepth)
{
    const cv::Mat depth = cv::imread((fs::path(still.path()) / "frame0-depth.png").string(), cv::IMREAD_ANYDEPTH);
    ASSERT_EQ(depth.type(), CV_16UC1);
    const long withDepth = cv::countNonZero(depth);
    ASSERT_LT(withDepth, static_cast<long>(depth.total())) << "the frame should hold pixels without depth";

    const SceneExport scene = exportScene(still.with());
    EXPECT_EQ(scene.groups, 3);
    EXPECT_EQ(scene.points, withDepth);
}

struct ColorSizeCase {
    const char* name;
    std::string colorSize;
};

void PrintTo(const ColorSizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ColorOfAnotherSize : public ::testing::TestWithParam<ColorSizeCase> {};

// The colour is fitted to the depth frame instead of the cloud refusing the pair.
TEST_P(ColorOfAnotherSize, IsFittedToTheDepthFrame)
{
    const fs::path sequence = recordedSequence("pcl-grabber");
    WindowedRun run = startViewerWindow(
        {{"VIRTUALCAM_SEQUENCE", sequence.string()}, {"VIRTUALCAM_COLOR_SIZE", GetParam().colorSize}});
    ASSERT_WINDOW(run);
    const PictureStats stats = pictureStats(waitForCloud(*run.window), recordedPalette(sequence));
    EXPECT_GT(stats.foreground, 0.05);
    EXPECT_GT(stats.inPalette, 0.9);

    sendKey(*run.window, "q");
    expectCleanStop(run, recordedMode);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ColorOfAnotherSize,
                         ::testing::Values(ColorSizeCase{"larger", "1280x960"}, ColorSizeCase{"smaller", "320x240"},
                                           ColorSizeCase{"otherShape", "200x300"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// After the last frame the window still answers: it turns under a drag and q stops it.
TEST(StalledCamera, KeepsTheWindowAnswering)
{
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_FRAMES", "20"}});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    const cv::Mat stalled = captureAfter(*run.window, 1s);
    const cv::Mat stillStalled = captureAfter(*run.window, 500ms);
    ASSERT_LT(changedShare(stalled, stillStalled), 0.01) << "frames still coming";

    drag(*run.window, 200, 200, 400, 260);
    EXPECT_GT(waitForChange(*run.window, stillStalled, 0.05, 10s), 0.05);
    // Two seconds without a frame, and the console says so once.
    const std::string quietLine = "No frames from the camera for 2 s\n";
    EXPECT_TRUE(run.process->waitForOut(quietLine, 10s)) << run.process->out();

    // How soon it stops is for the benchmarks; a viewer that does not stop at all fails here.
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(30s)) << "still running after q; stdout: " << run.process->out();
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->out(), smallMode + quietLine);
    EXPECT_EQ(run.process->err(), "");
}

TEST(Cycles, ThirtyStartsAndStopsInARow)
{
    for (int cycle = 0; cycle < 30; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        WindowedRun run = startViewerWindow({{"VIRTUALCAM_DEPTH_SIZE", "160x120"}});
        ASSERT_WINDOW(run);
        sendKey(*run.window, "q");
        expectCleanStop(run, smallMode);
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
