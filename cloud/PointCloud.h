#pragma once

#include <opencv2/core.hpp>

#include <limits>

// Conversions from the camera's images to the images the scene draws: free functions, images in,
// images out, no state.

// One world point per depth pixel: rows × columns of three 32-bit floats (X, Y, Z). `converter`
// is anything with `convertDepthToWorld(float depthX, float depthY, float depthZ)` returning a
// point with members x, y and z; it is called once per pixel that has a depth, with the column
// as depthX and the row as depthY. A depth of 0 is no measurement: its point is NaN in all three
// coordinates, which keeps the cloud organised while the viewer leaves the point out.
template <typename Converter>
cv::Mat convertDepthToPointCloud(const cv::Mat& depthImage, const Converter& converter)
{
    CV_Assert(depthImage.type() == CV_16UC1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cv::Mat cloud(depthImage.rows, depthImage.cols, CV_32FC3);
    for (int row = 0; row < depthImage.rows; ++row) {
        const auto* depth = depthImage.ptr<uint16_t>(row);
        auto* point = cloud.ptr<cv::Vec3f>(row);
        for (int column = 0; column < depthImage.cols; ++column) {
            if (depth[column] == 0) {
                point[column] = cv::Vec3f(nan, nan, nan);
                continue;
            }
            const auto world = converter.convertDepthToWorld(static_cast<float>(column), static_cast<float>(row),
                                                             static_cast<float>(depth[column]));
            point[column] = cv::Vec3f(world.x, world.y, world.z);
        }
    }
    return cloud;
}

// Depth turned into false colour: 0 to 4.096 m onto the JET map, deeper saturating at its red
// end. `millimetresPerUnit` is what one step of the depth image measures (1 for a 1 mm stream,
// 0.1 for a 100 µm one), so that a colour means the same distance from every camera.
void colorFromDepth(const cv::Mat& depthImage, double millimetresPerUnit, cv::Mat& colorImage);

// A red-green-blue colour frame turned into a blue-green-red image with its own pixels.
void colorFromColorFrame(const cv::Mat& colorFrameImage, cv::Mat& colorImage);

// The colour image brought to the depth image's size, for cameras that deliver colour at another
// resolution than depth: area interpolation when shrinking, linear when enlarging.
void fitColorToDepth(cv::Mat& colorImage, cv::Size depthSize);

// A frame as the window shows it and a cloud file holds it: a point per depth pixel and the
// colour of each, both with pixels of their own.
struct CloudFrame {
    cv::Mat cloud;
    cv::Mat color;
};

// The frame of a depth image and the blue-green-red colour image that goes with it, fitted to the
// depth image's size; an empty colour image gives the false colour of depth instead.
template <typename Converter>
CloudFrame makeCloudFrame(const cv::Mat& depthImage, const cv::Mat& colorImage, double millimetresPerUnit,
                          const Converter& converter)
{
    CloudFrame frame;
    frame.cloud = convertDepthToPointCloud(depthImage, converter);
    if (colorImage.empty()) {
        colorFromDepth(depthImage, millimetresPerUnit, frame.color);
    } else if (colorImage.size() == depthImage.size()) {
        colorImage.copyTo(frame.color);
    } else {
        frame.color = colorImage;
        fitColorToDepth(frame.color, depthImage.size());
    }
    return frame;
}
