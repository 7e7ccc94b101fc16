/*
 * Turns depth images and clouds into coloured images and runs the depth filters that come before
 * them. False colour takes one path: a span in millimetres sets a linear scale to 8-bit levels,
 * and a colour map then turns the levels into three channels. The cloud colouring and the plain
 * jet overload both end in that path, while the colour bar shares only its last step. State from
 * one frame to the next lives in the caller's TemporalState, so a stream has to pass the same one
 * with each frame.
 */
#include "PointCloud.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdio>

namespace {
// The depth at the red end of the first map: 4096 steps of the 1 mm streams it was first made for.
constexpr double redEndMillimetres = 4096.0;

struct NamedMap {
    ColorMap map;
    const char* name;
};
// The order here is the cycle of nextColorMap, and the names serve lookups in both directions. A
// map left out would be named "" and be followed by jet.
constexpr std::array<NamedMap, 4> namedMaps{{
    {ColorMap::jet, "jet"},
    {ColorMap::turbo, "turbo"},
    {ColorMap::viridis, "viridis"},
    {ColorMap::gray, "gray"},
}};

// Levels 0 to 255 to blue-green-red, in place.
void applyMap(cv::Mat& levels, ColorMap map)
{
    switch (map) {
    case ColorMap::jet:
        cv::applyColorMap(levels, levels, cv::COLORMAP_JET);
        break;
    case ColorMap::turbo:
        cv::applyColorMap(levels, levels, cv::COLORMAP_TURBO);
        break;
    case ColorMap::viridis:
        cv::applyColorMap(levels, levels, cv::COLORMAP_VIRIDIS);
        break;
    case ColorMap::gray:
        // Grey levels are spread to three channels, so that every map yields the same image type.
        cv::cvtColor(levels, levels, cv::COLOR_GRAY2BGR);
        break;
    }
}

}  // namespace

// The high end stays above the low one, since colorFromDepth divides by their difference. Without
// a far limit, a near limit of 0.5 m gives 500 to 4096, and one of 5 m gives 5000 to 6000.
DepthSpan colorSpanOf(const DepthRange& range)
{
    const double low = range.nearMetres * 1000.0;
    if (std::isfinite(range.farMetres) && range.farMetres > range.nearMetres) {
        return {low, range.farMetres * 1000.0};
    }
    return {low, low < redEndMillimetres ? redEndMillimetres : low + 1000.0};
}

void colorFromDepth(const cv::Mat& depthImage, double millimetresPerUnit, ColorMap map, DepthSpan span,
                    cv::Mat& colorImage)
{
    // Equals 255 · (depth in mm − low) / (high − low). For 1000 to 3000 mm at 1 mm a unit, scale
    // is 0.1275 and offset −127.5, so 3000 becomes 255. A depth of 0 becomes −127.5, which the
    // conversion saturates to 0: pixels without depth get the low end's colour here.
    const double scale = 255.0 * millimetresPerUnit / (span.highMillimetres - span.lowMillimetres);
    const double offset = -255.0 * span.lowMillimetres / (span.highMillimetres - span.lowMillimetres);
    depthImage.convertTo(colorImage, CV_8U, scale, offset);
    applyMap(colorImage, map);
}

void colorFromDepth(const cv::Mat& depthImage, double millimetresPerUnit, cv::Mat& colorImage)
{
    colorFromDepth(depthImage, millimetresPerUnit, ColorMap::jet, DepthSpan{}, colorImage);
}

const char* colorMapName(ColorMap map)
{
    for (const NamedMap& named : namedMaps) {
        if (named.map == map) {
            return named.name;
        }
    }
    return "";
}

std::optional<ColorMap> colorMapNamed(const std::string& name)
{
    if (name == "grey") {
        return ColorMap::gray;
    }
    for (const NamedMap& named : namedMaps) {
        if (name == named.name) {
            return named.map;
        }
    }
    return std::nullopt;
}

ColorMap nextColorMap(ColorMap map)
{
    for (std::size_t i = 0; i < namedMaps.size(); ++i) {
        if (namedMaps[i].map == map) {
            return namedMaps[(i + 1) % namedMaps.size()].map;
        }
    }
    return ColorMap::jet;
}

cv::Mat colorBarImage(ColorMap map, int width, int height)
{
    cv::Mat bar(height, width, CV_8UC1);
    for (int row = 0; row < height; ++row) {
        // A bar one pixel high would divide by zero. At height 5, row 1 is 3/4 up and gets level
        // 191.
        const double fromBottom = height > 1 ? static_cast<double>(height - 1 - row) / (height - 1) : 0.0;
        bar.row(row).setTo(cv::Scalar(std::round(255.0 * fromBottom)));
    }
    applyMap(bar, map);
    return bar;
}

