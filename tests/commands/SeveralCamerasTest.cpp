// Several cameras in one scene through the viewer: two virtual cameras 1 m apart, each turned 15
// degrees towards the other, placed by an extrinsics file or found by the alignment key, one
// unplugged, and their recordings played back together.
#include "CloudAlignment.h"
#include "ExtrinsicsFile.h"
#include "NominalCamera.h"
#include "PlainRecording.h"
#include "ScenePly.h"
#include "SyntheticScene.h"
#include "TestFiles.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int pixels = 320 * 240;
constexpr double secondNoiseMm = 2.0;

// The sphere stands still: the two cameras start apart and their frame numbers differ, and a
// sphere seen at two places pulls the alignment along the wall and the floor.
const Environment twoCameras = {{"VIRTUALCAM_DEVICES", "2"},
                                {"VIRTUALCAM_SCENE_FRAME", "0"},
                                {"VIRTUALCAM_DEPTH_SIZE", "320x240"},
                                {"VIRTUALCAM_0_POSE", "-500,0,0,15,0,0"},
                                {"VIRTUALCAM_1_POSE", "500,0,0,-15,0,0"},
                                {"VIRTUALCAM_0_DEPTH_NOISE", "1"},
                                {"VIRTUALCAM_1_DEPTH_NOISE", "2"}};

// The second camera of those exported, and two cameras without noise in the scene as it moves.
const virtualcam::ScenePose secondPose = virtualcam::scenePose(500, 0, 0, -15, 0, 0);
const Environment twoCamerasExactly = {{"VIRTUALCAM_DEVICES", "2"}, {"VIRTUALCAM_1_POSE", "500,0,0,-15,0,0"}};

Environment with(Environment settings, const std::string& name, const std::string& value)
{
    settings.push_back({name, value});
    return settings;
}

// The scene as it moves, the sphere rolling.
Environment moving(Environment settings)
{
    settings.erase(std::remove_if(settings.begin(), settings.end(),
                                  [](const auto& setting) { return setting.first == "VIRTUALCAM_SCENE_FRAME"; }),
                   settings.end());
    return settings;
}

cv::Affine3d inMetres(const virtualcam::ScenePose& pose)
{
    return {cv::Matx33d(pose.rotation), cv::Vec3d(pose.position) / 1000.0};
}

// Where the second camera truly stands in the first one's coordinates.
cv::Affine3d truePose()
{
    return inMetres(virtualcam::scenePose(-500, 0, 0, 15, 0, 0)).inv()
           * inMetres(virtualcam::scenePose(500, 0, 0, -15, 0, 0));
}

std::filesystem::path extrinsicsWith(const std::filesystem::path& folder, const cv::Affine3d& second)
{
    const std::filesystem::path file = folder / "given.txt";
    EXPECT_EQ(writeExtrinsicsFile(file, {{"virtualcam://0", cv::Affine3d::Identity()}, {"virtualcam://1", second}}), 0);
    return file;
}

// 10 cm and 10 degrees from where it stands.
cv::Affine3d offBy(const cv::Affine3d& pose, double metres, double degrees)
{
    const cv::Vec3d axis = cv::normalize(cv::Vec3d(1, 2, 0));
    const cv::Vec3d shift = cv::normalize(cv::Vec3d(1, 1, -1)) * metres;
    return pose * cv::Affine3d(axis * degrees * CV_PI / 180.0, shift);
}

struct PlaneFit {
    double meanMm = 0.0;  // of the other points' distances to the plane
    double rmsMm = 0.0;
    int points = 0;
};

