#pragma once

#include "DepthFilters.h"
#include "ViewSettings.h"

#include <opencv2/core.hpp>

#include <limits>
#include <optional>
#include <string>
#include <vector>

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

// The depths the false colour spans, in millimetres: nearer ones get its low end's colour, deeper
// ones its high end's.
struct DepthSpan {
    double lowMillimetres = 0.0;
    double highMillimetres = 4096.0;
};
// The depth range's, so that colours stay put from frame to frame: 0 to 4.096 m without one, from
// the near limit to 4.096 m (or a metre beyond it) without a far limit.
DepthSpan colorSpanOf(const DepthRange& range);

// Depth turned into false colour over `span`. `millimetresPerUnit` is what one step of the depth
// image measures (1 for a 1 mm stream, 0.1 for a 100 µm one), so that a colour means the same
// distance from every camera.
void colorFromDepth(const cv::Mat& depthImage, double millimetresPerUnit, ColorMap map, DepthSpan span,
                    cv::Mat& colorImage);
// The viewer's first false colour: 0 to 4.096 m onto the JET map, deeper saturating at its red end.
void colorFromDepth(const cv::Mat& depthImage, double millimetresPerUnit, cv::Mat& colorImage);

// As the command line and the cloud files name them: jet, turbo, viridis, gray.
const char* colorMapName(ColorMap map);
std::optional<ColorMap> colorMapNamed(const std::string& name);  // "grey" too
ColorMap nextColorMap(ColorMap map);                             // in the order above, round

// The map as a bar `width` × `height` pixels, blue-green-red, its high end at the top.
cv::Mat colorBarImage(ColorMap map, int width, int height);
// `count` labels evenly up the bar, from its low end, in metres ("0.50 m").
struct ColorBarLabel {
    double fromBottom;  // 0 at the low end, 1 at the high end
    std::string text;
};
std::vector<ColorBarLabel> colorBarLabels(DepthSpan span, int count);

// A red-green-blue colour frame turned into a blue-green-red image with its own pixels.
void colorFromColorFrame(const cv::Mat& colorFrameImage, cv::Mat& colorImage);

// The colour image brought to the depth image's size, for cameras that deliver colour at another
// resolution than depth: area interpolation when shrinking, linear when enlarging.
void fitColorToDepth(cv::Mat& colorImage, cv::Size depthSize);

// A frame as the window shows it and a cloud file holds it: a point per pixel of the (perhaps
// decimated) depth image and the colour of each, both with pixels of their own.
struct CloudFrame {
    cv::Mat cloud;
    cv::Mat color;
};

// The depth image after the filters of `settings` and its range cut: the image itself when they
// do nothing. `temporal` goes on from frame to frame; it is emptied while smoothing is off. An
// image smaller than a block of the decimation is not decimated.
cv::Mat filterDepth(const cv::Mat& depthImage, const ViewSettings& settings, double millimetresPerUnit,
                    TemporalState& temporal);

// A converter for the pixels of a depth image decimated by `factor`: each pixel stands for the
// centre of its block in the full image.
template <typename Converter>
struct BlockConverter {
    const Converter& converter;
    int factor;

    auto convertDepthToWorld(float depthX, float depthY, float depthZ) const
    {
        const float offset = static_cast<float>(factor - 1) * 0.5f;
        return converter.convertDepthToWorld(depthX * static_cast<float>(factor) + offset,
                                             depthY * static_cast<float>(factor) + offset, depthZ);
    }
};

// The frame of a depth image and the blue-green-red colour image that goes with it, as `settings`
// have it shown: filtered, cut to the range, coloured by the colour image fitted to the (perhaps
// decimated) depth image's size or, without one or when asked, by the false colour of depth.
template <typename Converter>
CloudFrame makeCloudFrame(const cv::Mat& depthImage, const cv::Mat& colorImage, double millimetresPerUnit,
                          const Converter& converter, const ViewSettings& settings, TemporalState& temporal)
{
    const cv::Mat depth = filterDepth(depthImage, settings, millimetresPerUnit, temporal);
    CloudFrame frame;
    const bool decimated = depth.size() != depthImage.size();
    frame.cloud = decimated ? convertDepthToPointCloud(depth, BlockConverter<Converter>{converter, settings.decimation})
                            : convertDepthToPointCloud(depth, converter);
    if (colorImage.empty() || settings.colorSource == ColorSource::depth) {
        colorFromDepth(depth, millimetresPerUnit, settings.colorMap, colorSpanOf(settings.range), frame.color);
    } else if (colorImage.size() == depth.size()) {
        colorImage.copyTo(frame.color);
    } else {
        frame.color = colorImage;
        fitColorToDepth(frame.color, depth.size());
    }
    return frame;
}

// The frame as the viewer shows it without any settings.
template <typename Converter>
CloudFrame makeCloudFrame(const cv::Mat& depthImage, const cv::Mat& colorImage, double millimetresPerUnit,
                          const Converter& converter)
{
    TemporalState unused;
    return makeCloudFrame(depthImage, colorImage, millimetresPerUnit, converter, ViewSettings{}, unused);
}
