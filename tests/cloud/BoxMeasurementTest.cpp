// The box of an object on the floor, on clouds whose geometry is known: the built-in scene's box
// (600 mm wide, 500 mm deep, 700 mm high) rendered with the library's depth model from several
// poses, with and without depth noise; and the box on the carpet of a real recorded frame.
#include "BoxMeasurement.h"

#include "NominalCamera.h"
#include "SyntheticScene.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace virtualcam;

constexpr int width = 640;
constexpr int height = 480;
const float nan = std::numeric_limits<float>::quiet_NaN();

// A depth image (millimetres, 0: none) as the viewer's cloud of it, through the nominal lens.
cv::Mat cloudOf(const cv::Mat& depth)
{
    cv::Mat cloud(depth.size(), CV_32FC3);
    const double fx = 2.0 * std::tan(nominalHfov / 2.0);
    const double fy = 2.0 * std::tan(nominalVfov / 2.0);
    for (int v = 0; v < depth.rows; ++v) {
        for (int u = 0; u < depth.cols; ++u) {
            const double z = depth.at<std::uint16_t>(v, u);
            cloud.at<cv::Vec3f>(v, u) = z == 0 ? cv::Vec3f(nan, nan, nan)
                                               : cv::Vec3f(float((u / double(depth.cols) - 0.5) * z * fx),
                                                           float((0.5 - v / double(depth.rows)) * z * fy), float(z));
        }
    }
    return cloud;
}

// The scene with the sphere far to the right, from `pose`, each depth moved by Gaussian noise of
// `noiseMm` (whole millimetres, as the camera gives them).
cv::Mat sceneDepth(const ScenePose& pose, double noiseMm, int seed)
{
    std::vector<std::uint16_t> depth(width * height);
    renderSceneDepth(width, height, nominalHfov, nominalVfov, scene::spherePeriodFrames / 4, depth.data(), pose);
    cv::Mat image = cv::Mat(height, width, CV_16UC1, depth.data()).clone();
    cv::RNG rng(seed);
    for (auto& value : cv::Mat_<std::uint16_t>(image)) {
        if (value != 0) {
            value = static_cast<std::uint16_t>(std::max(1.0, std::round(value + rng.gaussian(noiseMm))));
        }
    }
    return image;
}

// The pixel at which the camera sees the box's centre.
cv::Point boxPixel(const ScenePose& pose)
{
    const double centre[3] = {(scene::boxMinX + scene::boxMaxX) / 2, (scene::boxMinY + scene::boxMaxY) / 2,
                              scene::boxMinZ};
    double offset[3];
    for (int i = 0; i < 3; ++i) {
        offset[i] = centre[i] - pose.position[i];
    }
    double inCamera[3];
    for (int i = 0; i < 3; ++i) {  // the rotation's transpose takes the scene's axes to the camera's
        inCamera[i] =
            pose.rotation[i] * offset[0] + pose.rotation[3 + i] * offset[1] + pose.rotation[6 + i] * offset[2];
    }
    const double u = (inCamera[0] / (inCamera[2] * 2.0 * std::tan(nominalHfov / 2.0)) + 0.5) * width;
    const double v = (0.5 - inCamera[1] / (inCamera[2] * 2.0 * std::tan(nominalVfov / 2.0))) * height;
    return {int(std::lround(u)), int(std::lround(v))};
}

struct PoseCase {
    const char* name;
    double pose[6];  // as VIRTUALCAM_POSE takes it
};

class SceneBox : public testing::TestWithParam<PoseCase> {};

