// The depth filters and the range cut on small depth images whose results are worked out by hand.
#include "DepthFilters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes a depth image as nested lists, one per row, with 0 for a pixel without depth. There must
// be at least one row, and none shorter than the first, whose length sets the width. Values have
// to fit 16 bits.
cv::Mat depthOf(const std::vector<std::vector<int>>& rows)
{
    cv::Mat depth(static_cast<int>(rows.size()), static_cast<int>(rows.front().size()), CV_16UC1);
    for (int v = 0; v < depth.rows; ++v)
        for (int u = 0; u < depth.cols; ++u)
            depth.at<uint16_t>(v, u) = static_cast<uint16_t>(rows[static_cast<size_t>(v)][static_cast<size_t>(u)]);
    return depth;
}

// The image as one line of text, such as "1 5 / 2 6". Comparing texts compares the size too, as a
// row of two reads "1 5" and a column of two "1 / 5", and a failure shows both images whole.
std::string textOf(const cv::Mat& depth)
{
    std::string text;
    for (int v = 0; v < depth.rows; ++v) {
        for (int u = 0; u < depth.cols; ++u)
            text += (u > 0 ? " " : "") + std::to_string(depth.at<uint16_t>(v, u));
        text += v + 1 < depth.rows ? " / " : "";
    }
    return text;
}

// A depth image, the filter's one parameter, and what the filter makes of the image.
struct ImageCase {
    const char* name;
    std::vector<std::vector<int>> depth;
    // The side of a block for decimation, the widest gap to fill for the holes.
    int parameter;
    std::vector<std::vector<int>> expected;
};

class Decimation : public testing::TestWithParam<ImageCase> {};

// Zeros are left out before the median is taken, and with an even count the lower of the two
// middle depths is used, so the result is a depth that was measured and not a mean of two.
TEST_P(Decimation, GivesTheMedianOfEachBlocksDepths)
{
    const cv::Mat result = decimateDepth(depthOf(GetParam().depth), GetParam().parameter);
    EXPECT_EQ(textOf(result), textOf(depthOf(GetParam().expected)));
}