// The back wall's plane through the first camera's wall points, and how far the second's lie from it.
PlaneFit wallFit(const PlyCloud& cloud)
{
    const cv::Vec3b wall(virtualcam::scene::wallColor.r, virtualcam::scene::wallColor.g,
                         virtualcam::scene::wallColor.b);
    cv::Mat first(0, 3, CV_64F);
    std::vector<cv::Vec3d> second;
    for (std::size_t i = 0; i < cloud.points.size(); ++i) {
        if (cloud.colors[i] != wall) {
            continue;
        }
        const cv::Vec3d point(cloud.points[i]);
        if (i < static_cast<std::size_t>(pixels)) {
            first.push_back(cv::Mat(point).t());
        } else {
            second.push_back(point);
        }
    }
    cv::PCA pca(first, cv::noArray(), cv::PCA::DATA_AS_ROW);
    const cv::Vec3d centre(pca.mean);
    const cv::Vec3d normal(pca.eigenvectors.row(2));
    PlaneFit fit;
    double sum = 0.0;
    double squares = 0.0;
    for (const cv::Vec3d& point : second) {
        const double distance = (point - centre).dot(normal);
        sum += distance;
        squares += distance * distance;
    }
    fit.points = static_cast<int>(second.size());
    fit.meanMm = fit.points > 0 ? sum / fit.points : 0.0;
    fit.rmsMm = fit.points > 0 ? std::sqrt(squares / fit.points) : 0.0;
    return fit;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Saves the scene's cloud with x and reads it back.
PlyCloud savedCloud(WindowedRun& run, const std::filesystem::path& folder, const std::string& points)
{
    const std::string line = "Saved " + points + " points to ";
    const std::size_t before = countOf(run.process->out(), line);
    sendKey(*run.window, "x");
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (countOf(run.process->out(), line) == before && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GT(countOf(run.process->out(), line), before) << run.process->out();
    for (const std::string& name : entriesOf(folder)) {
        if (name.rfind("cloud-", 0) == 0) {
            const PlyCloud cloud = readPly(folder / name);
            std::filesystem::remove(folder / name);
            return cloud;
        }
    }
    return {};
}

void expectWallLinesUp(const PlyCloud& cloud)
{
    ASSERT_EQ(cloud.error, "");
    ASSERT_EQ(cloud.points.size(), 2u * pixels);
    const PlaneFit fit = wallFit(cloud);
    EXPECT_GT(fit.points, pixels / 4) << "the second camera sees little of the wall";
    EXPECT_LT(std::abs(fit.meanMm), 1.0) << "the second camera's wall stands off the first's";
    EXPECT_LT(fit.rmsMm, 1.5 * secondNoiseMm) << "the walls do not line up within the noise";
}

void quit(WindowedRun& run)
{
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(20s));
    EXPECT_EQ(run.process->exitCode(), 0) << run.process->out() << run.process->err();
}

// The files of one recording of every camera, found in `folder`, in the cameras' order.
std::vector<std::string> recordingsIn(const std::filesystem::path& folder)
{
    std::vector<std::string> recordings;
    for (const std::string& name : entriesOf(folder)) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".oni") {
            recordings.push_back((folder / name).string());
        }
    }
    std::sort(recordings.begin(), recordings.end());
    return recordings;
}

// How many of the depth frames exported to `folder` are no frame of the scene seen from `pose`.
int framesNotOfTheScene(const std::filesystem::path& folder, const virtualcam::ScenePose& pose, int& frames)
{
    std::vector<cv::Mat> scene;
    for (int index = 0; index < virtualcam::scene::spherePeriodFrames; ++index) {
        cv::Mat depth(480, 640, CV_16UC1);
        virtualcam::renderSceneDepth(640, 480, nominalHfov, nominalVfov, index, depth.ptr<std::uint16_t>(), pose);
        scene.push_back(depth);
    }
    int wrong = 0;
    frames = 0;
    for (const std::string& name : entriesOf(folder / "depth")) {
        const cv::Mat depth = cv::imread((folder / "depth" / name).string(), cv::IMREAD_UNCHANGED);
        ++frames;
        wrong += std::none_of(scene.begin(), scene.end(),
                              [&](const cv::Mat& seen) { return cv::countNonZero(seen != depth) == 0; });
    }
    return wrong;
}

// Each of the two cameras' recordings, exported with --export, holds more than `atLeast` frames,
// each of them a frame of the scene as its camera sees it, every pixel.
void expectFramesOfTheScene(const std::filesystem::path& folder, const std::vector<std::string>& recordings,
                            int atLeast)
{
    ASSERT_EQ(recordings.size(), 2u);
    const virtualcam::ScenePose poses[] = {virtualcam::ScenePose{}, secondPose};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::filesystem::path exported = folder / ("export-" + std::to_string(i));
        auto exporter = startViewerWithoutDisplay({}, {"--export", exported.string(), recordings[i]});
        ASSERT_TRUE(exporter->waitForExit(120s)) << exporter->err();
        ASSERT_EQ(exporter->exitCode(), 0) << exporter->out() << exporter->err();
        int frames = 0;
        EXPECT_EQ(framesNotOfTheScene(exported, poses[i], frames), 0) << recordings[i];
        EXPECT_GT(frames, atLeast) << recordings[i];
    }
}

