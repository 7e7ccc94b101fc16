// Picking, region figures and the running depth deviation on clouds whose geometry is known:
// the built-in scene rendered with the library's depth model, and planes laid out point by point.
#include "Measurement.h"

#include "NominalCamera.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace {

using namespace virtualcam;

constexpr int sceneWidth = 160;
constexpr int sceneHeight = 120;
const float nan = std::numeric_limits<float>::quiet_NaN();

// The scene's first frame as the viewer's cloud of it: the depth model the library inverts.
cv::Mat sceneCloud()
{
    std::vector<std::uint16_t> depth(sceneWidth * sceneHeight);
    renderSceneDepth(sceneWidth, sceneHeight, nominalHfov, nominalVfov, 0, depth.data());
    cv::Mat cloud(sceneHeight, sceneWidth, CV_32FC3);
    for (int v = 0; v < sceneHeight; ++v) {
        for (int u = 0; u < sceneWidth; ++u) {
            const double z = depth[v * sceneWidth + u];
            const double x = (u / double(sceneWidth) - 0.5) * z * 2.0 * std::tan(nominalHfov / 2.0);
            const double y = (0.5 - v / double(sceneHeight)) * z * 2.0 * std::tan(nominalVfov / 2.0);
            cloud.at<cv::Vec3f>(v, u) = cv::Vec3f(float(x), float(y), float(z));
        }
    }
    return cloud;
}

const cv::Mat& scene()
{
    static const cv::Mat cloud = sceneCloud();
    return cloud;
}

// The angle one depth pixel spans from the camera.
const double pixelAngle = std::atan(2.0 * std::tan(nominalHfov / 2.0) / sceneWidth);

Ray rayTowards(const cv::Vec3d& origin, const cv::Vec3d& target)
{
    return {origin, (target - origin) / cv::norm(target - origin)};
}

Ray rayToPixel(const cv::Vec3d& origin, cv::Point pixel)
{
    return rayTowards(origin, cv::Vec3d(scene().at<cv::Vec3f>(pixel)));
}

struct PickCase {
    const char* name;
    Ray ray;
    double toleranceRadians;
    std::optional<cv::Point> pixel;  // expected; nothing: no point
    std::optional<double> z;         // expected depth where the pixel is not known exactly
};

void PrintTo(const PickCase& c, std::ostream* os)
{
    *os << c.name;
}

class Picking : public testing::TestWithParam<PickCase> {};

TEST_P(Picking, FindsTheMeasuredPointInFrontOnTheRay)
{
    const PickCase& c = GetParam();
    const auto picked = pickPoint(scene(), c.ray, c.toleranceRadians);
    if (!c.pixel && !c.z) {
        EXPECT_FALSE(picked) << "picked pixel " << picked->pixel;
        return;
    }
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->point, scene().at<cv::Vec3f>(picked->pixel)) << "the point is the pixel's own";
    if (c.pixel) {
        EXPECT_EQ(picked->pixel, *c.pixel);
    }
    if (c.z) {
        EXPECT_EQ(picked->point[2], *c.z) << "at pixel " << picked->pixel;
    }
}

const cv::Vec3d camera(0, 0, 0);
// Column 16 of 160 is the first to see the box's front face; column 15 sees the wall behind it.
const int boxLeftColumn = 16;

