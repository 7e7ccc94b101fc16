// Finding where one camera stands from what two see: the built-in scene seen from two poses, with
// noise, aligned from starts near and far.
#include "CloudAlignment.h"
#include "CloudPlacement.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace virtualcam;

// Half the image width over the focal length gives the tangent of half the angle: 320 / 525 =
// 0.61. The vertical angle uses the same 525, so at 320 by 240 pixels both directions step by z *
// 2 / 525 per pixel, and pixels are square.
const double hfov = 2.0 * std::atan(320.0 / 525.0);
const double vfov = 2.0 * std::atan(240.0 / 525.0);

// The camera's cloud of the scene in millimetres, each depth with noise of `sigmaMm`.
cv::Mat sceneCloud(const ScenePose& pose, double sigmaMm, std::uint64_t seed)
{
    const int width = 320;
    const int height = 240;
    cv::Mat depth(height, width, CV_16UC1);
    renderSceneDepth(width, height, hfov, vfov, 0, depth.ptr<std::uint16_t>(), pose);
    // The seed fixes the noise, so each run sees the same cloud and the tolerances below cannot
    // fail by chance.
    cv::RNG random(seed);
    cv::Mat cloud(height, width, CV_32FC3);
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            // Rounding after the noise keeps depths in whole millimetres, as a 16-bit depth image
            // would hold them.
            const double z = std::round(depth.at<std::uint16_t>(v, u) + random.gaussian(sigmaMm));
            // The middle column and row lie on the axis: u = 160 and v = 120 give x = y = 0. Rows
            // count downwards while y points up, hence 0.5 - v / height. At z = 1000, u = 0 gives
            // x = -0.5 * 1000 * 2 * 0.61, about -610.
            cloud.at<cv::Vec3f>(v, u) =
                cv::Vec3f(static_cast<float>((static_cast<double>(u) / width - 0.5) * z * 2.0 * std::tan(hfov / 2.0)),
                          static_cast<float>((0.5 - static_cast<double>(v) / height) * z * 2.0 * std::tan(vfov / 2.0)),
                          static_cast<float>(z));
        }
    }
    return cloud;
}

cv::Affine3d inMetres(const ScenePose& pose)
{
    // Only the position is scaled, from millimetres to metres; a rotation has no unit.
    return {cv::Matx33d(pose.rotation), cv::Vec3d(pose.position) / 1000.0};
}

// Two noisy views of one scene from cameras a metre apart, with the exact pose between them. The
// members initialise in the order they are declared, so both poses must stay above the surfaces
// and `truth` that are computed from them.
class TwoCameras : public ::testing::Test {
protected:
    const ScenePose left = scenePose(-500, 0, 0, 15, 0, 0);
    const ScenePose right = scenePose(500, 0, 0, -15, 0, 0);
    const cv::Mat fixed = surfacePointsOf(sceneCloud(left, 1.0, 1), 0.001, 4);
    // Another seed than for `fixed`, so the two clouds do not share their noise and cannot match
    // by it. The factor 0.001 turns the cloud's millimetres into metres.
    const cv::Mat moving = surfacePointsOf(sceneCloud(right, 2.0, 2), 0.001, 4);
    // Takes a point from the right camera's coordinates to the scene's and from there to the left
    // camera's, so it places `moving` onto `fixed`.
    const cv::Affine3d truth = inMetres(left).inv() * inMetres(right);

    // A start that misses the truth by exactly the given distance and angle. The offset is
    // multiplied on the right, so `truth.inv() * off(...)` is the offset itself, the same form in
    // which the tests measure their error. Both directions are normalised first: 0.1 m becomes
    // about 0.058 m along each axis, and 10 degrees a rotation vector of length 0.175.
    cv::Affine3d off(double metres, double degrees, cv::Vec3d axis) const
    {
        return truth
               * cv::Affine3d(cv::normalize(axis) * degrees * CV_PI / 180.0,
                              cv::normalize(cv::Vec3d(1, 1, -1)) * metres);
    }
};