std::vector<ColorBarLabel> colorBarLabels(DepthSpan span, int count)
{
    std::vector<ColorBarLabel> labels;
    for (int i = 0; i < count; ++i) {
        const double fromBottom = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
        const double metres =
            (span.lowMillimetres + fromBottom * (span.highMillimetres - span.lowMillimetres)) / 1000.0;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f m", metres);
        labels.push_back({fromBottom, text});
    }
    return labels;
}

cv::Mat filterDepth(const cv::Mat& depthImage, const ViewSettings& settings, double millimetresPerUnit,
                    TemporalState& temporal)
{
    cv::Mat depth = depthImage;
    // An image smaller than a block stays as it is.
    if (settings.decimation > 1 && depth.rows >= settings.decimation && depth.cols >= settings.decimation) {
        // Decimating first means the smoothing and hole filling work on the smaller image, and
        // their pixel sizes count its pixels.
        depth = decimateDepth(depth, settings.decimation);
    }
    if (settings.temporal) {
        depth = smoothDepth(depth, *settings.temporal, millimetresPerUnit, temporal);
    } else if (!temporal.smoothed.empty()) {
        // Otherwise smoothing switched on again later would blend with a frame from before it was
        // switched off.
        temporal = TemporalState{};
    }
    if (settings.holeFillPixels > 0) {
        depth = fillDepthHoles(depth, settings.holeFillPixels);
    }
    if (settings.range != DepthRange{}) {
        // The cut writes in place. If no filter has replaced the buffer, these are still the
        // caller's pixels, hence the copy.
        if (depth.data == depthImage.data) {
            depth = depthImage.clone();
        }
        cutDepthRange(depth, settings.range, millimetresPerUnit);
    }
    return depth;
}

cv::Mat depthColorsOfCloud(const cv::Mat& cloud, double millimetresPerUnit, ColorMap map, DepthSpan span)
{
    cv::Mat depth;
    cv::extractChannel(cloud, depth, 2);
    // NaN has no defined 16-bit value, so it becomes 0 first, the mark for no depth that the mask
    // below looks for.
    cv::patchNaNs(depth, 0.0);
    depth.convertTo(depth, CV_16U);
    cv::Mat colors;
    colorFromDepth(depth, millimetresPerUnit, map, span, colors);
    colors.setTo(cv::Scalar::all(0), depth == 0);
    return colors;
}

void colorFromColorFrame(const cv::Mat& colorFrameImage, cv::Mat& colorImage)
{
    // A colour image still referring to the frame (or sharing its buffer) would be converted in
    // place, over pixels the camera still holds.
    if (colorImage.data == colorFrameImage.data)
        colorImage.release();
    cv::cvtColor(colorFrameImage, colorImage, cv::COLOR_RGB2BGR, 0);
}

void fitColorToDepth(cv::Mat& colorImage, cv::Size depthSize)
{
    if (colorImage.empty() || colorImage.size() == depthSize || depthSize.area() <= 0)
        return;
    // One side larger than the target is enough to choose area interpolation, even if the other
    // side grows.
    const bool shrinking = colorImage.cols > depthSize.width || colorImage.rows > depthSize.height;
    cv::Mat fitted;
    cv::resize(colorImage, fitted, depthSize, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    // Only the header is reassigned, so another image that shared the old pixels keeps them
    // unchanged.
    colorImage = fitted;
}

cv::Mat depthOfCloud(const cv::Mat& cloud)
{
    CV_Assert(cloud.type() == CV_32FC3);
    cv::Mat depth(cloud.size(), CV_16UC1);
    for (int row = 0; row < cloud.rows; ++row) {
        const auto* point = cloud.ptr<cv::Vec3f>(row);
        auto* out = depth.ptr<uint16_t>(row);
        for (int column = 0; column < cloud.cols; ++column) {
            const float z = point[column][2];
            // NaN fails both comparisons, so it needs its own test. A Z of 0.5 rounds up to 1, and
            // anything less would not round to a valid depth; values above 65535 do not fit and
            // become 0 too.
            out[column] = std::isnan(z) || z < 0.5f || z > 65535.0f ? 0 : static_cast<uint16_t>(std::lround(z));
        }
    }
    return depth;
}
