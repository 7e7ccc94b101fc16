// Measuring through the real window on the virtual camera's built-in scene, whose geometry is
// known: the test works out where a point of the scene appears from the window's own camera, as
// viz's `c` key prints it, clicks there and reads what the viewer says.
#include "ExportFiles.h"
#include "ExtrinsicsFile.h"
#include "NominalCamera.h"
#include "SyntheticScene.h"
#include "TestFiles.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace scene = virtualcam::scene;

// The window's camera as viz's `c` key prints it.
struct WindowCamera {
    cv::Vec3d focal;
    cv::Vec3d position;
    cv::Vec3d up;
    double viewAngle = 0.0;  // vertical, radians
    cv::Size size;

    // Where a point of the camera's world appears, from the window's top left, as xdotool counts.
    cv::Point windowPixelOf(const cv::Vec3d& cameraPoint) const
    {
        // The viewer draws the cloud mirrored in depth (its pose in SceneView).
        const cv::Vec3d world(cameraPoint[0], cameraPoint[1], -cameraPoint[2]);
        const cv::Vec3d ahead = cv::normalize(focal - position);
        const cv::Vec3d right = cv::normalize(ahead.cross(up));
        const cv::Vec3d upright = right.cross(ahead);
        const cv::Vec3d v = world - position;
        const double depth = v.dot(ahead);
        const double scale = std::tan(viewAngle / 2.0) * depth;
        const double x = v.dot(right) / (scale * size.width / size.height);
        const double y = v.dot(upright) / scale;
        return {static_cast<int>(std::lround((x + 1.0) / 2.0 * size.width)),
                static_cast<int>(std::lround(size.height - (y + 1.0) / 2.0 * size.height))};
    }
};

std::optional<WindowCamera> askWindowCamera(WindowedRun& run)
{
    const std::size_t before = run.process->out().size();
    sendKey(*run.window, "c");
    if (!run.process->waitForOut("winpos(", 10s)) {
        return std::nullopt;
    }
    const std::string out = run.process->out().substr(before);
    const std::string number = "([-0-9.e]+)";
    const std::regex line("focal\\(" + number + "," + number + "," + number + "\\) pos\\(" + number + "," + number + ","
                          + number + "\\) view\\(" + number + "," + number + "," + number + "\\) angle\\(" + number
                          + "\\) winsz\\(" + number + "," + number + "\\)");
    std::smatch m;
    if (!std::regex_search(out, m, line)) {
        return std::nullopt;
    }
    const auto at = [&](int i) { return std::stod(m[i].str()); };
    WindowCamera camera;
    camera.focal = {at(1), at(2), at(3)};
    camera.position = {at(4), at(5), at(6)};
    camera.up = {at(7), at(8), at(9)};
    camera.viewAngle = at(10);
    camera.size = cv::Size(static_cast<int>(at(11)), static_cast<int>(at(12)));
    return camera;
}

struct Picked {
    cv::Vec3d point;
    cv::Point pixel;
};

std::optional<Picked> parsePoint(const std::string& line)
{
    std::smatch m;
    if (!std::regex_search(line, m,
                           std::regex("X ([-0-9.]+) Y ([-0-9.]+) Z ([-0-9.]+) mm at pixel \\(([0-9]+), ([0-9]+)\\)"))) {
        return std::nullopt;
    }
    return Picked{{std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str())},
                  {std::stoi(m[4].str()), std::stoi(m[5].str())}};
}

// The number after `label` in a line, or NaN.
double figure(const std::string& line, const std::string& label)
{
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(label + " ([-0-9.]+)"))) {
        return std::nan("");
    }
    return std::stod(m[1].str());
}

// Where the built-in scene's depth model puts the pixel (u, v) of a 640 x 480 frame at depth z.
cv::Vec3d scenePoint(double u, double v, double z)
{
    return {(u / 640.0 - 0.5) * z * 2.0 * std::tan(nominalHfov / 2.0),
            (0.5 - v / 480.0) * z * 2.0 * std::tan(nominalVfov / 2.0), z};
}