// In the first case 100, 200, 300, 400 have the middle pair 200 and 300, and the lower is taken.
// In the second the zero does not count: 100, 200, 300 give 200, where counting it would give 100.
// Across the edge, eight depths of 1000 and eight of 2000 give 1000; a mean would put a point at
// 1500, where there is no surface. Of the 5 by 3 image only whole blocks are used, so the last
// column and row vanish.
INSTANTIATE_TEST_SUITE_P(
    Blocks, Decimation,
    testing::Values(
        ImageCase{"fourDepthsTheLowerMiddle", {{100, 400}, {300, 200}}, 2, {{200}}},
        ImageCase{"threeDepthsTheMiddle", {{100, 0}, {300, 200}}, 2, {{200}}},
        ImageCase{"twoMissingTheLowerOfTheOthers", {{0, 700}, {0, 500}}, 2, {{500}}},
        ImageCase{"oneDepthItself", {{0, 0}, {0, 900}}, 2, {{900}}},
        ImageCase{"noDepthNone", {{0, 0}, {0, 0}}, 2, {{0}}},
        ImageCase{"rowsAndColumnsLeftOverDropped", {{1, 1, 5, 5, 9}, {1, 1, 5, 5, 9}, {9, 9, 9, 9, 9}}, 2, {{1, 5}}},
        ImageCase{
            "byFourAcrossAnEdgeNoDepthBetween",
            {{1000, 1000, 2000, 2000}, {1000, 1000, 2000, 2000}, {1000, 1000, 2000, 2000}, {1000, 1000, 2000, 2000}},
            4,
            {{1000}}},
        ImageCase{"byOneACopy", {{3, 0}, {0, 4}}, 1, {{3, 0}, {0, 4}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Both lists have the same length, one result for each frame.
struct TemporalCase {
    const char* name;
    std::vector<int> frames;    // one pixel's depth, frame after frame
    std::vector<int> expected;  // what smoothing gives for each
};

class Temporal : public testing::TestWithParam<TemporalCase> {};

// Alpha 0.5, threshold 20 mm, depths held for 2 frames, in 1 mm units.
TEST_P(Temporal, BlendsSmallChangesKeepsStepsAndHoldsDropouts)
{
    const TemporalSmoothing smoothing{0.5, 20.0, 2};
    // Carries the smoothed depths and the dropouts from frame to frame, so it has to outlive the
    // loop; a new one for each frame would leave nothing to blend with.
    TemporalState state;
    std::vector<int> results;
    for (int depth : GetParam().frames) {
        // The second pixel measures 1000 in every frame, next to one that changes or drops out, to
        // show that pixels do not affect each other.
        const cv::Mat out = smoothDepth(depthOf({{depth, 1000}}), smoothing, 1.0, state);
        results.push_back(out.at<uint16_t>(0, 0));
        EXPECT_EQ(out.at<uint16_t>(0, 1), 1000) << "a steady pixel moved";
    }
    EXPECT_EQ(results, GetParam().expected);
}

// Blending goes on from the last result, not from the last measurement: 1000 and 1010 give 1005,
// then 1005 and 1010 give 1007.5, rounded to 1008. A change of exactly 20 mm is still blended, to
// 1010, while one of 500 mm is taken over at once. A held depth also counts as the last result, so
// 1004 after a dropout becomes 1002. After the third missing frame in a row the pixel is empty.
INSTANTIATE_TEST_SUITE_P(
    Pixels, Temporal,
    testing::Values(TemporalCase{"smallChangeBlended", {1000, 1010, 1010}, {1000, 1005, 1008}},
                    TemporalCase{"stepEdgeStaysSharp", {1000, 1500, 1000}, {1000, 1500, 1000}},
                    TemporalCase{"changeAtTheThresholdBlended", {1000, 1020}, {1000, 1010}},
                    TemporalCase{"dropoutForOneFrameHeld", {1000, 0, 1000}, {1000, 1000, 1000}},
                    TemporalCase{
                        "dropoutHeldForTwoFramesThenLetGo", {1000, 0, 0, 0, 1100}, {1000, 1000, 1000, 0, 1100}},
                    TemporalCase{"returnAfterADropoutBlended", {1000, 0, 1004}, {1000, 1000, 1002}},
                    TemporalCase{"neverMeasuredStaysEmpty", {0, 0}, {0, 0}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// In 100 µm units the threshold is 200 steps: a 15 mm change is blended, a 25 mm one is not.
TEST(TemporalUnits, ThresholdIsInMillimetresWhateverTheUnit)
{
    const TemporalSmoothing smoothing{0.5, 20.0, 2};
    TemporalState state;
    // The first frame only fills the state, so its result is not needed.
    smoothDepth(depthOf({{10000, 10000}}), smoothing, 0.1, state);
    const cv::Mat out = smoothDepth(depthOf({{10150, 10250}}), smoothing, 0.1, state);
    // 10150 differs by 150 steps, within the 200, and is blended to (10000 + 10150) / 2 = 10075.
    // 10250 differs by 250 and passes unchanged.
    EXPECT_EQ(textOf(out), "10075 10250");
}

TEST(TemporalSize, AnotherFrameSizeStartsAnew)
{
    TemporalState state;
    smoothDepth(depthOf({{1000, 1000}}), TemporalSmoothing{}, 1.0, state);
    // The remembered pixels no longer correspond to those of the new frame, so the depth comes out
    // as it went in, without a trace of the earlier 1000.
    const cv::Mat out = smoothDepth(depthOf({{1010}}), TemporalSmoothing{}, 1.0, state);
    EXPECT_EQ(textOf(out), "1010");
}

class Holes : public testing::TestWithParam<ImageCase> {};

// A gap is a run of zeros along a row or a column with a depth at both ends. The larger of these
// two fills it, so a near object does not grow into the gap beside it.
TEST_P(Holes, FillsGapsUpToTheirSizeWithTheFartherNeighbour)
{
    const cv::Mat result = fillDepthHoles(depthOf(GetParam().depth), GetParam().parameter);
    EXPECT_EQ(textOf(result), textOf(depthOf(GetParam().expected)));
}

// A gap wider than the limit stays empty as a whole and is not filled in part: three pixels remain
// with a limit of 2 and are filled with 3. Zeros at the image's border have a depth on one side
// only and stay. The 2 by 2 hole is narrow enough to be filled, while the 3 by 3 one is too wide
// along rows and columns alike. A limit of 0 turns the filling off.
INSTANTIATE_TEST_SUITE_P(
    Gaps, Holes,
    testing::Values(ImageCase{"onePixel", {{500, 0, 600}}, 2, {{500, 600, 600}}},
                    ImageCase{"twoPixels", {{600, 0, 0, 500}}, 2, {{600, 600, 600, 500}}},
                    ImageCase{"threePixelsTooWide", {{500, 0, 0, 0, 600}}, 2, {{500, 0, 0, 0, 600}}},
                    ImageCase{"threePixelsWithThree", {{500, 0, 0, 0, 600}}, 3, {{500, 600, 600, 600, 600}}},
                    ImageCase{"atTheEdgeLeft", {{0, 500, 600, 0}}, 2, {{0, 500, 600, 0}}},
                    ImageCase{"alongAColumn", {{500}, {0}, {700}}, 1, {{500}, {700}, {700}}},
                    ImageCase{"twoByTwo",
                              {{9, 9, 9, 9}, {9, 0, 0, 9}, {9, 0, 0, 9}, {9, 9, 9, 9}},
                              2,
                              {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}},
                    ImageCase{"threeByThreeTooWideBothWays",
                              {{9, 9, 9, 9, 9}, {9, 0, 0, 0, 9}, {9, 0, 0, 0, 9}, {9, 0, 0, 0, 9}, {9, 9, 9, 9, 9}},
                              2,
                              {{9, 9, 9, 9, 9}, {9, 0, 0, 0, 9}, {9, 0, 0, 0, 9}, {9, 0, 0, 0, 9}, {9, 9, 9, 9, 9}}},
                    ImageCase{"offFillsNothing", {{500, 0, 600}}, 0, {{500, 0, 600}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A row of depths in the given unit and what the cut leaves of it; the limits in `range` are in
// metres.
struct RangeCase {
    const char* name;
    DepthRange range;
    double millimetresPerUnit;
    std::vector<int> depth;
    std::vector<int> expected;
};

class RangeCut : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeCut, DropsDepthsOutsideTheLimitsOnly)
{
    // Not const, since the cut writes into the image itself.
    cv::Mat depth = depthOf({GetParam().depth});
    cutDepthRange(depth, GetParam().range, GetParam().millimetresPerUnit);
    EXPECT_EQ(textOf(depth), textOf(depthOf({GetParam().expected})));
}

// Both limits belong to the range: 500 and 2500 stay, 499 and 2501 become 0. In units of 0.1 mm
// the same limits are 5000 and 25000, so a single step decides there too. With an infinite far
// limit even 65535, the largest 16-bit depth, is kept, and a near limit of 0 keeps a depth of 1.
// Pixels without depth stay 0 throughout.
INSTANTIATE_TEST_SUITE_P(
    Limits, RangeCut,
    testing::Values(
        RangeCase{"millimetres", {0.5, 2.5}, 1.0, {499, 500, 1500, 2500, 2501, 0}, {0, 500, 1500, 2500, 0, 0}},
        RangeCase{"hundredMicrometres", {0.5, 2.5}, 0.1, {4999, 5000, 25000, 25001}, {0, 5000, 25000, 0}},
        RangeCase{
            "nearOnly", {1.0, std::numeric_limits<double>::infinity()}, 1.0, {999, 1000, 65535}, {0, 1000, 65535}},
        RangeCase{"farOnly", {0.0, 1.0}, 1.0, {1, 1000, 1001}, {1, 1000, 0}},
        RangeCase{"allKeepsAll", DepthRange{}, 1.0, {1, 65535, 0}, {1, 65535, 0}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