// The two cameras, the second placed at `second` by an extrinsics file in `folder`.
WindowedRun startPlaced(const std::filesystem::path& folder, const cv::Affine3d& second)
{
    const auto file = extrinsicsWith(folder, second);
    return startViewerWindow(twoCameras, folder, 30s,
                             {"--extrinsics", file.string(), "virtualcam://0", "virtualcam://1"});
}

TEST(SeveralCameras, CloudsPlacedByTheExtrinsicsFileLineUp)
{
    TemporaryFolder folder;
    WindowedRun run = startPlaced(folder.path(), truePose());
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty());
    expectWallLinesUp(savedCloud(run, folder.path(), std::to_string(2 * pixels)));
    quit(run);
    // Each start-up line says which camera it is about.
    EXPECT_NE(run.process->out().find("[virtualcam://0] Depth VideoMode: 320 x 240"), std::string::npos);
    EXPECT_NE(run.process->out().find("[virtualcam://1] Depth VideoMode: 320 x 240"), std::string::npos);
}

// From 10 cm and 10 degrees off, the key finds where the second camera stands, and = writes it.
TEST(SeveralCameras, AlignmentFindsTheTruePoseAndWritesIt)
{
    TemporaryFolder folder;
    const auto file = extrinsicsWith(folder.path(), offBy(truePose(), 0.1, 10.0));
    WindowedRun run = startViewerWindow(twoCameras, folder.path(), 30s,
                                        {"--extrinsics", file.string(), "virtualcam://0", "virtualcam://1"});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty());
    sendKey(*run.window, "a");
    ASSERT_TRUE(run.process->waitForOut("Aligned virtualcam://1: ", 90s)) << run.process->out();
    sendKey(*run.window, "equal");
    ASSERT_TRUE(run.process->waitForOut("Wrote where the cameras stand to " + file.string(), 20s));
    expectWallLinesUp(savedCloud(run, folder.path(), std::to_string(2 * pixels)));
    quit(run);

    const ExtrinsicsRead read = readExtrinsicsFile(file);
    ASSERT_EQ(read.error, "");
    const auto found = poseOf(read.poses, {"virtualcam://1"});
    ASSERT_TRUE(found);
    const cv::Affine3d error = truePose().inv() * *found;
    EXPECT_LT(cv::norm(error.translation()), 0.005);
    EXPECT_LT(rotationDegrees(error), 0.5);
}

// From far off the alignment ends somewhere wrong: it is said, and the pose stays as given.
TEST(SeveralCameras, AlignmentFromFarOffIsNotTaken)
{
    TemporaryFolder folder;
    const cv::Affine3d farOff = offBy(truePose(), 1.0, 60.0);
    const auto file = extrinsicsWith(folder.path(), farOff);
    WindowedRun run = startViewerWindow(twoCameras, folder.path(), 30s,
                                        {"--extrinsics", file.string(), "virtualcam://0", "virtualcam://1"});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty());
    sendKey(*run.window, "a");
    ASSERT_TRUE(run.process->waitForOut("Not aligned virtualcam://1: it did not converge", 90s)) << run.process->out();
    sendKey(*run.window, "equal");
    ASSERT_TRUE(run.process->waitForOut("Wrote where the cameras stand", 20s));
    quit(run);
    EXPECT_EQ(run.process->out().find("Aligned virtualcam://1"), std::string::npos);
    const auto kept = poseOf(readExtrinsicsFile(file).poses, {"virtualcam://1"});
    ASSERT_TRUE(kept);
    EXPECT_LT(cv::norm(kept->matrix - farOff.matrix, cv::NORM_INF), 1e-9);
}

// The window's pixels in the frustum colour of the selected camera's markers (the scene has no such yellow).
cv::Mat selectedFrustumPixels(const cv::Mat& picture)
{
    cv::Mat yellow;
    cv::inRange(picture, cv::Scalar(0, 255, 255), cv::Scalar(0, 255, 255), yellow);
    return yellow;
}

// The first camera's markers stand out at first; Tab moves that to the second's.
TEST(SeveralCameras, TheSelectedCamerasMarkersStandOut)
{
    TemporaryFolder folder;
    WindowedRun run = startPlaced(folder.path(), truePose());
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty());
    const cv::Mat first = selectedFrustumPixels(captureAfter(*run.window, 1s));
    sendKey(*run.window, "Tab");
    const cv::Mat second = selectedFrustumPixels(captureAfter(*run.window, 2s));
    EXPECT_GT(cv::countNonZero(first), 20) << "the first camera's markers do not stand out";
    EXPECT_GT(cv::countNonZero(second), 20) << "the second camera's markers do not stand out";
    EXPECT_GT(cv::countNonZero(first & ~second), cv::countNonZero(first) / 2) << "the first's still stand out";
    quit(run);
}