// The back wall high on the right, away from the box and the sphere's swing.
const cv::Vec3d wallPoint = scenePoint(480, 100, scene::wallZ);
// 15 mm inside the top corners of the box's front face.
const cv::Vec3d boxLeft(scene::boxMinX + 15.0, scene::boxMaxY - 15.0, scene::boxMinZ);
const cv::Vec3d boxRight(scene::boxMaxX - 15.0, scene::boxMaxY - 15.0, scene::boxMinZ);

class MeasuringInTheWindow : public ::testing::Test {
protected:
    void start(const Environment& settings, const std::filesystem::path& folder = {})
    {
        run = startViewerWindow(settings, folder);
        ASSERT_WINDOW(run);
        ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
        const auto asked = askWindowCamera(run);
        ASSERT_TRUE(asked) << run.process->out();
        camera = *asked;
    }

    // The picked point's line after a click on where `target` appears.
    std::string clickOn(const cv::Vec3d& target)
    {
        const std::size_t from = run.process->out().size();
        const cv::Point at = camera.windowPixelOf(target);
        click(*run.window, at.x, at.y);
        return waitForLine(*run.process, from, "Point ");
    }

    std::string regionAt(const cv::Vec3d& target)
    {
        const std::size_t from = run.process->out().size();
        const cv::Point at = camera.windowPixelOf(target);
        runMoveOnly(at);
        sendKey(*run.window, "g");
        return waitForLine(*run.process, from, "Region ");
    }

    void runMoveOnly(cv::Point at)
    {
        ChildProcess move({"xdotool", "mousemove", "--window", std::to_string(*run.window), std::to_string(at.x),
                           std::to_string(at.y), "sleep", "0.3"},
                          {});
        move.waitForExit(10s);
    }

    // The comments of the cloud the x key saves in `folder`, the run's working folder with nothing
    // else in it; empty when none was saved.
    std::string savedCloudIn(const std::filesystem::path& folder)
    {
        const std::size_t from = run.process->out().size();
        sendKey(*run.window, "x");
        if (waitForLine(*run.process, from, "Saved ").empty()) {
            return {};
        }
        const std::vector<std::string> files = entriesOf(folder);
        return files.size() == 1 ? contentOf(folder / files.front()) : std::string();
    }

    void TearDown() override
    {
        if (run.window) {
            sendKey(*run.window, "q");
            run.process->waitForExit(30s);
        }
    }

    WindowedRun run;
    WindowCamera camera;
};

TEST_F(MeasuringInTheWindow, PicksTheWallsDepthMeasuresTheBoxFitsTheWallAndADragPicksNothing)
{
    ASSERT_NO_FATAL_FAILURE(start({{"VIRTUALCAM_FPS", "30"}}));

    // The wall: its depth at the pixel picked, where the depth model puts that pixel.
    const auto wall = parsePoint(clickOn(wallPoint));
    ASSERT_TRUE(wall) << run.process->out();
    EXPECT_EQ(wall->point[2], scene::wallZ);
    const cv::Vec3d modelled = scenePoint(wall->pixel.x, wall->pixel.y, scene::wallZ);
    EXPECT_NEAR(wall->point[0], modelled[0], 0.06);
    EXPECT_NEAR(wall->point[1], modelled[1], 0.06);
    // Within the three window pixels of the pick, which cover about two depth pixels each here.
    EXPECT_LE(cv::norm(wall->point - wallPoint), 60.0) << "picked far from the click";

    // The box: two points just inside its front face's top corners, 570 mm apart, measured
    // afresh after the clear key.
    const std::size_t fromBox = run.process->out().size();
    sendKey(*run.window, "z");
    EXPECT_EQ(waitForLine(*run.process, fromBox, "Measurements cleared"), "Measurements cleared");
    const auto left = parsePoint(clickOn(boxLeft));
    const auto right = parsePoint(clickOn(boxRight));
    ASSERT_TRUE(left && right) << run.process->out();
    EXPECT_EQ(left->point[2], scene::boxMinZ);
    EXPECT_EQ(right->point[2], scene::boxMinZ);
    const std::string distance = waitForLine(*run.process, fromBox, "Distance: ");
    EXPECT_NEAR(figure(distance, "Distance:"), cv::norm(boxRight - boxLeft), 25.0) << distance;
    EXPECT_NEAR(figure(distance, "Distance:"), cv::norm(right->point - left->point), 0.05) << distance;

    // A region of the wall: flat, square on, at the wall's distance, full.
    const std::string region = regionAt(wallPoint);
    EXPECT_NEAR(figure(region, "plane"), scene::wallZ, 0.05) << region;
    EXPECT_NEAR(figure(region, "RMS"), 0.0, 0.01) << region;
    EXPECT_NEAR(figure(region, "away,"), 0.0, 0.05) << region;
    EXPECT_EQ(figure(region, "fill"), 100.0) << region;

    // The camera's pace is the one it was set to; what was not shown was passed over.
    const std::size_t fromFigures = run.process->out().size();
    sendKey(*run.window, "i");
    const std::string figures = waitForLine(*run.process, fromFigures, "Frames: ");
    const double cameraFps = figure(figures, "camera");
    const double shownFps = figure(figures, "shown");
    EXPECT_NEAR(cameraFps, 30.0, 1.5) << figures;
    EXPECT_GT(shownFps, 0.0) << figures;
    EXPECT_LE(shownFps, cameraFps * 1.05) << figures;
    std::smatch share;
    ASSERT_TRUE(std::regex_search(figures, share, std::regex("\\(([0-9.]+) %\\)"))) << figures;
    EXPECT_NEAR(std::stod(share[1].str()) / 100.0, 1.0 - shownFps / cameraFps, 0.15) << figures;

    // A drag turns the view and picks nothing.
    const std::size_t fromDrag = run.process->out().size();
    const cv::Mat before = captureAfter(*run.window, 500ms);
    const cv::Point at = camera.windowPixelOf(wallPoint);
    drag(*run.window, at.x, at.y, at.x + 150, at.y + 40);
    EXPECT_GT(waitForChange(*run.window, before, 0.05, 10s), 0.05) << "the drag did not turn the view";
    EXPECT_EQ(run.process->out().find("Point ", fromDrag), std::string::npos) << run.process->out();
}

