/*
 * Holds the conversion of depth images to point clouds against converters whose answers are known.
 * A recording converter shows which pixels are converted, in which order and with which arguments,
 * while pixels of depth 0 must become NaN points without a call. Lens converters then check when a
 * pinhole model may be read off a converter, and that makeCloudFrame gives bit for bit the cloud
 * of the plain conversion, whole or decimated. The fixtures give pixels values that reveal a
 * mix-up of rows, columns or padding.
 */
#include "PointCloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Call {
    float x, y, z;
};

// Records every call and answers with values that tell the inputs apart.
struct RecordingConverter {
    // Mutable because the conversion method is const and the tests hold const converters. The
    // record lives in the object itself, so the counts come out only if the conversion calls the
    // converter it was given, not a copy, and not from several threads at once.
    mutable std::vector<Call> calls;

    cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const
    {
        calls.push_back({depthX, depthY, depthZ});
        // Column 3, row 2, depth 204 gives about (3002.25, -6.5, 7.204); with column and row
        // swapped x would be 2003.25.
        return {depthX * 1000.0f + depthY + 0.25f, -depthY * 3.0f - 0.5f, depthZ * 0.001f + 7.0f};
    }
};

// Row 2, column 3 holds 204. The added 1 keeps the first pixel from being 0, which would mean no
// depth; values stay distinct up to 100 columns.
cv::Mat depthFixture(int rows, int cols)
{
    cv::Mat depth(rows, cols, CV_16UC1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            depth.at<uint16_t>(r, c) = static_cast<uint16_t>(r * 100 + c + 1);
    return depth;
}

TEST(ConvertDepthToPointCloud, OnePixelImageHoldsExactlyTheConvertersAnswer)
{
    const cv::Mat depth(1, 1, CV_16UC1, cv::Scalar(1234));
    const RecordingConverter converter;

    const cv::Mat cloud = convertDepthToPointCloud(depth, converter);

    ASSERT_EQ(cloud.rows, 1);
    ASSERT_EQ(cloud.cols, 1);
    ASSERT_EQ(cloud.type(), CV_32FC3);
    // This call is recorded too, which does no harm as this test doesn't count calls.
    const auto expected = converter.convertDepthToWorld(0.0f, 0.0f, 1234.0f);
    const auto point = cloud.at<cv::Vec3f>(0, 0);
    EXPECT_EQ(point[0], expected.x);
    EXPECT_EQ(point[1], expected.y);
    EXPECT_EQ(point[2], expected.z);
}

// All three coordinates must be NaN; a point with just some of them NaN doesn't count as empty.
bool isNanPoint(const cv::Vec3f& point)
{
    return std::isnan(point[0]) && std::isnan(point[1]) && std::isnan(point[2]);
}

TEST(ConvertDepthToPointCloud, CallsTheConverterOncePerPixelWithDepthInRowMajorOrderWithColumnsAsX)
{
    const int rows = 3, cols = 4;
    cv::Mat depth = depthFixture(rows, cols);
    // Pixels without depth at the first, an inner and the last position.
    depth.at<uint16_t>(0, 0) = 0;
    depth.at<uint16_t>(1, 2) = 0;
    depth.at<uint16_t>(2, 3) = 0;
    const RecordingConverter converter;

    const cv::Mat cloud = convertDepthToPointCloud(depth, converter);

    ASSERT_EQ(cloud.size(), depth.size());
    std::vector<Call> expectedCalls;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const uint16_t d = depth.at<uint16_t>(r, c);
            const auto point = cloud.at<cv::Vec3f>(r, c);
            if (d == 0) {
                EXPECT_TRUE(isNanPoint(point)) << "at row " << r << ", column " << c << ": " << point;
                continue;
            }
            expectedCalls.push_back({static_cast<float>(c), static_cast<float>(r), static_cast<float>(d)});
            // A temporary converter works out the expected point, so that the record under test
            // isn't lengthened by the test's own calls.
            const auto expected = RecordingConverter().convertDepthToWorld(
                expectedCalls.back().x, expectedCalls.back().y, expectedCalls.back().z);
            EXPECT_EQ(point, cv::Vec3f(expected.x, expected.y, expected.z)) << "at row " << r << ", column " << c;
        }
    }
    // Stops the test on a different count, as the loop below indexes both lists. Here 12 pixels
    // less 3 without depth leave 9 calls.
    ASSERT_EQ(converter.calls.size(), expectedCalls.size());
    for (size_t i = 0; i < expectedCalls.size(); ++i) {
        EXPECT_EQ(converter.calls[i].x, expectedCalls[i].x) << "call " << i;
        EXPECT_EQ(converter.calls[i].y, expectedCalls[i].y) << "call " << i;
        EXPECT_EQ(converter.calls[i].z, expectedCalls[i].z) << "call " << i;
    }
}