// The view from the camera is the selected camera's: from the second, the scene looks as that
// camera alone shows it from where it stands.
TEST(SeveralCameras, TheViewFromTheCameraIsTheSelectedCamerasView)
{
    const Environment still = {{"VIRTUALCAM_SCENE_FRAME", "0"}, {"VIRTUALCAM_DEPTH_SIZE", "320x240"}};
    cv::Mat alone;
    {
        WindowedRun run =
            startViewerWindow(with(still, "VIRTUALCAM_0_POSE", "500,0,0,-15,0,0"), {}, 30s, {"--view", "camera"});
        ASSERT_WINDOW(run);
        ASSERT_FALSE(waitForCloud(*run.window).empty());
        alone = waitForStill(*run.window, 0.001, 10s);
        quit(run);
    }
    TemporaryFolder folder;
    const auto file = extrinsicsWith(folder.path(), inMetres(secondPose));
    WindowedRun run = startViewerWindow(
        with(with(still, "VIRTUALCAM_DEVICES", "2"), "VIRTUALCAM_1_POSE", "500,0,0,-15,0,0"), folder.path(), 30s,
        {"--view", "camera", "--extrinsics", file.string(), "virtualcam://0", "virtualcam://1"});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty());
    const cv::Mat fromFirst = waitForStill(*run.window, 0.001, 10s);
    sendKey(*run.window, "Tab");
    const cv::Mat fromSecond = captureAfter(*run.window, 2s);
    quit(run);
    // The box, where each view shows it.
    const auto boxAt = [](const cv::Mat& picture) {
        cv::Mat channels[3];
        cv::split(picture, channels);
        const cv::Mat red = (channels[2] > 120) & (channels[2] > channels[1] + 60) & (channels[2] > channels[0] + 30);
        const cv::Moments moments = cv::moments(red, true);
        return moments.m00 > 100 ? cv::Point2d(moments.m10 / moments.m00, moments.m01 / moments.m00)
                                 : cv::Point2d(-1e6, -1e6);
    };
    EXPECT_GT(cv::norm(boxAt(fromFirst) - boxAt(alone)), 20.0) << "the first camera's view is the second's";
    EXPECT_LT(cv::norm(boxAt(fromSecond) - boxAt(alone)), 10.0) << "the view did not go to the second camera";
}

// The second camera goes; the first goes on sending, and the scene shows it alone.
TEST(SeveralCameras, OneUnpluggedLeavesTheOtherRunning)
{
    TemporaryFolder folder;
    WindowedRun run = startViewerWindow(with(moving(twoCameras), "VIRTUALCAM_1_DISCONNECT_AFTER", "30"), folder.path(),
                                        30s, {"virtualcam://0", "virtualcam://1"});
    ASSERT_WINDOW(run);
    ASSERT_TRUE(run.process->waitForOut("[virtualcam://1] Camera disconnected - waiting for it\n", 30s))
        << run.process->out();
    const PlyCloud before = savedCloud(run, folder.path(), std::to_string(pixels));
    std::this_thread::sleep_for(1s);
    const PlyCloud after = savedCloud(run, folder.path(), std::to_string(pixels));
    ASSERT_EQ(before.points.size(), static_cast<std::size_t>(pixels));
    ASSERT_EQ(after.points.size(), static_cast<std::size_t>(pixels));
    // The sphere moved between the two: the first camera still sends.
    EXPECT_NE(before.colors, after.colors);
    quit(run);
    EXPECT_EQ(run.process->out().find("[virtualcam://0] Camera disconnected"), std::string::npos);
}

