/*
 * Checks the colours that go with a depth image: false colours computed from the depth, a colour
 * frame with red and blue swapped, and a colour image resized to the depth image's size. The
 * expected false colours come from OpenCV's jet map through `jetColorOf`, so those cases pin down
 * the scale from depth to level and not the map's own table. The frame tests also compare buffers,
 * because `cv::Mat` headers can share pixels and a conversion could otherwise overwrite its input.
 * Resizing works on the image it is given, which has to stay untouched if the size already fits.
 */
#include "PointCloud.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

// Colours a single gray pixel, so the result is what the map holds for that level, in blue, green,
// red order. Levels run from 0 to 255.
cv::Vec3b jetColorOf(int level)
{
    cv::Mat gray(1, 1, CV_8UC1, cv::Scalar(level));
    cv::Mat color;
    cv::applyColorMap(gray, color, cv::COLORMAP_JET);
    return color.at<cv::Vec3b>(0, 0);
}

// One depth with its unit and the level it must reach: depth * millimetresPerUnit * 255 / 4096,
// rounded and held at 255.
struct DepthToLevel {
    uint16_t depth;
    double millimetresPerUnit;
    int level;
};

void PrintTo(const DepthToLevel& c, std::ostream* os)
{
    *os << c.depth << " x " << c.millimetresPerUnit << " mm";
}

class ColorFromDepth : public testing::TestWithParam<DepthToLevel> {};

// 0 to 4.096 m onto the map's 256 levels, whichever unit the depth is in.
TEST_P(ColorFromDepth, MapsDistanceOnAFixedScaleBeforeTheJetMap)
{
    const auto [depth, millimetresPerUnit, level] = GetParam();
    // All pixels have the same depth; the last one is compared below, so a conversion that stops
    // early is noticed.
    const cv::Mat depthImage(2, 3, CV_16UC1, cv::Scalar(depth));
    cv::Mat colorImage;

    colorFromDepth(depthImage, millimetresPerUnit, colorImage);

    ASSERT_EQ(colorImage.type(), CV_8UC3);
    ASSERT_EQ(colorImage.size(), depthImage.size());
    // Neighbouring levels must look different, or the case would not tell them apart.
    if (level > 0) {
        ASSERT_NE(jetColorOf(level), jetColorOf(level - 1));
    }
    EXPECT_EQ(colorImage.at<cv::Vec3b>(1, 2), jetColorOf(level)) << "depth " << depth;
}

// The depths sit on both sides of a rounding step: 8 mm gives 0.498 and stays at level 0, 4087 mm
// gives 254.44 and level 254, 4088 mm gives 254.502 and level 255. From there on the level stays
// at 255 and does not wrap round, up to the largest 16-bit depth. 2000 mm gives 124.51, so cutting
// off the fraction instead of rounding would miss level 125.
INSTANTIATE_TEST_SUITE_P(Depths, ColorFromDepth,
                         testing::Values(DepthToLevel{0, 1.0, 0}, DepthToLevel{1, 1.0, 0}, DepthToLevel{8, 1.0, 0},
                                         DepthToLevel{2000, 1.0, 125}, DepthToLevel{2048, 1.0, 128},
                                         DepthToLevel{4087, 1.0, 254}, DepthToLevel{4088, 1.0, 255},
                                         DepthToLevel{4095, 1.0, 255}, DepthToLevel{4096, 1.0, 255},
                                         DepthToLevel{65535, 1.0, 255},
                                         // 100 µm: the same distances, ten times the numbers.
                                         DepthToLevel{0, 0.1, 0}, DepthToLevel{80, 0.1, 0},
                                         DepthToLevel{20000, 0.1, 125}, DepthToLevel{40870, 0.1, 254},
                                         DepthToLevel{40880, 0.1, 255}, DepthToLevel{65535, 0.1, 255}));

TEST(ColorFromDepthImage, PixelsWithoutDepthGetTheMapsFirstColourAndNearDepthsAreBlue)
{
    cv::Mat depthImage(1, 2, CV_16UC1);
    depthImage.at<uint16_t>(0, 0) = 0;
    // 60 m is far beyond the scale's 4.096 m, so it gets the last level.
    depthImage.at<uint16_t>(0, 1) = 60000;
    cv::Mat colorImage;

    colorFromDepth(depthImage, 1.0, colorImage);

    const cv::Vec3b none = colorImage.at<cv::Vec3b>(0, 0);
    const cv::Vec3b far = colorImage.at<cv::Vec3b>(0, 1);
    // A missing depth is simply distance zero to the map, so its colour does not tell it from a
    // very near depth.
    EXPECT_EQ(none, jetColorOf(0));
    EXPECT_GT(none[0], none[2]) << "no depth is at the blue end";
    EXPECT_GT(far[2], far[0]) << "far is at the red end";
}