// Only 0 means "no measurement": the smallest and the largest depth are converted.
struct DepthCase {
    uint16_t depth;
    bool converted;
};

void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << "depth " << c.depth;
}

class OnePixelDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(OnePixelDepth, IsConvertedUnlessZero)
{
    const cv::Mat depth(1, 1, CV_16UC1, cv::Scalar(GetParam().depth));
    const RecordingConverter converter;

    // The point is copied out, as the cloud is a temporary that is gone after this statement.
    const auto point = convertDepthToPointCloud(depth, converter).at<cv::Vec3f>(0, 0);

    EXPECT_EQ(converter.calls.size(), GetParam().converted ? 1u : 0u);
    EXPECT_EQ(isNanPoint(point), !GetParam().converted) << point;
}

INSTANTIATE_TEST_SUITE_P(Depths, OnePixelDepth,
                         testing::Values(DepthCase{0, false}, DepthCase{1, true}, DepthCase{65535, true}),
                         [](const auto& testCase) { return "depth" + std::to_string(testCase.param.depth); });

// With nothing to convert, the cloud must still have one point for each pixel, so that cloud and
// image positions keep matching.
TEST(ConvertDepthToPointCloud, ImageWithoutAnyDepthKeepsItsShapeAllNan)
{
    const cv::Mat depth(4, 6, CV_16UC1, cv::Scalar(0));
    const RecordingConverter converter;

    const cv::Mat cloud = convertDepthToPointCloud(depth, converter);

    ASSERT_EQ(cloud.size(), depth.size());
    ASSERT_EQ(cloud.type(), CV_32FC3);
    EXPECT_TRUE(converter.calls.empty());
    for (int r = 0; r < cloud.rows; ++r)
        for (int c = 0; c < cloud.cols; ++c)
            EXPECT_TRUE(isNanPoint(cloud.at<cv::Vec3f>(r, c))) << "at row " << r << ", column " << c;
}

// A depth image over a frame whose rows are padded has a step larger than a packed row; the
// padding must neither be read as depth nor shift later rows.
TEST(ConvertDepthToPointCloud, HonoursTheRowStepOfAPaddedImage)
{
    // The view takes 5 of 7 columns, so a row uses 10 of its 14 bytes. Code that took the rows as
    // packed would read 6, from row 0's padding, as the first depth of row 1 instead of 101.
    const cv::Mat padded = depthFixture(3, 7);
    const cv::Mat depth = padded(cv::Rect(0, 0, 5, 3));
    ASSERT_FALSE(depth.isContinuous());
    const RecordingConverter converter;

    const cv::Mat cloud = convertDepthToPointCloud(depth, converter);

    ASSERT_EQ(cloud.size(), cv::Size(5, 3));
    ASSERT_EQ(converter.calls.size(), 15u);
    // The recorded column and row lead back to the pixel in the padded image, whose value must be
    // the depth passed.
    for (const Call& call : converter.calls)
        EXPECT_EQ(call.z, static_cast<float>(padded.at<uint16_t>(static_cast<int>(call.y), static_cast<int>(call.x))));
}

TEST(ConvertDepthToPointCloud, EmptyDepthImageGivesAnEmptyCloudWithoutCalls)
{
    const RecordingConverter converter;
    const cv::Mat cloud = convertDepthToPointCloud(cv::Mat(0, 0, CV_16UC1), converter);
    EXPECT_TRUE(cloud.empty());
    EXPECT_TRUE(converter.calls.empty());
}

// Lens models a converter may have: OpenNI2's pinhole for images of its own size (as the library
// computes it), and others that the model read off it must not stand in for.
struct LensConverter {
    // The lens comes first because the cases below fill this aggregate by position: lens, width,
    // height, then optionally the two factors.
    enum class Lens { pinhole, radialDistortion, depthOffset } lens;
    float width, height;  // the size the converter was made for
    float xzFactor = 1.1f, yzFactor = 0.83f;

    cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const
    {
        // Column 0 maps to -0.5 and column 32 of 64 to 0. Clouds are compared by their bits, so
        // even a reordering of this float arithmetic could matter.
        const float normalizedX = depthX / width - 0.5f;
        const float normalizedY = 0.5f - depthY / height;
        cv::Point3f world{normalizedX * depthZ * xzFactor, normalizedY * depthZ * yzFactor, depthZ};
        // The distortion vanishes at the image's centre and reaches a factor of 1.05 at the first
        // corner, where r2 is 0.5, so comparing the centre alone would not tell this lens from a
        // pinhole.
        if (lens == Lens::radialDistortion) {
            const float r2 = normalizedX * normalizedX + normalizedY * normalizedY;
            world.x *= 1.0f + 0.1f * r2;
            world.y *= 1.0f + 0.1f * r2;
        } else if (lens == Lens::depthOffset) {
            // Only z changes; x and y stay those of the pinhole, so a comparison must look at z
            // too.
            world.z += 5.0f;
        }
        return world;
    }
};

struct LensCase {
    const char* name;
    LensConverter converter;
    bool modelled;
};

class PinholeModel : public ::testing::TestWithParam<LensCase> {};

// A repeatable mix: a fifth of the pixels have no depth (in row 0 columns 0, 5, 10 and so on), the
// others lie between 400 and 3999.
cv::Mat millimetreDepth(int rows, int cols)
{
    cv::Mat depth(rows, cols, CV_16UC1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            depth.at<uint16_t>(r, c) =
                static_cast<uint16_t>((r * 37 + c * 101) % 5 == 0 ? 0 : 400 + (r * 53 + c * 17) % 3600);
    return depth;
}

// Compares bytes because NaN is unequal to itself, so an ordinary comparison would fail at pixels
// without depth. It reads each image as one block, which needs both to be continuous.
bool sameBits(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

// The cloud is checked for refused lenses as well: without a model, makeCloudFrame must still give
// what the converter itself gives.
TEST_P(PinholeModel, IsReadOffOnlyAConverterItAnswersForAndLeavesEveryCloudAsTheConvertersOwn)
{
    const LensCase& lens = GetParam();
    const cv::Mat depth = millimetreDepth(48, 64);
    const auto model = pinholeModelOf(lens.converter, depth.size());
    EXPECT_EQ(model.has_value(), lens.modelled);

    TemporalState temporal;
    const CloudFrame frame = makeCloudFrame(depth, cv::Mat(), 1.0, lens.converter, ViewSettings{}, temporal);
    EXPECT_TRUE(sameBits(frame.cloud, convertDepthToPointCloud(depth, lens.converter)));

    ViewSettings decimated;
    decimated.decimation = 2;
    const CloudFrame halved = makeCloudFrame(depth, cv::Mat(), 1.0, lens.converter, decimated, temporal);
    // Filters the same depth again with the same temporal state, so the comparison needs this
    // second run to give the depth that makeCloudFrame used.
    const cv::Mat halvedDepth = filterDepth(depth, decimated, 1.0, temporal);
    // The converter still expects pixels of the full 64 x 48 image; the block converter stands
    // between it and the 32 x 24 image's block positions.
    EXPECT_TRUE(sameBits(halved.cloud,
                         convertDepthToPointCloud(halvedDepth, BlockConverter<LensConverter>{lens.converter, 2})));
}

using Lens = LensConverter::Lens;
// A converter made for 32 x 24 puts column 63 at 63 / 32 - 0.5, about 1.47, where one for this
// image has 0.48, so it is refused although its lens is a pinhole. The wide and flat factors show
// that the model takes them from the converter.
INSTANTIATE_TEST_SUITE_P(Lenses, PinholeModel,
                         ::testing::Values(LensCase{"pinhole", {Lens::pinhole, 64, 48}, true},
                                           LensCase{"pinholeWideAndFlat", {Lens::pinhole, 64, 48, 3.7f, 0.02f}, true},
                                           LensCase{"pinholeForAnotherSize", {Lens::pinhole, 32, 24}, false},
                                           LensCase{"radialDistortion", {Lens::radialDistortion, 64, 48}, false},
                                           LensCase{"depthOffset", {Lens::depthOffset, 64, 48}, false}),
                         [](const ::testing::TestParamInfo<LensCase>& param) { return std::string(param.param.name); });

// The lens alone would qualify, but an empty image has no pixel to check a model on, so none may
// be returned.
TEST(PinholeModel, IsNotReadOffForAnEmptyImage)
{
    EXPECT_FALSE(pinholeModelOf(LensConverter{Lens::pinhole, 64, 48}, cv::Size()).has_value());
}

}  // namespace