// v records each camera to a file named after it, with where they stood beside them; the two
// recordings played together stand where their cameras did.
TEST(SeveralCameras, RecordingsPerCameraPlayBackTogether)
{
    TemporaryFolder folder;
    const auto given = extrinsicsWith(folder.path(), truePose());
    {
        WindowedRun run = startViewerWindow(twoCameras, folder.path(), 30s,
                                            {"--extrinsics", given.string(), "virtualcam://0", "virtualcam://1"});
        ASSERT_WINDOW(run);
        ASSERT_FALSE(waitForCloud(*run.window).empty());
        sendKey(*run.window, "v");
        ASSERT_TRUE(run.process->waitForOut("Wrote where the cameras stand to ", 20s)) << run.process->out();
        std::this_thread::sleep_for(2s);
        sendKey(*run.window, "v");
        ASSERT_TRUE(run.process->waitForOut("[virtualcam://1] Recorded ", 20s)) << run.process->out();
        quit(run);
    }
    const std::vector<std::string> recordings = recordingsIn(folder.path());
    std::string extrinsics;
    for (const std::string& name : entriesOf(folder.path())) {
        if (name.find(".extrinsics.txt") != std::string::npos) {
            extrinsics = (folder.path() / name).string();
        }
    }
    ASSERT_EQ(recordings.size(), 2u);
    EXPECT_NE(recordings[0].find("-virtualcam-0.oni"), std::string::npos) << recordings[0];
    EXPECT_NE(recordings[1].find("-virtualcam-1.oni"), std::string::npos) << recordings[1];
    ASSERT_FALSE(extrinsics.empty());

    WindowedRun played =
        startViewerWindow({}, folder.path(), 30s, {"--extrinsics", extrinsics, recordings[0], recordings[1]});
    ASSERT_WINDOW(played);
    ASSERT_FALSE(waitForCloud(*played.window).empty());
    expectWallLinesUp(savedCloud(played, folder.path(), std::to_string(2 * pixels)));
    quit(played);
}

// Both cameras recorded at once: every frame of each file is a frame its camera sent, whole.
// (Two of OpenNI2 2.2's recorders at once corrupted about one frame in a hundred of 640 x 480:
// its depth compressor keeps a table in a static.)
TEST(SeveralCameras, RecordingsOfEveryCameraHoldEachFrameWhole)
{
    TemporaryFolder folder;
    {
        WindowedRun run =
            startViewerWindow(twoCamerasExactly, folder.path(), 30s, {"virtualcam://0", "virtualcam://1"});
        ASSERT_WINDOW(run);
        ASSERT_FALSE(waitForCloud(*run.window).empty());
        sendKey(*run.window, "v");
        ASSERT_TRUE(run.process->waitForOut("[virtualcam://1] Recording to ", 20s)) << run.process->out();
        std::this_thread::sleep_for(6s);
        sendKey(*run.window, "v");
        ASSERT_TRUE(run.process->waitForOut("[virtualcam://1] Recorded ", 20s)) << run.process->out();
        quit(run);
    }
    // One file per camera, the one they were recorded into gone.
    const std::vector<std::string> recordings = recordingsIn(folder.path());
    ASSERT_EQ(recordings.size(), 2u);
    expectFramesOfTheScene(folder.path(), recordings, 100);
}

// The viewer killed while recording both cameras leaves their one file, which --repair splits
// into a file per camera, each frame of each a frame its camera sent.
TEST(SeveralCameras, AKilledRecordingIsRepairedIntoAFilePerCamera)
{
    TemporaryFolder folder;
    {
        WindowedRun run =
            startViewerWindow(twoCamerasExactly, folder.path(), 30s, {"virtualcam://0", "virtualcam://1"});
        ASSERT_WINDOW(run);
        ASSERT_FALSE(waitForCloud(*run.window).empty());
        sendKey(*run.window, "v");
        ASSERT_TRUE(run.process->waitForOut("[virtualcam://1] Recording to ", 20s)) << run.process->out();
        std::this_thread::sleep_for(3s);
        ::kill(run.process->pid(), SIGKILL);
        ASSERT_TRUE(run.process->waitForExit(20s));
    }
    const std::vector<std::string> left = recordingsIn(folder.path());
    ASSERT_EQ(left.size(), 1u) << "the one file of both cameras";
    auto repair = startViewerWithoutDisplay({}, {"--repair", left[0]});
    ASSERT_TRUE(repair->waitForExit(60s));
    ASSERT_EQ(repair->exitCode(), 0) << repair->out() << repair->err();
    const std::string stem = left[0].substr(0, left[0].size() - 4);
    EXPECT_EQ(repair->out(),
              "Wrote each camera of " + left[0] + " to " + stem + "-repaired-1.oni, " + stem + "-repaired-2.oni\n");
    expectFramesOfTheScene(folder.path(), {stem + "-repaired-1.oni", stem + "-repaired-2.oni"}, 30);
}

