// Cloud files of frames of the virtual camera's built-in scene, read back through VTK's PLY
// reader and held against the scene and the library's depth model.
#include "CloudFile.h"
#include "PointCloud.h"
#include "SceneFrame.h"
#include "ScenePly.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <opencv2/viz.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

const double hfov = nominalHfov;
const double vfov = nominalVfov;

class CloudFile : public SceneFrame {
protected:
    // The scene's own colours of the frame, blue-green-red, as the colour camera gives them.
    cv::Mat sceneColors() const
    {
        cv::Mat rgb(depthImage.size(), CV_8UC3);
        virtualcam::renderSceneColor(rgb.cols, rgb.rows, hfov, vfov, frame, rgb.data);
        cv::Mat bgr;
        colorFromColorFrame(rgb, bgr);
        return bgr;
    }

    TemporaryFolder folder;
};

struct ColoringCase {
    const char* name;
    SceneColors colors;
};

void PrintTo(const ColoringCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloudFileColoring : public CloudFile, public testing::WithParamInterface<ColoringCase> {};

// Every point where the scene and the depth model put it, to the float, in the colour it was shown in.
TEST_P(CloudFileColoring, HoldsEveryPointOfTheFrameWithItsColour)
{
    const cv::Mat cloudImage = convertDepthToPointCloud(depthImage, camera);
    cv::Mat colorImage;
    if (GetParam().colors == SceneColors::camera)
        colorImage = sceneColors();
    else
        colorFromDepth(depthImage, 1.0, colorImage);
    const fs::path file = folder.path() / "frame.ply";

    const auto [written, error] = writeCloudPly(file.string(), cloudImage, colorImage);

    ASSERT_EQ(error, "");
    ASSERT_EQ(written, 320 * 240);
    const PlyCloud read = readPly(file);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(plyHeaderFault(read.header, written), "");
    ASSERT_EQ(read.points.size(), static_cast<size_t>(written));
    const SceneMatch match = matchScene(read, 320, 240, GetParam().colors);
    ASSERT_FALSE(match.frames.empty()) << match.firstFaults;
    EXPECT_EQ(match.faults, 0) << match.firstFaults;
    EXPECT_NE(std::find(match.frames.begin(), match.frames.end(), frame), match.frames.end())
        << "another frame of the scene";
    // Full precision: the very floats of the cloud image, none rounded on the way.
    int changed = 0;
    for (int i = 0; i < written; ++i)
        changed += read.points[static_cast<size_t>(i)] == cloudImage.at<cv::Vec3f>(i / 320, i % 320) ? 0 : 1;
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"frame.ply"}) << "something was left beside the file";
}

INSTANTIATE_TEST_SUITE_P(Colours, CloudFileColoring,
                         testing::Values(ColoringCase{"colourCamera", SceneColors::camera},
                                         ColoringCase{"falseColourOfDepth", SceneColors::depth}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Pixels without depth are NaN in the cloud and have no point in the file; the others keep
// their order and their colours.
TEST_F(CloudFile, LeavesOutPixelsWithoutDepth)
{
    for (const int share : {0, 1}) {
        SCOPED_TRACE(share == 0 ? "no pixel has depth" : "some pixels have none");
        cv::Mat depth = depthImage.clone();
        if (share == 0)
            depth.setTo(0);
        else
            for (int v = 0; v < depth.rows; ++v)
                for (int u = 0; u < depth.cols; ++u)
                    if ((u * 7 + v * 3) % 5 == 0 || (v > 100 && v < 140))
                        depth.at<uint16_t>(v, u) = 0;
        const cv::Mat cloudImage = convertDepthToPointCloud(depth, camera);
        const cv::Mat colorImage = sceneColors();
        const fs::path file = folder.path() / "holes.ply";

        const auto [written, error] = writeCloudPly(file.string(), cloudImage, colorImage);

        ASSERT_EQ(error, "");
        ASSERT_EQ(written, cv::countNonZero(depth));
        const PlyCloud read = readPly(file);
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(plyHeaderFault(read.header, written), "");
        std::vector<cv::Vec3f> points;
        std::vector<cv::Vec3b> colors;
        for (int v = 0; v < depth.rows; ++v)
            for (int u = 0; u < depth.cols; ++u)
                if (depth.at<uint16_t>(v, u) != 0) {
                    points.push_back(cloudImage.at<cv::Vec3f>(v, u));
                    const cv::Vec3b bgr = colorImage.at<cv::Vec3b>(v, u);
                    colors.emplace_back(bgr[2], bgr[1], bgr[0]);
                }
        EXPECT_TRUE(read.points == points) << "not the points with depth, in their order";
        EXPECT_TRUE(read.colors == colors) << "not the colours of the points with depth";
    }
}

// The comments, each a line of its own in the order given, and after the header the very bytes
// of the vertices that VTK's PLY writer (through viz) writes for the same cloud.
TEST_F(CloudFile, HoldsItsCommentsAndTheVerticesVizWrites)
{
    const cv::Mat cloudImage = convertDepthToPointCloud(depthImage, camera);
    const cv::Mat colorImage = sceneColors();
    const fs::path file = folder.path() / "commented.ply";
    const fs::path reference = folder.path() / "reference.ply";

    const CloudWrite written =
        writeCloudPly(file.string(), cloudImage, colorImage, {"device Virtual Camera", "two\nlines", ""});
    cv::viz::writeCloud(reference.string(), cloudImage, colorImage, cv::noArray(), true);

    ASSERT_EQ(written.error, "");
    const PlyCloud read = readPly(file);
    ASSERT_EQ(read.error, "") << "VTK's reader refused it";
    EXPECT_EQ(plyHeaderFault(read.header, written.points), "");
    EXPECT_NE(read.header.find("\ncomment device Virtual Camera\ncomment two lines\ncomment \nelement vertex"),
              std::string::npos)
        << read.header;
    const auto body = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.substr(all.find("end_header\n") + 11);
    };
    EXPECT_TRUE(body(file) == body(reference)) << "the vertices differ from VTK's";
}

struct UnwritableCase {
    const char* name;
    const char* file;  // under the test's folder
};

void PrintTo(const UnwritableCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloudFileUnwritable : public CloudFile, public testing::WithParamInterface<UnwritableCase> {};

// A reason, no file, and nothing half-written left behind.
TEST_P(CloudFileUnwritable, FailsWithAReasonAndLeavesNothing)
{
    std::ofstream(folder.path() / "notes.txt") << "a file, not a folder\n";
    fs::create_directory(folder.path() / "taken.ply");
    const cv::Mat cloudImage = convertDepthToPointCloud(depthImage, camera);

    const CloudWrite written = writeCloudPly((folder.path() / GetParam().file).string(), cloudImage, sceneColors());

    EXPECT_NE(written.error, "");
    EXPECT_EQ(entriesOf(folder.path()), (std::vector<std::string>{"notes.txt", "taken.ply"}));
}

INSTANTIATE_TEST_SUITE_P(Places, CloudFileUnwritable,
                         testing::Values(UnwritableCase{"missingFolder", "absent/frame.ply"},
                                         UnwritableCase{"fileForAFolder", "notes.txt/frame.ply"},
                                         UnwritableCase{"folderOfTheFilesName", "taken.ply"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