TEST(SurfacePoints, HoldEachSurfacePointWithItsNormalTowardsTheCamera)
{
    const cv::Mat surface = surfacePointsOf(sceneCloud(ScenePose{}, 0.0, 1), 0.001, 4);
    ASSERT_GT(surface.rows, 3000);
    ASSERT_EQ(surface.cols, 6);
    int wall = 0;
    int facingWall = 0;  // all but those beside the floor and the objects
    for (int i = 0; i < surface.rows; ++i) {
        // Columns 0 to 2 are the position in metres, 3 to 5 the normal.
        const float* row = surface.ptr<float>(i);
        EXPECT_NEAR(row[3] * row[3] + row[4] * row[4] + row[5] * row[5], 1.0, 1e-4);
        // The camera is at the origin, so the position is also the viewing ray; a negative product
        // means that the normal points back against it.
        EXPECT_LT(row[0] * row[3] + row[1] * row[4] + row[2] * row[5], 0.0f);  // facing the camera
        // The wall is the plane 3 m ahead, square to the view, so its normal is (0, 0, -1).
        if (std::abs(row[2] - 3.0f) < 1e-3f) {
            ++wall;
            facingWall += std::abs(row[5] + 1.0f) < 1e-4f ? 1 : 0;
        }
    }
    EXPECT_GT(wall, surface.rows / 4);
    // Multiplying before dividing keeps the integer share from being cut to zero.
    EXPECT_GT(facingWall, wall * 9 / 10);
}

TEST(SurfacePoints, LeaveOutPixelsWithoutDepthAndEdges)
{
    cv::Mat cloud = sceneCloud(ScenePose{}, 0.0, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The end of a row range is exclusive: rows 0 to 119 lose their depth, and row 120, at y = 0,
    // is the first that keeps it.
    cloud.rowRange(0, 120).setTo(cv::Scalar(nan, nan, nan));
    const cv::Mat surface = surfacePointsOf(cloud, 0.001, 4);
    for (int i = 0; i < surface.rows; ++i) {
        // At 3 m one row is about 11 mm high, so 0.05 allows for a few rows. A NaN would fail here
        // too, since it compares false with everything.
        EXPECT_LT(surface.at<float>(i, 1), 0.05f);  // the lower half only, a pixel's reach above
    }
    EXPECT_EQ(surfacePointsOf(cv::Mat(3, 3, CV_32FC3, cv::Scalar(nan, nan, nan)), 0.001, 1).rows, 0);
}

// How far a start is from the true pose; `name` becomes the end of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct Start {
    const char* name;
    double metres;
    double degrees;
    cv::Vec3d axis;
};

// GoogleTest finds this by the argument's type and prints the name for a failed case instead of
// the struct's bytes.
void PrintTo(const Start& start, std::ostream* os)
{
    *os << start.name;
}

class FromNear : public TwoCameras, public ::testing::WithParamInterface<Start> {};

TEST_P(FromNear, FindsTheTruePose)
{
    const Alignment found = alignSurfaces(fixed, moving, off(GetParam().metres, GetParam().degrees, GetParam().axis));
    // The identity if the pose is exact; otherwise what remains is the error in metres and
    // degrees, whatever the true pose is.
    const cv::Affine3d error = truth.inv() * found.pose;
    EXPECT_TRUE(found.converged);
    EXPECT_LT(cv::norm(error.translation()), 0.005);
    EXPECT_LT(rotationDegrees(error), 0.5);
    // Independent noise of 1 and 2 mm adds up to the root of 1 + 4, about 2.2 mm, which leaves
    // some room below 4 mm.
    EXPECT_LT(found.rmsMetres, 0.004);  // the two cameras' noise
    EXPECT_GT(found.overlap, 0.5);
}

INSTANTIATE_TEST_SUITE_P(TenCentimetresTenDegrees, FromNear,
                         ::testing::Values(Start{"aboutTheVertical", 0.1, 10.0, {0, 1, 0}},
                                           Start{"aboutATilt", 0.1, 10.0, {1, 1, 0}},
                                           Start{"theOtherWay", 0.1, -10.0, {0, 1, 1}},
                                           Start{"alreadyThere", 0.0, 0.0, {0, 1, 0}}),
                         [](const ::testing::TestParamInfo<Start>& param) { return std::string(param.param.name); });

TEST_F(TwoCameras, FromFarOffDoesNotConverge)
{
    const Alignment found = alignSurfaces(fixed, moving, off(1.0, 60.0, {0, 1, 0}));
    EXPECT_FALSE(found.converged);
    // The pose has to be wrong as well, so the flag is seen to reject a real miss and not a good
    // result.
    EXPECT_GT(cv::norm((truth.inv() * found.pose).translation()), 0.1);
}

