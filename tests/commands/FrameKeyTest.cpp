// The frame key: the frame on screen as an export's files, beside the cloud key's file.
#include "ExportFiles.h"
#include "NominalCamera.h"
#include "ScenePly.h"
#include "SyntheticScene.h"
#include "ViewerRun.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs a real viewer window on the small synthetic scene, pauses it, has it save the frame on
// screen and checks the saved files against the same scene rendered by the test itself. Each step
// feeds the next: the console line gives the base name the files share, the cloud's header gives
// the frame index, and that index picks the scene frame that depth and colour are compared with.
// The index must therefore be read from the cloud before either image is judged.
const Environment smallScene = {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}};
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";

// Takes the index from the header's comment line; -1 stands for a header that has none.
int frameIndexOf(const std::string& plyHeader)
{
    std::smatch match;
    return std::regex_search(plyHeader, match, std::regex("comment frame_index: (\\d+)\n")) ? std::stoi(match[1].str())
                                                                                            : -1;
}

// Paused, the files hold the picture on screen: its depth in millimetres, its colour, the
// intrinsics of its depth image and its cloud, each the scene's frame the cloud file names.
TEST(FrameKey, SavesTheFrameOnScreenAsImagesIntrinsicsAndCloud)
{
    TemporaryFolder folder;
    WindowedRun run = startViewerWindow(smallScene, folder.path());
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "space");
    // The viewer acts on the key a little later, so the picture must have stopped changing before
    // the save is asked for.
    waitForStill(*run.window, 0.0005, 10s);
    sendKey(*run.window, "X");
    ASSERT_TRUE(run.process->waitForOut("Saved the frame", 20s)) << run.process->out();
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);

    std::smatch match;
    const std::string out = run.process->out();
    // The whole output must match, so an extra line fails too. The back references \1 hold all
    // four names to one time stamp.
    ASSERT_TRUE(std::regex_match(out, match,
                                 std::regex(smallMode
                                            + "Saved the frame to (frame-\\d{8}-\\d{6}-\\d{3})-depth\\.png, "
                                              "\\1-color\\.jpg, \\1-intrinsic\\.json, \\1\\.ply\n")))
        << out;
    const std::string base = match[1].str();
    EXPECT_EQ(filesUnder(folder.path()), (std::set<std::string>{base + "-depth.png", base + "-color.jpg",
                                                                base + "-intrinsic.json", base + ".ply"}));

    const PlyCloud cloud = readPly(folder.path() / (base + ".ply"));
    ASSERT_EQ(cloud.error, "");
    EXPECT_EQ(matchScene(cloud, 160, 120, SceneColors::camera).faults, 0);
    // Reduces the index to a scene frame from 0 to 119: index 250 is compared with frame 10. The
    // remainder keeps its sign in C++, so -1 stays -1 and a header without an index still fails
    // the next check.
    const int frame = frameIndexOf(cloud.header) % 120;
    ASSERT_GE(frame, 0) << cloud.header;

    cv::Mat sceneDepth(120, 160, CV_16UC1);
    virtualcam::renderSceneDepth(160, 120, nominalHfov, nominalVfov, frame, sceneDepth.ptr<std::uint16_t>());
    // IMREAD_UNCHANGED keeps the 16-bit values; the default flag would turn them into 8-bit
    // colour.
    const cv::Mat depth = cv::imread((folder.path() / (base + "-depth.png")).string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(depth.type(), CV_16UC1);
    // The infinity norm is the largest difference at one pixel, so 0 means that every depth value
    // is equal. PNG is lossless, which makes this fair.
    EXPECT_EQ(cv::norm(depth, sceneDepth, cv::NORM_INF), 0.0) << "not the depth of frame " << frame;

    cv::Mat sceneRgb(120, 160, CV_8UC3);
    virtualcam::renderSceneColor(160, 120, nominalHfov, nominalVfov, frame, sceneRgb.ptr<std::uint8_t>());
    cv::Mat sceneBgr;
    cv::cvtColor(sceneRgb, sceneBgr, cv::COLOR_RGB2BGR);
    const cv::Mat color = cv::imread((folder.path() / (base + "-color.jpg")).string(), cv::IMREAD_COLOR);
    ASSERT_EQ(color.size(), sceneBgr.size());
    // The sum of absolute differences, divided by pixels and by three channels, is the mean error
    // per value. JPEG is lossy, so a mean below 4 of 255 passes.
    EXPECT_LT(cv::norm(color, sceneBgr, cv::NORM_L1) / static_cast<double>(color.total()) / 3.0, 4.0);

    cv::FileStorage intrinsics((folder.path() / (base + "-intrinsic.json")).string(), cv::FileStorage::READ);
    EXPECT_EQ(static_cast<int>(intrinsics["width"]), 160);
    EXPECT_EQ(static_cast<int>(intrinsics["height"]), 120);
    const cv::FileNode matrix = intrinsics["intrinsic_matrix"];
    ASSERT_EQ(matrix.size(), 9u);
    // 525 pixels over 640 are 131.25 over 160; the centre is the image's.
    EXPECT_NEAR(matrix[0].real(), 131.25, 1e-3);
    EXPECT_NEAR(matrix[4].real(), 131.25, 1e-3);
    // The matrix is stored column by column: the focal lengths are at 0 and 4, the centre at 6 and
    // 7.
    EXPECT_DOUBLE_EQ(matrix[6].real(), 80.0);
    EXPECT_DOUBLE_EQ(matrix[7].real(), 60.0);
}

}  // namespace
