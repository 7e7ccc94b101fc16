// The pinhole intrinsics of depth images, held against the depth-to-world model they describe,
// and depth images turned into another unit.
#include "Intrinsics.h"
#include "DepthScale.h"
#include "PointCloud.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One way of cutting a depth image into blocks: decimation is the side of a block in pixels, and 1
// leaves the image whole.
struct IntrinsicsCase {
    const char* name;
    cv::Size fullSize;
    int decimation;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes, pointer included.
void PrintTo(const IntrinsicsCase& c, std::ostream* os)
{
    *os << c.name;
}

class IntrinsicsOf : public ::testing::TestWithParam<IntrinsicsCase> {};

// What another tool makes of a pixel with these intrinsics (x = (u − cx)·z / fx, y down) is the
// point the viewer's model makes of it (Y up), decimated blocks' centres too.
TEST_P(IntrinsicsOf, ProjectEachPixelWhereTheDepthModelPutsIt)
{
    const IntrinsicsCase& c = GetParam();
    const double hfov = 1.0225;
    const double vfov = 0.7959;
    // The last two factors are the width and height of the view at unit depth, 2·tan(fov / 2):
    // about 1.12 across for 1.0225 rad.
    const PinholeConverter model{static_cast<float>(c.fullSize.width), static_cast<float>(c.fullSize.height),
                                 static_cast<float>(2.0 * std::tan(hfov / 2.0)),
                                 static_cast<float>(2.0 * std::tan(vfov / 2.0))};
    const BlockConverter<PinholeConverter> blocks{model, c.decimation};
    // Integer division drops the columns and rows that don't fill a block: 161 x 121 by two gives
    // 80 x 60.
    const cv::Size size(c.fullSize.width / c.decimation, c.fullSize.height / c.decimation);
    const PinholeIntrinsics pinhole = intrinsicsOf(c.fullSize, hfov, vfov, c.decimation, size);
    EXPECT_EQ(pinhole.width, size.width);
    EXPECT_EQ(pinhole.height, size.height);
    const float depth = 1500.0f;
    for (const cv::Point pixel : {cv::Point(0, 0), cv::Point(size.width - 1, size.height - 1),
                                  cv::Point(size.width / 3, size.height / 2), cv::Point(size.width / 2, 0)}) {
        const cv::Point3f point =
            blocks.convertDepthToWorld(static_cast<float>(pixel.x), static_cast<float>(pixel.y), depth);
        // Half a pixel's error in cx would move x by about 1.3 mm in the whole image (0.5 · 1500 /
        // 570), far beyond the tolerance, so a misplaced centre can't pass.
        const double x = (pixel.x - pinhole.cx) * depth / pinhole.fx;
        const double y = (pixel.y - pinhole.cy) * depth / pinhole.fy;
        // Within a hundredth of a millimetre, the model's float arithmetic at 1.5 m.
        EXPECT_NEAR(x, point.x, 0.01) << pixel;
        EXPECT_NEAR(-y, point.y, 0.01) << pixel;
    }
    // The angles are those of the full image. Blocks of an odd size cover less of it, 160 of 161
    // columns, so the angles are asked back only without decimation. The tight tolerance needs
    // double precision all the way.
    if (c.decimation == 1) {
        const cv::Vec2d fov = fieldOfViewOf(pinhole);
        EXPECT_NEAR(fov[0], hfov, 1e-12);
        EXPECT_NEAR(fov[1], vfov, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, IntrinsicsOf,
                         ::testing::Values(IntrinsicsCase{"whole", {640, 480}, 1},
                                           IntrinsicsCase{"byTwo", {640, 480}, 2},
                                           IntrinsicsCase{"byFour", {640, 480}, 4},
                                           IntrinsicsCase{"oddSizeByTwo", {161, 121}, 2}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The raw depth counts units of millimetresPerUnit; the expected steps are depth ·
// millimetresPerUnit · stepsPerMetre / 1000, rounded.
struct StepsCase {
    const char* name;
    std::uint16_t depth;
    double millimetresPerUnit;
    double stepsPerMetre;
    std::uint16_t steps;
};

void PrintTo(const StepsCase& c, std::ostream* os)
{
    *os << c.name;
}

class DepthInSteps : public ::testing::TestWithParam<StepsCase> {};

TEST_P(DepthInSteps, GivesTheNearestStepOrNoDepth)
{
    const StepsCase& c = GetParam();
    const cv::Mat depth(2, 3, CV_16UC1, cv::Scalar(c.depth));
    const cv::Mat steps = depthInSteps(depth, c.millimetresPerUnit, c.stepsPerMetre);
    ASSERT_EQ(steps.type(), CV_16UC1);
    ASSERT_EQ(steps.size(), depth.size());
    // The comparison gives a mask that is non-zero where a pixel differs, so a count of zero means
    // that all six pixels hold the expected step.
    EXPECT_EQ(cv::countNonZero(steps != c.steps), 0) << steps.at<std::uint16_t>(0, 0);
}

// Halves go up: 12345 tenths are 1234.5 mm and give 1235, where rounding to even would give 1234.
// 13107 mm · 5 just fits 16 bits at 65535; 13108 mm would need 65540, which must become 0, neither
// wrapped to 4 nor held at the limit.
INSTANTIATE_TEST_SUITE_P(Rows, DepthInSteps,
                         ::testing::Values(StepsCase{"millimetresKept", 1234, 1.0, 1000.0, 1234},
                                           StepsCase{"noDepthKept", 0, 0.1, 5000.0, 0},
                                           StepsCase{"tenthsRoundedToMillimetres", 12345, 0.1, 1000.0, 1235},
                                           StepsCase{"tenthsRoundedDown", 12344, 0.1, 1000.0, 1234},
                                           StepsCase{"millimetresToTumFifths", 3000, 1.0, 5000.0, 15000},
                                           StepsCase{"tenthsToTumFifths", 30001, 0.1, 5000.0, 15001},
                                           StepsCase{"tumLimit", 13107, 1.0, 5000.0, 65535},
                                           StepsCase{"beyondTheLimitNoDepth", 13108, 1.0, 5000.0, 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The depth a cloud was made of, read back off its points.
TEST(DepthOfCloud, IsTheDepthTheCloudWasMadeOf)
{
    cv::Mat depth(4, 5, CV_16UC1);
    // The upper bound is exclusive, so 65535 can't come up by chance and is set by hand below, as
    // is a 0, whose point is NaN and must be read back as 0.
    cv::randu(depth, 0, 65535);
    depth.at<std::uint16_t>(1, 2) = 0;
    depth.at<std::uint16_t>(3, 4) = 65535;
    const PinholeConverter model{5.0f, 4.0f, 1.1f, 0.8f};
    const cv::Mat cloud = convertDepthToPointCloud(depth, model);
    // The infinity norm is the largest difference at any pixel, so zero means every depth came
    // back exactly.
    EXPECT_EQ(cv::norm(depthOfCloud(cloud), depth, cv::NORM_INF), 0.0);
}

}  // namespace