TEST_F(TwoCameras, APrincipalAxesStartAlignsACameraOfUnknownPose)
{
    bool foundIt = false;
    // Below any share of overlap, so the first start that converges is taken even if it covers
    // nothing.
    double bestOverlap = -1.0;
    for (const cv::Affine3d& start : principalAxesStarts(fixed, moving)) {
        const Alignment found = alignSurfaces(fixed, moving, start);
        if (found.converged && found.overlap > bestOverlap) {
            bestOverlap = found.overlap;
            const cv::Affine3d error = truth.inv() * found.pose;
            // Overwritten by each better start, so in the end it speaks only for the one with the
            // most overlap. A true pose found from a start that covers less does not pass the
            // test.
            foundIt = cv::norm(error.translation()) < 0.005 && rotationDegrees(error) < 0.5;
        }
    }
    EXPECT_TRUE(foundIt) << "the start covering most does not lead to the true pose";
}

TEST_F(TwoCameras, JudgesAPoseByItsRmsAndOverlap)
{
    const Alignment there = judgeAlignment(fixed, moving, truth);
    EXPECT_TRUE(there.converged);
    // Moves the cloud 30 mm along the right camera's own viewing axis without turning it. Nothing
    // is aligned here, so the shift stays and has to show in the rms.
    const Alignment shifted = judgeAlignment(fixed, moving, truth * cv::Affine3d(cv::Vec3d(0, 0, 0), {0, 0, 0.03}));
    EXPECT_FALSE(shifted.converged);
    EXPECT_GT(shifted.rmsMetres, 0.01);
    // A surface without points, on either side, gives a result that has not converged.
    EXPECT_EQ(judgeAlignment(cv::Mat(0, 6, CV_32F), moving, truth).converged, false);
    EXPECT_EQ(alignSurfaces(fixed, cv::Mat(0, 6, CV_32F), truth).converged, false);
}

TEST(CloudPlacement, MovesPointsByAPoseInTheFirstCamerasUnits)
{
    // A camera of 100 um steps, 1 m to the right of a 1 mm one, turned half round.
    const cv::Affine3d metres(cv::Vec3d(0, CV_PI, 0), cv::Vec3d(1.0, 0, 0));
    // The result also carries the change of scale, 0.1 / 1.0, so placing the cloud needs no
    // further unit. The half turn about y maps (0, 0, 20000) to z = -2000 in the first camera's
    // millimetres, and the 1 m shift adds x = 1000.
    const cv::Affine3d units = poseInUnits(metres, 1.0, 0.1);
    cv::Mat cloud(1, 2, CV_32FC3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cloud.at<cv::Vec3f>(0, 0) = cv::Vec3f(0, 0, 20000);  // 2 m ahead of it
    cloud.at<cv::Vec3f>(0, 1) = cv::Vec3f(nan, nan, nan);
    const cv::Mat placed = placeCloud(cloud, units);
    const cv::Vec3f point = placed.at<cv::Vec3f>(0, 0);
    EXPECT_NEAR(point[0], 1000.0, 1e-2);
    EXPECT_NEAR(point[1], 0.0, 1e-2);
    EXPECT_NEAR(point[2], -2000.0, 1e-2);
    // A pixel without a point stays one, so the cloud keeps its layout.
    EXPECT_TRUE(std::isnan(placed.at<cv::Vec3f>(0, 1)[2]));
}

TEST(CloudPlacement, StacksImagesOneAfterAnother)
{
    const cv::Mat a(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    const cv::Mat b(1, 2, CV_8UC3, cv::Scalar(4, 5, 6));
    // The empty image in the middle adds no rows: 2 * 3 + 0 + 1 * 2 = 8. Row 5 is thus the last
    // pixel of `a` and row 6 the first of `b`.
    const cv::Mat stacked = stackedPixels({a, cv::Mat(), b});
    ASSERT_EQ(stacked.rows, 8);
    ASSERT_EQ(stacked.cols, 1);
    EXPECT_EQ(stacked.at<cv::Vec3b>(5), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(stacked.at<cv::Vec3b>(6), cv::Vec3b(4, 5, 6));
    EXPECT_TRUE(stackedPixels({}).empty());
}

}  // namespace
