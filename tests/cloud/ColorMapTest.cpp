// The colour maps of depth at known depths, over the span of the depth range, and the colour
// bar's labels.
#include "PointCloud.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>

namespace {

struct MapCase {
    const char* name;
    ColorMap map;
    // Blue-green-red at the near limit, half way and the far limit, as the maps' published
    // tables have them (matplotlib's viridis, Google's turbo, MATLAB's jet).
    cv::Vec3b nearColor;
    cv::Vec3b middleColor;
    cv::Vec3b farColor;
};

void PrintTo(const MapCase& c, std::ostream* os)
{
    *os << c.name;
}

bool close(cv::Vec3b a, cv::Vec3b b)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 2)
            return false;
    return true;
}

class ColorMaps : public testing::TestWithParam<MapCase> {};

// Range 0.5 to 2.5 m: 0.5 m the map's low end, 1.5 m its middle, 2.5 m and beyond its high end,
// nearer than 0.5 m the low end; the same in 100 µm units.
TEST_P(ColorMaps, SpanTheDepthRange)
{
    for (const double millimetresPerUnit : {1.0, 0.1}) {
        cv::Mat depth(1, 5, CV_16UC1);
        const int depthsMm[] = {500, 1500, 2500, 3000, 300};
        for (int i = 0; i < 5; ++i)
            depth.at<uint16_t>(0, i) = static_cast<uint16_t>(depthsMm[i] / millimetresPerUnit);
        cv::Mat color;
        colorFromDepth(depth, millimetresPerUnit, GetParam().map, colorSpanOf({0.5, 2.5}), color);
        ASSERT_EQ(color.type(), CV_8UC3);
        EXPECT_TRUE(close(color.at<cv::Vec3b>(0, 0), GetParam().nearColor)) << color.at<cv::Vec3b>(0, 0);
        EXPECT_TRUE(close(color.at<cv::Vec3b>(0, 1), GetParam().middleColor)) << color.at<cv::Vec3b>(0, 1);
        EXPECT_TRUE(close(color.at<cv::Vec3b>(0, 2), GetParam().farColor)) << color.at<cv::Vec3b>(0, 2);
        EXPECT_EQ(color.at<cv::Vec3b>(0, 3), color.at<cv::Vec3b>(0, 2)) << "beyond the far limit";
        EXPECT_EQ(color.at<cv::Vec3b>(0, 4), color.at<cv::Vec3b>(0, 0)) << "nearer than the near limit";
    }
}

// The bar runs from the high end at the top to the low end at the bottom.
TEST_P(ColorMaps, BarHasTheMapsEndsAtItsEnds)
{
    const cv::Mat bar = colorBarImage(GetParam().map, 4, 100);
    ASSERT_EQ(bar.size(), cv::Size(4, 100));
    EXPECT_TRUE(close(bar.at<cv::Vec3b>(0, 3), GetParam().farColor)) << bar.at<cv::Vec3b>(0, 3);
    EXPECT_TRUE(close(bar.at<cv::Vec3b>(99, 0), GetParam().nearColor)) << bar.at<cv::Vec3b>(99, 0);
}

INSTANTIATE_TEST_SUITE_P(Maps, ColorMaps,
                         testing::Values(MapCase{"jet", ColorMap::jet, {128, 0, 0}, {126, 255, 130}, {0, 0, 128}},
                                         MapCase{"turbo", ColorMap::turbo, {59, 18, 48}, {60, 252, 164}, {3, 4, 122}},
                                         MapCase{
                                             "viridis", ColorMap::viridis, {84, 1, 68}, {140, 145, 33}, {37, 231, 253}},
                                         MapCase{"gray", ColorMap::gray, {0, 0, 0}, {128, 128, 128}, {255, 255, 255}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Without a range the first false colour, pixel for pixel.
TEST(ColorMapDefault, IsJetFromZeroToFourMetres)
{
    cv::Mat depth(1, 4, CV_16UC1);
    depth.at<uint16_t>(0, 0) = 0;
    depth.at<uint16_t>(0, 1) = 1000;
    depth.at<uint16_t>(0, 2) = 4096;
    depth.at<uint16_t>(0, 3) = 9000;
    cv::Mat expected;
    depth.convertTo(expected, CV_8U, 255.0 / 4096.0);
    cv::applyColorMap(expected, expected, cv::COLORMAP_JET);
    cv::Mat color;
    colorFromDepth(depth, 1.0, ColorMap::jet, colorSpanOf(DepthRange{}), color);
    EXPECT_EQ(cv::norm(color, expected, cv::NORM_INF), 0.0);
}

struct SpanCase {
    const char* name;
    DepthRange range;
    DepthSpan span;
};

class ColorSpans : public testing::TestWithParam<SpanCase> {};

TEST_P(ColorSpans, FollowTheRange)
{
    const DepthSpan span = colorSpanOf(GetParam().range);
    EXPECT_DOUBLE_EQ(span.lowMillimetres, GetParam().span.lowMillimetres);
    EXPECT_DOUBLE_EQ(span.highMillimetres, GetParam().span.highMillimetres);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ColorSpans,
    testing::Values(SpanCase{"none", DepthRange{}, {0.0, 4096.0}}, SpanCase{"both", {0.5, 2.5}, {500.0, 2500.0}},
                    SpanCase{"nearOnly", {1.0, std::numeric_limits<double>::infinity()}, {1000.0, 4096.0}},
                    SpanCase{"nearBeyondTheDefault", {5.0, std::numeric_limits<double>::infinity()}, {5000.0, 6000.0}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ColorBarLabels, SayTheMetresEvenlyFromTheLowEnd)
{
    const std::vector<ColorBarLabel> labels = colorBarLabels({500.0, 2500.0}, 5);
    ASSERT_EQ(labels.size(), 5U);
    const char* texts[] = {"0.50 m", "1.00 m", "1.50 m", "2.00 m", "2.50 m"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(labels[static_cast<size_t>(i)].text, texts[i]);
        EXPECT_DOUBLE_EQ(labels[static_cast<size_t>(i)].fromBottom, i / 4.0);
    }
}

TEST(ColorMapNames, RoundTripAndCycle)
{
    for (const ColorMap map : {ColorMap::jet, ColorMap::turbo, ColorMap::viridis, ColorMap::gray})
        EXPECT_EQ(colorMapNamed(colorMapName(map)), map);
    EXPECT_EQ(colorMapNamed("grey"), ColorMap::gray);
    EXPECT_EQ(colorMapNamed("hot"), std::nullopt);
    EXPECT_EQ(nextColorMap(ColorMap::jet), ColorMap::turbo);
    EXPECT_EQ(nextColorMap(ColorMap::gray), ColorMap::jet);
}

}  // namespace