// Two cameras, the second 200 mm to the right of the first, placed there by the extrinsics file:
// a click names the camera whose point it picked, and the wall's region is fitted through the
// points of both, as flat and as far as the first camera alone sees it, saying how many are whose.
TEST_F(MeasuringInTheWindow, AcrossTwoCamerasNamesThePickedCameraAndFitsTheRegionThroughBoth)
{
    TemporaryFolder folder;
    const std::filesystem::path extrinsics = folder.path() / "rig.txt";
    ASSERT_EQ(writeExtrinsicsFile(extrinsics, {{"virtualcam://1", cv::Affine3d(cv::Matx33d::eye(), {0.2, 0, 0})}}), 0);
    run = startViewerWindow({{"VIRTUALCAM_DEVICES", "2"}, {"VIRTUALCAM_1_POSE", "200,0,0,0,0,0"}}, folder.path(), 30s,
                            {"--extrinsics", extrinsics.string(), "virtualcam://0", "virtualcam://1"});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    const auto asked = askWindowCamera(run);
    ASSERT_TRUE(asked) << run.process->out();
    camera = *asked;

    const std::string line = clickOn(wallPoint);
    const auto wall = parsePoint(line);
    ASSERT_TRUE(wall) << run.process->out();
    EXPECT_EQ(wall->point[2], scene::wallZ);
    EXPECT_TRUE(std::regex_search(line, std::regex(" of virtualcam://[01]$"))) << line;

    const std::string region = regionAt(wallPoint);
    EXPECT_NEAR(figure(region, "plane"), scene::wallZ, 0.05) << region;
    EXPECT_NEAR(figure(region, "RMS"), 0.0, 0.01) << region;
    EXPECT_EQ(figure(region, "fill"), 100.0) << region;
    std::smatch counts;
    ASSERT_TRUE(
        std::regex_search(region, counts, std::regex("points ([0-9]+) of virtualcam://0, ([0-9]+) of virtualcam://1$")))
        << region;
    // The first camera's region is an eighth of 640 x 480, all of it wall; the second sees about as much of it.
    EXPECT_EQ(std::stoi(counts[1].str()), 80 * 60) << region;
    EXPECT_NEAR(std::stoi(counts[2].str()), 80 * 60, 80 * 60 / 10) << region;
}

// The mean sample deviation of n values drawn with deviation 1 (c4 of n).
double meanSampleDeviation(int n)
{
    return std::sqrt(2.0 / (n - 1)) * std::exp(std::lgamma(n / 2.0) - std::lgamma((n - 1) / 2.0));
}

