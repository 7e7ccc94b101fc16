#pragma once

#include "DepthFilters.h"
#include "ViewSettings.h"

#include <opencv2/core.hpp>

#include <cmath>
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

// A cloud's depths (its points' Z, in depth units) in the false colour of depth over `span`,
// black where a point has none: the depth image as the filters left it, blue-green-red.
cv::Mat depthColorsOfCloud(const cv::Mat& cloud, double millimetresPerUnit, ColorMap map, DepthSpan span);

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

// OpenNI2's depth-to-world model, X = (u / W - 0.5)·Z·xz, Y = (0.5 - v / H)·Z·yz, Z = Z, in the
// library's own float operations and order: its points are the library's to the bit, without the
// locking the library does on every call, one call a pixel (307 200 a frame at 640 × 480).
struct PinholeConverter {
    float width;
    float height;
    float xzFactor;  // 2·tan(horizontal field of view / 2)
    float yzFactor;

    cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const
    {
        const float normalizedX = depthX / width - 0.5f;
        const float normalizedY = 0.5f - depthY / height;
        return {normalizedX * depthZ * xzFactor, normalizedY * depthZ * yzFactor, depthZ};
    }
};

// The converter's pinhole model for depth images of `size`, read off a few of its answers: at the
// top left pixel and a depth of 1 its X and Y are exactly half its factors. Nothing when any of
// a spread of pixels and depths is answered otherwise (another model, another image size), so
// that such a converter is asked for every pixel as before.
template <typename Converter>
std::optional<PinholeConverter> pinholeModelOf(const Converter& converter, cv::Size size)
{
    if (size.width < 1 || size.height < 1) {
        return std::nullopt;
    }
    const auto topLeft = converter.convertDepthToWorld(0.0f, 0.0f, 1.0f);
    const PinholeConverter model{static_cast<float>(size.width), static_cast<float>(size.height), -2.0f * topLeft.x,
                                 2.0f * topLeft.y};
    const float right = static_cast<float>(size.width - 1);
    const float bottom = static_cast<float>(size.height - 1);
    const float columns[] = {0.0f, right, std::floor(right / 2.0f), std::floor(right / 3.0f)};
    const float rows[] = {0.0f, bottom, std::floor(bottom / 2.0f), std::floor(bottom / 7.0f)};
    const float depths[] = {1.0f, 437.0f, 1000.0f, 4095.0f, 65535.0f};
    for (const float column : columns) {
        for (const float row : rows) {
            for (const float depth : depths) {
                const cv::Point3f asked = converter.convertDepthToWorld(column, row, depth);
                const cv::Point3f modelled = model.convertDepthToWorld(column, row, depth);
                if (!(asked.x == modelled.x && asked.y == modelled.y && asked.z == modelled.z)) {
                    return std::nullopt;
                }
            }
        }
    }
    return model;
}

// The cloud of `depth`, which is a depth image of `size` as `filterDepth` left it.
template <typename Converter>
cv::Mat cloudOfFilteredDepth(const cv::Mat& depth, cv::Size size, const Converter& converter, int decimation)
{
    return depth.size() != size ? convertDepthToPointCloud(depth, BlockConverter<Converter>{converter, decimation})
                                : convertDepthToPointCloud(depth, converter);
}

// The frame of a depth image as `filterDepth` left it (`depth`, from an image of `fullSize`) and the
// blue-green-red colour image that goes with it, as `settings` have it shown: coloured by the
// colour image fitted to the depth image's size or, without one or when asked, by the false
// colour of depth.
template <typename Converter>
CloudFrame cloudFrameOfFilteredDepth(const cv::Mat& depth, cv::Size fullSize, const cv::Mat& colorImage,
                                     double millimetresPerUnit, const Converter& converter,
                                     const ViewSettings& settings)
{
    CloudFrame frame;
    if (const auto pinhole = pinholeModelOf(converter, fullSize)) {
        frame.cloud = cloudOfFilteredDepth(depth, fullSize, *pinhole, settings.decimation);
    } else {
        frame.cloud = cloudOfFilteredDepth(depth, fullSize, converter, settings.decimation);
    }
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

// The frame of a depth image and the colour image that goes with it, filtered and cut to the
// range as `settings` have it shown (see above).
template <typename Converter>
CloudFrame makeCloudFrame(const cv::Mat& depthImage, const cv::Mat& colorImage, double millimetresPerUnit,
                          const Converter& converter, const ViewSettings& settings, TemporalState& temporal)
{
    const cv::Mat depth = filterDepth(depthImage, settings, millimetresPerUnit, temporal);
    return cloudFrameOfFilteredDepth(depth, depthImage.size(), colorImage, millimetresPerUnit, converter, settings);
}

// The depth image a cloud was made of: each point's Z, which the depth-to-world model keeps as
// the depth itself, rounded to the depth's unit; 0 where the point is NaN.
cv::Mat depthOfCloud(const cv::Mat& cloud);

// The frame as the viewer shows it without any settings.
template <typename Converter>
CloudFrame makeCloudFrame(const cv::Mat& depthImage, const cv::Mat& colorImage, double millimetresPerUnit,
                          const Converter& converter)
{
    TemporalState unused;
    return makeCloudFrame(depthImage, colorImage, millimetresPerUnit, converter, ViewSettings{}, unused);
}