// --save-ply of two cameras: each camera's clouds in a folder named after it, placed where the
// extrinsics file puts it (said in its comments), and frames.csv pairing the frames taken together.
TEST(SeveralCameras, SavedCloudsOfEachCameraArePlacedInFoldersOfTheirOwn)
{
    TemporaryFolder folder;
    const auto file = extrinsicsWith(folder.path(), truePose());
    const std::filesystem::path out = folder.path() / "out";
    auto saver = startViewerWithoutDisplay(twoCameras, {"--save-ply", out.string(), "--frames", "3", "--extrinsics",
                                                        file.string(), "virtualcam://0", "virtualcam://1"});
    ASSERT_TRUE(saver->waitForExit(60s));
    ASSERT_EQ(saver->exitCode(), 0) << saver->out() << saver->err();
    EXPECT_NE(saver->out().find("Listed 3 frames of 2 cameras taken together in " + (out / "frames.csv").string()),
              std::string::npos)
        << saver->out();
    for (const char* frame : {"frame-000001.ply", "frame-000003.ply"}) {
        PlyCloud both = readPly(out / "virtualcam-0" / frame);
        const PlyCloud second = readPly(out / "virtualcam-1" / frame);
        ASSERT_EQ(second.error, "");
        both.points.insert(both.points.end(), second.points.begin(), second.points.end());
        both.colors.insert(both.colors.end(), second.colors.begin(), second.colors.end());
        expectWallLinesUp(both);
        EXPECT_NE(second.header.find("comment coordinates: virtualcam://0's\ncomment extrinsics: " + file.string()),
                  std::string::npos)
            << second.header;
    }
    const std::vector<std::string> lines = readLines((out / "frames.csv").string());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "time_us,virtualcam-0,virtualcam-1");
    // Cameras are not in step: a frame of the second may be more than half a frame from the first's.
    int paired = 0;
    for (int row = 1; row <= 3; ++row) {
        const std::string first = ",virtualcam-0/frame-00000" + std::to_string(row) + ".ply,";
        const std::size_t at = lines[row].find(first);
        ASSERT_NE(at, std::string::npos) << lines[row];
        const std::string second = lines[row].substr(at + first.size());
        EXPECT_TRUE(second.empty() || second.rfind("virtualcam-1/frame-00000", 0) == 0) << lines[row];
        paired += !second.empty();
    }
    EXPECT_GT(paired, 0);
}

std::filesystem::path recordingNamed(const std::filesystem::path& folder, const std::string& name, int frames)
{
    return ::plainRecording(DCV_MAKE_TEST_RECORDINGS, DCV_OPENNI2_DIR, folder, name, frames);
}

// The files of a recording of two cameras, one shorter, exported together: each into the folder
// its camera's name in the file names gives, and frames.csv pairing them by their own time, the
// shorter's frames missing past its end.
TEST(SeveralCameras, RecordingsExportedTogetherAreListedByTime)
{
    TemporaryFolder folder;
    const auto longer = recordingNamed(folder.path(), "recording-20261218-101010-virtualcam-0.oni", 6);
    const auto shorter = recordingNamed(folder.path(), "recording-20261218-101010-virtualcam-1.oni", 3);
    const std::filesystem::path out = folder.path() / "out";
    auto exporter =
        startViewerWithoutDisplay({}, {"--export", out.string(), "--format", "ply", longer.string(), shorter.string()});
    ASSERT_TRUE(exporter->waitForExit(60s));
    ASSERT_EQ(exporter->exitCode(), 0) << exporter->out() << exporter->err();
    EXPECT_NE(exporter->out().find("[" + shorter.string() + "] Exported 3 frames as ply to "
                                   + (out / "virtualcam-1").string()),
              std::string::npos)
        << exporter->out();
    EXPECT_EQ(readLines((out / "virtualcam-0" / "frames.csv").string()).size(), 7u);
    const std::vector<std::string> expected{"time_us,virtualcam-0,virtualcam-1",
                                            "0,virtualcam-0/000000.ply,virtualcam-1/000000.ply",
                                            "33333,virtualcam-0/000001.ply,virtualcam-1/000001.ply",
                                            "66666,virtualcam-0/000002.ply,virtualcam-1/000002.ply",
                                            "100000,virtualcam-0/000003.ply,",
                                            "133333,virtualcam-0/000004.ply,",
                                            "166666,virtualcam-0/000005.ply,"};
    EXPECT_EQ(readLines((out / "frames.csv").string()), expected);
}

}  // namespace