// With noise of a known sigma on every depth pixel, the region readout's spread from the plane
// (one frame's) and its temporal noise (each pixel's over the frames shown since n) both say that
// sigma. At least 20 frames: a slow machine shows few a second in the noise colouring.
TEST_F(MeasuringInTheWindow, NoiseOfAKnownSigmaIsWhatTheRegionAndTheNoiseColouringReport)
{
    const double sigma = 5.0;
    ASSERT_NO_FATAL_FAILURE(start({{"VIRTUALCAM_FPS", "30"}, {"VIRTUALCAM_DEPTH_NOISE", "5"}}));
    sendKey(*run.window, "n");
    std::string region;
    int frames = 0;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (frames < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2s);
        region = regionAt(wallPoint);
        const double over = figure(region, "mm over");
        frames = std::isnan(over) ? 0 : static_cast<int>(over);
    }
    ASSERT_GE(frames, 20) << run.process->out();
    // Depth is rounded to whole millimetres, which adds a variance of 1/12.
    const double expected = std::sqrt(sigma * sigma + 1.0 / 12.0);
    EXPECT_NEAR(figure(region, "RMS"), expected, 0.03 * expected) << region;
    EXPECT_NEAR(figure(region, "temporal noise"), meanSampleDeviation(frames) * expected, 0.03 * expected) << region;
    // The noise tilts the fitted plane by a few hundredths of a degree, which moves its distance
    // from the camera by up to a few millimetres for a region this far off the camera's axis.
    EXPECT_NEAR(figure(region, "plane"), scene::wallZ, 3.0) << region;
}

// A recording of the camera at 30 frames a second, played back: the camera's rate in the figures is
// the recorded one, however many frames the window shows.
TEST(FrameFiguresOfARecording, SayItsRecordedRate)
{
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}},
                                                 "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n");
    ASSERT_FALSE(recording.file.empty());
    WindowedRun run = startViewerWindow({}, {}, 30s, {recording.file.string()});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    // The file loops, and each loop starts the figures afresh: asked again until they are there.
    std::string figures;
    for (int attempt = 0; attempt < 10 && std::isnan(figure(figures, "camera")); ++attempt) {
        std::this_thread::sleep_for(700ms);
        const std::size_t from = run.process->out().size();
        sendKey(*run.window, "i");
        figures = waitForLine(*run.process, from, "Frames: ");
        sendKey(*run.window, "i");
    }
    EXPECT_NEAR(figure(figures, "camera"), 30.0, 1.5) << figures;
    // No frame counted twice, which would say some 60. On a loaded machine the file player hands on
    // the frames it held back after a stall in a burst, so over the figures' last 60 frames the
    // window may show them faster than the recording's rate for a while (40 fps was seen).
    EXPECT_LT(figure(figures, "shown"), 55.0) << figures;
    sendKey(*run.window, "q");
    EXPECT_TRUE(run.process->waitForExit(30s));
}

// Cyan pixels: the box's edges and labels, of no colour the scene has.
int boxPixels(const cv::Mat& capture)
{
    cv::Mat cyan;
    cv::inRange(capture, cv::Scalar(200, 200, 0), cv::Scalar(255, 255, 60), cyan);
    return cv::countNonZero(cyan);
}

