#include "PointCloud.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Call {
    float x, y, z;
};

// Records every call and answers with values that tell the inputs apart.
struct RecordingConverter {
    mutable std::vector<Call> calls;

    cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const
    {
        calls.push_back({depthX, depthY, depthZ});
        return {depthX * 1000.0f + depthY + 0.25f, -depthY * 3.0f - 0.5f, depthZ * 0.001f + 7.0f};
    }
};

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
    const auto expected = converter.convertDepthToWorld(0.0f, 0.0f, 1234.0f);
    const auto point = cloud.at<cv::Vec3f>(0, 0);
    EXPECT_EQ(point[0], expected.x);
    EXPECT_EQ(point[1], expected.y);
    EXPECT_EQ(point[2], expected.z);
}

TEST(ConvertDepthToPointCloud, CallsTheConverterOncePerPixelInRowMajorOrderWithColumnsAsX)
{
    const int rows = 3, cols = 4;
    cv::Mat depth = depthFixture(rows, cols);
    depth.at<uint16_t>(1, 2) = 0;  // pixels without depth are converted like any other
    const RecordingConverter converter;

    const cv::Mat cloud = convertDepthToPointCloud(depth, converter);

    ASSERT_EQ(converter.calls.size(), static_cast<size_t>(rows * cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const Call& call = converter.calls[static_cast<size_t>(r * cols + c)];
            EXPECT_EQ(call.x, static_cast<float>(c));
            EXPECT_EQ(call.y, static_cast<float>(r));
            EXPECT_EQ(call.z, static_cast<float>(depth.at<uint16_t>(r, c)));
            const auto expected = RecordingConverter().convertDepthToWorld(call.x, call.y, call.z);
            const auto point = cloud.at<cv::Vec3f>(r, c);
            EXPECT_EQ(point, cv::Vec3f(expected.x, expected.y, expected.z)) << "at row " << r << ", column " << c;
        }
    }
}

// A depth image over a frame whose rows are padded has a step larger than a packed row; the
// padding must neither be read as depth nor shift later rows.
TEST(ConvertDepthToPointCloud, HonoursTheRowStepOfAPaddedImage)
{
    const cv::Mat padded = depthFixture(3, 7);
    const cv::Mat depth = padded(cv::Rect(0, 0, 5, 3));
    ASSERT_FALSE(depth.isContinuous());
    const RecordingConverter converter;

    const cv::Mat cloud = convertDepthToPointCloud(depth, converter);

    ASSERT_EQ(cloud.size(), cv::Size(5, 3));
    ASSERT_EQ(converter.calls.size(), 15u);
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

}  // namespace