TEST_P(SceneBox, SidesWithinTwoMillimetresAndVolumeWithinOnePerCent)
{
    const double* p = GetParam().pose;
    const ScenePose pose = scenePose(p[0], p[1], p[2], p[3], p[4], p[5]);
    const double truth[] = {600.0, 500.0, 700.0};
    for (const double noise : {0.0, 2.0}) {
        for (int frame = 0; frame < 3; ++frame) {
            const cv::Mat cloud = cloudOf(sceneDepth(pose, noise, frame));
            const BoxFinding found = measureBox(cloud, boxPixel(pose), cv::Vec3d(0, 0, 0), 1.0);
            ASSERT_TRUE(found.box) << "noise " << noise << ": problem " << int(found.problem);
            const OrientedBox& box = *found.box;
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(box.sides[i], truth[i], 2.0) << "side " << i << ", noise " << noise << ", frame " << frame;
            }
            EXPECT_NEAR(box.volume / (600.0 * 500.0 * 700.0), 1.0, 0.01);
            EXPECT_LT(box.floor.rms, std::max(1.0, noise)) << "the floor is flatter than the noise along its normal";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Poses, SceneBox,
                         testing::Values(PoseCase{"RaisedLookingDown", {-600, 800, -500, 0, -25, 0}},
                                         PoseCase{"FromTheLeftTurned", {-1800, 600, 200, 30, -25, 5}},
                                         PoseCase{"LowFromTheRight", {500, -200, 300, -25, -20, 0}}),
                         [](const testing::TestParamInfo<PoseCase>& param) { return param.param.name; });

TEST(SceneBox, TheCornersAreTheBoxsInTheSceneAndTheFloorIsTheScenes)
{
    const ScenePose pose = scenePose(-600, 800, -500, 0, -25, 0);
    const BoxFinding found = measureBox(cloudOf(sceneDepth(pose, 0.0, 0)), boxPixel(pose), cv::Vec3d(0, 0, 0), 1.0);
    ASSERT_TRUE(found.box);
    const cv::Matx33d rotation(pose.rotation);
    const cv::Vec3d position(pose.position);
    for (const cv::Vec3d& corner : found.box->corners) {
        const cv::Vec3d inScene = rotation * corner + position;
        EXPECT_NEAR(std::min(std::abs(inScene[0] - scene::boxMinX), std::abs(inScene[0] - scene::boxMaxX)), 0.0, 2.0);
        EXPECT_NEAR(std::min(std::abs(inScene[1] - scene::boxMinY), std::abs(inScene[1] - scene::boxMaxY)), 0.0, 2.0);
        EXPECT_NEAR(std::min(std::abs(inScene[2] - scene::boxMinZ), std::abs(inScene[2] - scene::boxMaxZ)), 0.0, 2.0);
    }
    EXPECT_NEAR((rotation * found.box->floor.normal).dot(cv::Vec3d(0, 1, 0)), 1.0, 1e-4);
    EXPECT_EQ(found.box->points, 17712) << "the object's pixels: the box's above the floor's band";
}

// A side the camera does not see is known from where the top face ends: to within the depth
// image's row, half a row either way, as the rows happen to fall on the edge. Over camera heights
// the errors fall either side, about nothing.
TEST(SceneBox, AHiddenSideIsKnownToHalfARowAndUnbiased)
{
    double sum = 0.0;
    int poses = 0;
    for (double cameraY = 600; cameraY <= 1400; cameraY += 50, ++poses) {
        const ScenePose pose = scenePose(-600, cameraY, -500, 0, -25, 0);
        const BoxFinding found = measureBox(cloudOf(sceneDepth(pose, 0.0, 0)), boxPixel(pose), cv::Vec3d(0, 0, 0), 1.0);
        ASSERT_TRUE(found.box) << "from " << cameraY << " mm: problem " << int(found.problem);
        // The back face is hidden: the depth is known from the top face's far edge, whose rows are
        // 12 to 20 mm apart on it from these heights.
        const double error = found.box->sides[1] - 500.0;
        EXPECT_LT(std::abs(error), 10.0) << "from " << cameraY << " mm";
        EXPECT_NEAR(found.box->sides[0], 600.0, 2.0) << "the front face is seen whole, from " << height << " mm";
        EXPECT_NEAR(found.box->sides[2], 700.0, 2.0) << "the top is seen whole, from " << height << " mm";
        sum += error;
    }
    EXPECT_LT(std::abs(sum / poses), 2.0) << "the hidden side's errors lean one way";
}

struct ProblemCase {
    const char* name;
    cv::Point pixel;
    BoxProblem problem;
};

class BoxProblems : public testing::TestWithParam<ProblemCase> {};

TEST_P(BoxProblems, AreSaidNotMeasured)
{
    cv::Mat depth = sceneDepth(ScenePose{}, 0.0, 0);
    depth(cv::Rect(10, 10, 5, 5)).setTo(0);
    // A small block standing on the floor near the bottom right, and a thin slab along the edge.
    const BoxFinding found = measureBox(cloudOf(depth), GetParam().pixel, cv::Vec3d(0, 0, 0), 1.0);
    EXPECT_FALSE(found.box);
    EXPECT_EQ(found.problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxProblems,
    testing::Values(ProblemCase{"NoDepthThere", {12, 12}, BoxProblem::noDepth},
                    // The box's foot is below the image: from the scene's own camera the floor is
                    // in sight only beyond 2.19 m, the box's front is at 1.8 m.
                    ProblemCase{"TheBoxFromTheScenesCamera", {145, 430}, BoxProblem::touchesEdge},
                    ProblemCase{"OutsideTheImage", {width, 10}, BoxProblem::noDepth},
                    // The floor seen from the wall's side stands out to the image's edge.
                    ProblemCase{"TheFloorItself", {width / 2, height - 5}, BoxProblem::touchesEdge},
                    // Nothing but the wall is below the camera's own height at the top of the wall.
                    ProblemCase{"TheWall", {width / 2, 5}, BoxProblem::touchesEdge}),
    [](const testing::TestParamInfo<ProblemCase>& param) { return param.param.name; });

TEST(BoxProblems, AnObjectTooSmallIsSaid)
{
    cv::Mat depth = sceneDepth(ScenePose{}, 0.0, 0);
    // A pebble on the floor: a few pixels 80 mm nearer than the floor around them, some 25 mm above it.
    const cv::Rect pebble(400, 420, 3, 3);
    depth(pebble) -= 80;
    const BoxFinding found = measureBox(cloudOf(depth), {401, 421}, cv::Vec3d(0, 0, 0), 1.0);
    EXPECT_FALSE(found.box);
    EXPECT_EQ(found.problem, BoxProblem::tooSmall);
}

TEST(RecordedBox, TheBoxOnTheCarpetIsFoundOnEachFrameWithSidesWithinFiveMillimetres)
{
    std::vector<cv::Vec3d> sides;
    for (int frame = 0; frame < 3; ++frame) {
        const std::string file =
            std::string(DCV_RGBD_DIR) + "/pcl-grabber/frame" + std::to_string(frame) + "-depth.png";
        const cv::Mat depth = cv::imread(file, cv::IMREAD_ANYDEPTH);
        ASSERT_FALSE(depth.empty()) << file;
        const BoxFinding found = measureBox(cloudOf(depth), {440, 250}, cv::Vec3d(0, 0, 0), 1.0);
        ASSERT_TRUE(found.box) << "frame " << frame << ": problem " << int(found.problem);
        sides.push_back(found.box->sides);
    }
    for (int i = 0; i < 3; ++i) {
        const double low = std::min({sides[0][i], sides[1][i], sides[2][i]});
        const double high = std::max({sides[0][i], sides[1][i], sides[2][i]});
        EXPECT_LT(high - low, 5.0) << "side " << i;
    }
}

}  // namespace