INSTANTIATE_TEST_SUITE_P(
    Table, Picking,
    testing::Values(
        PickCase{"WallFromTheCamera", rayToPixel(camera, {80, 20}), 0.5 * pixelAngle, cv::Point(80, 20), std::nullopt},
        PickCase{"BoxFromTheCamera", rayToPixel(camera, {50, 100}), 0.5 * pixelAngle, cv::Point(50, 100), std::nullopt},
        PickCase{"FloorFromTheCamera", rayToPixel(camera, {120, 118}), 0.5 * pixelAngle, cv::Point(120, 118),
                 std::nullopt},
        PickCase{"WallFromAnEyeAboveAndAside", rayToPixel({1500, 800, -500}, {140, 4}), 0.002, cv::Point(140, 4),
                 std::nullopt},
        // A wider cone over the box's edge holds wall points too: the box hides them.
        PickCase{"BoxEdgeHidesTheWallBehind", rayToPixel(camera, {boxLeftColumn - 1, 100}), 3 * pixelAngle,
                 std::nullopt, scene::boxMinZ},
        // From the side, a ray at the box's front face passes the wall's points near
        // it only when the cone is wide; the face is nearer.
        PickCase{"BoxFaceFromTheSide", rayTowards({-3000, 0, 0}, {-900, -500, 1800}), 0.01, std::nullopt,
                 scene::boxMinZ},
        PickCase{"AboveTheScene", Ray{camera, cv::Vec3d(0, 0.98, 0.2) / cv::norm(cv::Vec3d(0, 0.98, 0.2))},
                 3 * pixelAngle, std::nullopt, std::nullopt},
        PickCase{"AwayFromTheScene", Ray{camera, cv::Vec3d(0, 0, -1)}, 3 * pixelAngle, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<PickCase>& param) { return std::string(param.param.name); });

TEST(Picking, LeavesOutPixelsWithoutDepth)
{
    cv::Mat cloud = scene().clone();
    const cv::Point pixel(80, 20);
    const Ray ray = rayToPixel(camera, pixel);
    cloud.at<cv::Vec3f>(pixel) = cv::Vec3f(nan, nan, nan);
    EXPECT_FALSE(pickPoint(cloud, ray, 0.5 * pixelAngle)) << "no neighbour is within half a pixel";
    const auto neighbour = pickPoint(cloud, ray, 1.5 * pixelAngle);
    ASSERT_TRUE(neighbour);
    EXPECT_LE(cv::norm(neighbour->pixel - pixel), 1.5);
    EXPECT_FALSE(pickPoint(cv::Mat(), ray, 1.0));
}

struct RegionCase {
    const char* name;
    cv::Point pixel;
    cv::Size image;
    cv::Rect region;
};

class RegionAround : public testing::TestWithParam<RegionCase> {};

TEST_P(RegionAround, IsAnEighthOfTheImageInsideIt)
{
    EXPECT_EQ(regionAround(GetParam().pixel, GetParam().image), GetParam().region);
}

INSTANTIATE_TEST_SUITE_P(Table, RegionAround,
                         testing::Values(RegionCase{"Centred", {320, 240}, {640, 480}, {280, 210, 80, 60}},
                                         RegionCase{"TopLeftCorner", {0, 0}, {640, 480}, {0, 0, 80, 60}},
                                         RegionCase{"BottomRightCorner", {639, 479}, {640, 480}, {560, 420, 80, 60}},
                                         RegionCase{"TinyImage", {1, 1}, {3, 2}, {1, 1, 1, 1}}),
                         [](const testing::TestParamInfo<RegionCase>& param) { return std::string(param.param.name); });

// Points on the plane z = z0 + slope · x over a grid, optionally with Gaussian noise along z.
cv::Mat planeCloud(double z0, double slope, double noiseSigma = 0.0)
{
    cv::RNG random(7);
    cv::Mat cloud(60, 80, CV_32FC3);
    for (int v = 0; v < cloud.rows; ++v) {
        for (int u = 0; u < cloud.cols; ++u) {
            const double x = (u - 40) * 10.0;
            const double y = (30 - v) * 10.0;
            cloud.at<cv::Vec3f>(v, u) =
                cv::Vec3f(float(x), float(y), float(z0 + slope * x + random.gaussian(1.0) * noiseSigma));
        }
    }
    return cloud;
}

cv::Mat withHoles(cv::Mat cloud)
{
    for (int v = 0; v < cloud.rows; ++v) {
        for (int u = v % 2; u < cloud.cols; u += 2) {
            cloud.at<cv::Vec3f>(v, u) = cv::Vec3f(nan, nan, nan);
        }
    }
    return cloud;
}

struct FlatnessCase {
    const char* name;
    cv::Mat cloud;
    cv::Rect region;
    double fillRate;
    double rms;
    double distance;
    double angleDegrees;
    double tolerance;  // of rms and distance; a tenth of it for the angle, in degrees
};

void PrintTo(const FlatnessCase& c, std::ostream* os)
{
    *os << c.name;
}

class Flatness : public testing::TestWithParam<FlatnessCase> {};

TEST_P(Flatness, FitsThePlaneAndMeasuresHowFarThePointsLieFromIt)
{
    const FlatnessCase& c = GetParam();
    const auto figures = measureRegion(c.cloud, c.region);
    ASSERT_TRUE(figures);
    EXPECT_DOUBLE_EQ(figures->fillRate, c.fillRate);
    EXPECT_NEAR(figures->rms, c.rms, c.tolerance);
    EXPECT_NEAR(figures->distance, c.distance, c.tolerance);
    EXPECT_NEAR(figures->angleDegrees, c.angleDegrees, c.tolerance / 10.0);
    EXPECT_NEAR(cv::norm(figures->normal), 1.0, 1e-9);
    EXPECT_LT(figures->normal.dot(figures->centroid), 0.0) << "the normal faces the camera";
}

const double tiltedDegrees = std::atan(0.5) * 180.0 / 3.14159265358979323846;

INSTANTIATE_TEST_SUITE_P(
    Table, Flatness,
    testing::Values(
        // The wall is at exactly 3000 mm: rounding depth to whole millimetres moves none of it.
        FlatnessCase{"BackWall", scene(), {60, 2, 40, 20}, 1.0, 0.0, scene::wallZ, 0.0, 1e-3},
        FlatnessCase{"BackWallWithHalfItsPixelsEmpty",
                     withHoles(scene().clone()),
                     {60, 2, 40, 20},
                     0.5,
                     0.0,
                     scene::wallZ,
                     0.0,
                     1e-3},
        // The floor lies along the camera's axis. Its depths, rounded to whole millimetres, tilt
        // the fitted plane a little, which moves it by up to a millimetre or two at its distance.
        FlatnessCase{"Floor", scene(), {110, 105, 20, 15}, 1.0, 0.0, -scene::floorY, 90.0, 2.0},
        FlatnessCase{"TiltedPlane",
                     planeCloud(2000.0, 0.5),
                     {0, 0, 80, 60},
                     1.0,
                     0.0,
                     2000.0 / std::sqrt(1.25),
                     tiltedDegrees,
                     1e-2},
        FlatnessCase{"NoisyPlane", planeCloud(2000.0, 0.0, 4.0), {0, 0, 80, 60}, 1.0, 4.0, 2000.0, 0.0, 0.3}),
    [](const testing::TestParamInfo<FlatnessCase>& param) { return std::string(param.param.name); });

TEST(Flatness, AcrossTheBoxsEdgeIsFarFromFlat)
{
    const auto figures = measureRegion(scene(), regionAround({boxLeftColumn, 90}, scene().size()));
    ASSERT_TRUE(figures);
    EXPECT_GT(figures->rms, 20.0);
}

TEST(Flatness, NeedsThreePointsOffALine)
{
    cv::Mat cloud(4, 4, CV_32FC3, cv::Scalar(nan, nan, nan));
    EXPECT_FALSE(measureRegion(cloud, {0, 0, 4, 4})) << "no points";
    cloud.at<cv::Vec3f>(0, 0) = cv::Vec3f(0, 0, 1000);
    cloud.at<cv::Vec3f>(0, 1) = cv::Vec3f(10, 0, 1000);
    EXPECT_FALSE(measureRegion(cloud, {0, 0, 4, 4})) << "two points";
    cloud.at<cv::Vec3f>(0, 2) = cv::Vec3f(20, 0, 1000);
    EXPECT_FALSE(measureRegion(cloud, {0, 0, 4, 4})) << "three points on a line";
    cloud.at<cv::Vec3f>(1, 0) = cv::Vec3f(0, 10, 1000);
    const auto figures = measureRegion(cloud, {0, 0, 4, 4});
    ASSERT_TRUE(figures);
    EXPECT_DOUBLE_EQ(figures->fillRate, 4.0 / 16.0);
    EXPECT_FALSE(measureRegion(cloud, {10, 10, 4, 4})) << "outside the image";
}

// Another camera's points seen in a region of a camera's image: a cloud seen from where it was
// taken gives back just the region's own points, however the two stand, and none out of the depths asked for.
class SeenInRegion : public ::testing::TestWithParam<cv::Rect> {};

TEST_P(SeenInRegion, AreTheRegionsOwnPointsFromWhereTheyWereTaken)
{
    const cv::Mat cloud = sceneCloud();
    const PinholeConverter model{float(sceneWidth), float(sceneHeight), float(2.0 * std::tan(nominalHfov / 2.0)),
                                 float(2.0 * std::tan(nominalVfov / 2.0))};
    const cv::Rect region = GetParam();
    const std::vector<cv::Vec3d> own = pointsIn(cloud, region);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(pointsSeenIn(cloud, cv::Affine3d::Identity(), model, region, 0.0, 1e9), own);

    // The cloud placed elsewhere, seen from the camera standing there.
    const cv::Affine3d placed(cv::Vec3d(0.1, -0.2, 0.05), cv::Vec3d(300.0, 50.0, -100.0));
    cv::Mat moved(cloud.size(), CV_32FC3);
    for (int i = 0; i < int(cloud.total()); ++i) {
        moved.at<cv::Vec3f>(i) = cv::Vec3f(placed * cv::Vec3d(cloud.at<cv::Vec3f>(i)));
    }
    const std::vector<cv::Vec3d> seen = pointsSeenIn(moved, placed.inv(), model, region, 0.0, 1e9);
    ASSERT_EQ(seen.size(), own.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        EXPECT_LT(cv::norm(placed.inv() * seen[i] - own[i]), 0.01) << i;
    }

    // The wall alone: nothing nearer than it.
    for (const cv::Vec3d& point : pointsSeenIn(cloud, cv::Affine3d::Identity(), model, region, scene::wallZ, 1e9)) {
        EXPECT_EQ(point[2], scene::wallZ);
    }
    EXPECT_TRUE(pointsSeenIn(cloud, cv::Affine3d::Identity(), model, region, 0.0, 100.0).empty());
}

INSTANTIATE_TEST_SUITE_P(Rects, SeenInRegion,
                         ::testing::Values(cv::Rect(0, 0, 20, 15), cv::Rect(110, 20, 20, 15), cv::Rect(70, 90, 20, 15),
                                           cv::Rect(0, 0, sceneWidth, sceneHeight)));

// The sample deviation of each pixel's last `frames` non-zero values, worked out directly.
cv::Mat directDeviation(const std::vector<cv::Mat>& images, int frames)
{
    cv::Mat result(images.front().size(), CV_32FC1);
    const std::size_t first = images.size() > std::size_t(frames) ? images.size() - frames : 0;
    for (int i = 0; i < int(result.total()); ++i) {
        std::vector<double> values;
        for (std::size_t k = first; k < images.size(); ++k) {
            const auto value = images[k].at<std::uint16_t>(i);
            if (value != 0) {
                values.push_back(value);
            }
        }
        double mean = 0.0;
        for (double value : values) {
            mean += value / double(values.size());
        }
        double squares = 0.0;
        for (double value : values) {
            squares += (value - mean) * (value - mean);
        }
        result.at<float>(i) = values.size() < 2 ? nan : float(std::sqrt(squares / double(values.size() - 1)));
    }
    return result;
}

TEST(DepthDeviation, IsTheSampleDeviationOfTheLastFramesWithEmptyPixelsLeftOut)
{
    cv::RNG random(11);
    DepthDeviation running(4);
    std::vector<cv::Mat> images;
    for (int frame = 0; frame < 12; ++frame) {
        cv::Mat image(6, 8, CV_16UC1);
        for (int i = 0; i < int(image.total()); ++i) {
            image.at<std::uint16_t>(i) =
                random.uniform(0, 4) == 0 ? 0 : std::uint16_t(2000 + random.uniform(-30, 31) * (i % 3));
        }
        images.push_back(image);
        running.add(image);
        EXPECT_EQ(running.frames(), std::min(frame + 1, 4));
        const cv::Mat expected = directDeviation(images, 4);
        const cv::Mat actual = running.deviation();
        for (int i = 0; i < int(expected.total()); ++i) {
            const float e = expected.at<float>(i);
            const float a = actual.at<float>(i);
            if (std::isnan(e)) {
                EXPECT_TRUE(std::isnan(a)) << "frame " << frame << ", pixel " << i;
            } else {
                EXPECT_NEAR(a, e, 1e-3) << "frame " << frame << ", pixel " << i;
            }
        }
    }
}

TEST(DepthDeviation, OfGaussianNoiseIsItsSigmaAndStartsAfreshForAnotherSize)
{
    cv::RNG random(5);
    DepthDeviation running(30);
    for (int frame = 0; frame < 40; ++frame) {
        cv::Mat image(48, 64, CV_16UC1);
        for (int i = 0; i < int(image.total()); ++i) {
            image.at<std::uint16_t>(i) = std::uint16_t(std::lround(2000.0 + random.gaussian(5.0)));
        }
        running.add(image);
    }
    const auto mean = running.meanDeviation({0, 0, 64, 48});
    ASSERT_TRUE(mean);
    // The mean of sample deviations of 30 is 0.991 sigma; rounding adds a twelfth of a unit's variance.
    EXPECT_NEAR(*mean, 5.0, 0.1);
    // Three times the median deviation, rounded up.
    const double top = deviationScaleTop(running.deviation());
    EXPECT_GE(top, 15.0);
    EXPECT_LE(top, 16.0);

    running.add(cv::Mat(4, 4, CV_16UC1, cv::Scalar(1000)));
    EXPECT_EQ(running.frames(), 1);
    EXPECT_FALSE(running.meanDeviation({0, 0, 4, 4})) << "one frame has no deviation";
}

TEST(DepthDeviation, ColoursSteadyBlueNoisyRedAndNothingGrey)
{
    cv::Mat deviation(1, 4, CV_32FC1);
    deviation.at<float>(0) = 0.0f;
    deviation.at<float>(1) = 10.0f;
    deviation.at<float>(2) = 50.0f;
    deviation.at<float>(3) = nan;
    const cv::Mat color = colorFromDeviation(deviation, 10.0);
    const cv::Vec3b blue = color.at<cv::Vec3b>(0);
    const cv::Vec3b red = color.at<cv::Vec3b>(1);
    EXPECT_GT(blue[0], 100);
    EXPECT_LT(blue[2], 50);
    EXPECT_GT(red[2], 100);
    EXPECT_LT(red[0], 50);
    EXPECT_EQ(color.at<cv::Vec3b>(2), red) << "beyond the top saturates";
    EXPECT_EQ(color.at<cv::Vec3b>(3), cv::Vec3b(128, 128, 128));
}

}  // namespace

#include "RunningSpread.h"

namespace {

// Values far from 0 that differ by little: their spread is kept exactly, as a sum of squares
// would not keep it.
TEST(RunningSpread, KeepsTheSmallSpreadOfLargeValues)
{
    RunningSpread spread;
    EXPECT_EQ(spread.spread(), 0.0);
    spread.add(1e9 + 0.1);
    EXPECT_EQ(spread.spread(), 0.0);
    spread.add(1e9 + 0.2);
    spread.add(1e9 + 0.3);
    EXPECT_EQ(spread.count(), 3);
    EXPECT_NEAR(spread.mean(), 1e9 + 0.2, 1e-6);
    EXPECT_NEAR(spread.spread(), 0.1, 1e-6);
}

}  // namespace