TEST(ColorFromColorFrame, SwapsRedAndBlueIntoABufferOfItsOwn)
{
    cv::Mat frame(2, 2, CV_8UC3);
    frame.at<cv::Vec3b>(0, 0) = {10, 20, 30};
    frame.at<cv::Vec3b>(0, 1) = {40, 50, 60};
    frame.at<cv::Vec3b>(1, 0) = {70, 80, 90};
    frame.at<cv::Vec3b>(1, 1) = {255, 0, 128};
    // A deep copy; plain assignment would share the pixels and change along with the frame.
    const cv::Mat original = frame.clone();
    cv::Mat colorImage;

    colorFromColorFrame(frame, colorImage);

    ASSERT_EQ(colorImage.type(), CV_8UC3);
    ASSERT_EQ(colorImage.size(), frame.size());
    EXPECT_EQ(colorImage.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));
    EXPECT_EQ(colorImage.at<cv::Vec3b>(0, 1), cv::Vec3b(60, 50, 40));
    EXPECT_EQ(colorImage.at<cv::Vec3b>(1, 0), cv::Vec3b(90, 80, 70));
    // Three different values, including both extremes, show that only the outer channels change
    // places and that none is scaled.
    EXPECT_EQ(colorImage.at<cv::Vec3b>(1, 1), cv::Vec3b(128, 0, 255));
    // The largest difference in any channel, so zero means that not one byte of the frame has
    // changed.
    EXPECT_EQ(cv::norm(frame, original, cv::NORM_INF), 0.0) << "the frame was written";
    EXPECT_NE(colorImage.data, frame.data);
}

TEST(ColorFromColorFrame, NeverWritesIntoAFrameTheColourImageStillSharesAndTakesItsSize)
{
    cv::Mat frame(1, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    const cv::Mat original = frame.clone();
    // Size and type already match what the conversion produces, and OpenCV reuses such a buffer as
    // its output. The conversion must therefore let go of this one first, or it would swap the
    // frame's own pixels.
    cv::Mat colorImage = frame;  // a header over the frame's own pixels

    colorFromColorFrame(frame, colorImage);

    EXPECT_EQ(cv::norm(frame, original, cv::NORM_INF), 0.0);
    EXPECT_EQ(colorImage.at<cv::Vec3b>(0, 2), cv::Vec3b(3, 2, 1));

    // The image still holds the 1 by 3 result, so its buffer has to be replaced. `cv::Size` takes
    // the width first: 4 rows of 5 columns are Size(5, 4).
    const cv::Mat larger(4, 5, CV_8UC3, cv::Scalar(9, 8, 7));
    colorFromColorFrame(larger, colorImage);
    EXPECT_EQ(colorImage.size(), cv::Size(5, 4));
}

TEST(FitColorToDepth, LeavesAnImageOfTheDepthSizeAlone)
{
    cv::Mat colorImage(4, 6, CV_8UC3, cv::Scalar(1, 2, 3));
    const uchar* before = colorImage.data;
    fitColorToDepth(colorImage, cv::Size(6, 4));
    // The same address shows that the pixels were neither copied nor resampled.
    EXPECT_EQ(colorImage.data, before);
}

// Shrinking by three: area interpolation averages each 3×3 block, where linear interpolation
// would pick its centre pixel.
TEST(FitColorToDepth, ShrinksByAveragingAreas)
{
    cv::Mat colorImage(6, 6, CV_8UC3, cv::Scalar(0, 0, 0));
    // The centre of the top left block, the only pixel that is not black: 90 / 9 = 10 when
    // averaged, but 90 if only the centre were taken.
    colorImage.at<cv::Vec3b>(1, 1) = {90, 90, 90};
    fitColorToDepth(colorImage, cv::Size(2, 2));
    ASSERT_EQ(colorImage.size(), cv::Size(2, 2));
    EXPECT_EQ(colorImage.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 10, 10));
    EXPECT_EQ(colorImage.at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 0));
}

TEST(FitColorToDepth, EnlargesLinearly)
{
    cv::Mat colorImage(1, 2, CV_8UC3);
    colorImage.at<cv::Vec3b>(0, 0) = {0, 0, 0};
    colorImage.at<cv::Vec3b>(0, 1) = {200, 100, 40};
    fitColorToDepth(colorImage, cv::Size(4, 2));
    ASSERT_EQ(colorImage.size(), cv::Size(4, 2));
    EXPECT_EQ(colorImage.type(), CV_8UC3);
    // Between the two source pixels the colour is blended, not copied from the nearer one.
    const cv::Vec3b middle = colorImage.at<cv::Vec3b>(0, 1);
    EXPECT_GT(middle[0], 0);
    EXPECT_LT(middle[0], 200);
}

}  // namespace