// The box key on the built-in scene's box seen from above and aside, with depth noise: its sides
// as they are, drawn, held over the frames after with their spread (which a saved cloud keeps),
// and gone with the clear key. On the floor itself it says why there is no box.
TEST_F(MeasuringInTheWindow, TheBoxKeyMeasuresTheBoxHoldsItOverTheFramesAndClears)
{
    TemporaryFolder folder;
    const double place[6] = {-300, 1000, 0, -10, -30, 0};
    ASSERT_NO_FATAL_FAILURE(start({{"VIRTUALCAM_POSE", "-300,1000,0,-10,-30,0"},
                                   {"VIRTUALCAM_DEPTH_NOISE", "2"},
                                   {"VIRTUALCAM_SCENE_FRAME", "30"}},
                                  folder.path()));
    const virtualcam::ScenePose pose =
        virtualcam::scenePose(place[0], place[1], place[2], place[3], place[4], place[5]);
    const auto inCamera = [&](const cv::Vec3d& point) {
        return cv::Matx33d(pose.rotation).t() * (point - cv::Vec3d(pose.position));
    };
    const cv::Mat before = captureAfter(*run.window, 300ms);

    const std::size_t from = run.process->out().size();
    runMoveOnly(camera.windowPixelOf(inCamera({-600, -650, scene::boxMinZ})));
    sendKey(*run.window, "B");
    const std::string line = waitForLine(*run.process, from, "Box: ");
    std::smatch sides;
    ASSERT_TRUE(std::regex_search(line, sides, std::regex("Box: ([0-9.]+) x ([0-9.]+) x ([0-9.]+) mm")))
        << run.process->out();
    EXPECT_NEAR(std::stod(sides[1]), 600.0, 2.0) << line;
    EXPECT_NEAR(std::stod(sides[2]), 500.0, 2.0) << line;
    EXPECT_NEAR(std::stod(sides[3]), 700.0, 2.0) << line;
    EXPECT_GT(boxPixels(captureAfter(*run.window, 500ms)), boxPixels(before) + 200) << "no box drawn";

    // Held: after some frames a saved cloud's comments give the box with its spread over them.
    std::this_thread::sleep_for(1s);
    const std::string saved = savedCloudIn(folder.path());
    ASSERT_NE(saved, "") << run.process->out();
    std::smatch held;
    ASSERT_TRUE(std::regex_search(
        saved, held, std::regex("comment Box: [^\n]*, ± ([0-9.]+) x ([0-9.]+) x ([0-9.]+) mm over ([0-9]+) frames")))
        << saved.substr(0, 2000);
    EXPECT_GT(std::stoi(held[4]), 5);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_LT(std::stod(held[i]), 2.0) << held[0];
    }

    const std::size_t fromClear = run.process->out().size();
    sendKey(*run.window, "z");
    EXPECT_EQ(waitForLine(*run.process, fromClear, "Measurements cleared"), "Measurements cleared");
    EXPECT_LE(boxPixels(captureAfter(*run.window, 500ms)), boxPixels(before) + 20) << "the box is still drawn";

    // The floor stands out to the image's edge from what is below it: no box, and why.
    runMoveOnly(camera.windowPixelOf(inCamera({400, scene::floorY, 2000})));
    sendKey(*run.window, "B");
    EXPECT_EQ(waitForLine(*run.process, fromClear, "No box: "),
              "No box: the object reaches the image's edge, so it is not seen whole")
        << run.process->out();
}

// With a target's distance, the region of the wall (3 m away, square on) says its depth error
// against it, and holds the region over the frames after, with the error's spread over them.
TEST_F(MeasuringInTheWindow, TheRegionAgainstATargetDistanceSaysTheDepthErrorAndItsSpread)
{
    TemporaryFolder folder;
    run = startViewerWindow({{"VIRTUALCAM_DEPTH_NOISE", "2"}}, folder.path(), 30s, {"--target-distance", "2990"});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    const auto asked = askWindowCamera(run);
    ASSERT_TRUE(asked) << run.process->out();
    camera = *asked;

    const std::string region = regionAt(wallPoint);
    std::smatch error;
    ASSERT_TRUE(
        std::regex_search(region, error, std::regex("depth error [+]([0-9.]+) mm [(][+]([0-9.]+) % of 2990 mm[)]")))
        << region;
    EXPECT_NEAR(std::stod(error[1]), 10.0, 0.5) << region;
    EXPECT_NEAR(std::stod(error[2]), 0.33, 0.02) << region;

    std::this_thread::sleep_for(1s);
    const std::string saved = savedCloudIn(folder.path());
    ASSERT_NE(saved, "") << run.process->out();
    std::smatch held;
    ASSERT_TRUE(std::regex_search(
        saved, held,
        std::regex("comment Region [^\n]*depth error [+]([0-9.]+) mm [^\n]* ± ([0-9.]+) mm over ([0-9]+) frames")))
        << saved.substr(0, 2000);
    EXPECT_NEAR(std::stod(held[1]), 10.0, 0.5);
    EXPECT_LT(std::stod(held[2]), 0.5) << "the mean of thousands of noisy depths hardly moves";
    EXPECT_GT(std::stoi(held[3]), 5);
}

}  // namespace
