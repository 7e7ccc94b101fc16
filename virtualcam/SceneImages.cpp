/*
 * Supplies the depth, colour and infrared images of a virtual camera, either rendered from a
 * synthetic scene or taken from a recorded sequence. A sequence is read, checked and decoded into
 * memory at once, and its frames then repeat in a loop. Each request gives a frame index and the
 * size wanted; depth is also converted to the caller's units. Infrared is derived from the colour
 * image, so it follows the same source.
 */
#include "SceneImages.h"

#include "InfraredScene.h"
#include "SequenceLayout.h"
#include "SyntheticScene.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <system_error>

namespace virtualcam {

namespace {

std::string describeSize(const cv::Mat& image)
{
    return std::to_string(image.cols) + "x" + std::to_string(image.rows);
}

}  // namespace

// Changes the image in place. The seed depends only on frame and device, so the same input gets
// the same noise on each run; the shift by 40 keeps the device's bits clear of the frame index.
void addDepthNoise(cv::Mat& depth, double sigmaUnits, int frameIndex, int device)
{
    // One generator per frame, seeded by its index and the device's, draws each pixel's noise in turn.
    cv::RNG random(0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(frameIndex)
                   ^ (static_cast<std::uint64_t>(device) << 40));
    for (int v = 0; v < depth.rows; ++v) {
        auto* row = depth.ptr<std::uint16_t>(v);
        for (int u = 0; u < depth.cols; ++u) {
            // Zero pixels stay zero and draw no random number.
            if (row[u] == 0) {
                continue;
            }
            const double noisy = std::round(row[u] + random.gaussian(sigmaUnits));
            // Clamped before the cast, since converting an out-of-range double is undefined. The
            // lower bound is 1 so that noise cannot turn a measured pixel into an empty one: 3
            // with noise of -4.6 rounds to -2 and becomes 1.
            row[u] = static_cast<std::uint16_t>(std::clamp(noisy, 1.0, 65535.0));
        }
    }
}

SceneImages::SceneImages(double hfov, double vfov, const ScenePose& pose) : hfov_(hfov), vfov_(vfov), pose_(pose) {}

namespace {

struct FramePair {
    cv::Mat depth;
    cv::Mat rgb;
};

// A frame's depth image and the colour image that goes with it, of the same size.
std::optional<FramePair> readFramePair(const SequenceFrame& frame, const std::string& prefix, std::string& error)
{
    const std::filesystem::path& depthPath = frame.depth;
    const std::filesystem::path& colorPath = frame.color;
    // IMREAD_UNCHANGED keeps the 16-bit values; the default flag would convert them to 8-bit
    // colour.
    cv::Mat depth = cv::imread(depthPath.string(), cv::IMREAD_UNCHANGED);
    if (depth.empty()) {
        error = prefix + "cannot read " + depthPath.filename().string() + " as an image";
        return std::nullopt;
    }
    if (depth.type() != CV_16UC1) {
        error = prefix + depthPath.filename().string() + " is not a 16-bit single-channel image";
        return std::nullopt;
    }
    std::error_code code;
    // Checked before reading because imread returns an empty image for a missing file as well as
    // for an unreadable one. With `code` passed, a failed check does not throw and is reported as
    // missing.
    if (!std::filesystem::exists(colorPath, code)) {
        error = prefix + colorPath.filename().string() + " is missing";
        return std::nullopt;
    }
    cv::Mat bgr = cv::imread(colorPath.string(), cv::IMREAD_COLOR);
    if (bgr.empty()) {
        error = prefix + "cannot read " + colorPath.filename().string() + " as an image";
        return std::nullopt;
    }
    if (bgr.size() != depth.size()) {
        error = prefix + colorPath.filename().string() + " is " + describeSize(bgr) + " but its depth image is "
                + describeSize(depth);
        return std::nullopt;
    }
    FramePair pair{depth, {}};
    cv::cvtColor(bgr, pair.rgb, cv::COLOR_BGR2RGB);
    return pair;
}

}  // namespace

// Any failure gives up the whole sequence and returns nothing, so a source never holds only part
// of its frames.
std::optional<SceneImages> SceneImages::loadSequence(const std::string& folder, std::optional<double> depthScale,
                                                     std::string& error)
{
    const std::string prefix = "VIRTUALCAM_SEQUENCE=" + folder + ": ";
    const std::optional<SequenceLayout> layout = sequenceLayoutOf(folder, prefix, error);
    if (!layout) {
        return std::nullopt;
    }
    SceneImages source;
    source.recorded_ = true;
    // The caller's scale, when given, wins over the one found with the sequence.
    source.depthScale_ = depthScale.value_or(layout->depthScale);
    // Set only when both angles are known; one alone is ignored.
    if (layout->hfov && layout->vfov) {
        source.recordedFov_ = cv::Vec2d(*layout->hfov, *layout->vfov);
    }
    for (const SequenceFrame& frame : layout->frames) {
        auto pair = readFramePair(frame, prefix, error);
        if (!pair) {
            return std::nullopt;
        }
        if (!source.depthFrames_.empty() && pair->depth.size() != source.depthFrames_.front().size()) {
            error = prefix + frame.depth.filename().string() + " is " + describeSize(pair->depth)
                    + " unlike the frames before it (" + describeSize(source.depthFrames_.front()) + ")";
            return std::nullopt;
        }
        // The two lists grow together, so one index finds a depth image and its matching colour
        // image.
        source.depthFrames_.push_back(pair->depth);
        source.colorFrames_.push_back(pair->rgb);
    }
    return source;
}

std::optional<FrameSize> SceneImages::recordedSize() const
{
    if (!recorded_) {
        return std::nullopt;
    }
    // The first depth image speaks for all: loadSequence refuses a frame of another size, and a
    // colour image that differs from its depth image.
    return FrameSize{depthFrames_.front().cols, depthFrames_.front().rows};
}

cv::Mat SceneImages::depth(int frameIndex, FrameSize size, double unitsPerMetre, const ScenePose& pose) const
{
    cv::Mat result;
    if (!recorded_) {
        cv::Mat millimetres(size.height, size.width, CV_16UC1);
        // Only a pointer and the size are passed, which works because a newly allocated Mat has no
        // gaps between its rows.
        renderSceneDepth(size.width, size.height, hfov_, vfov_, frameIndex, millimetres.ptr<std::uint16_t>(), pose);
        // At 10000 units per metre the factor is 10, so 1500 mm becomes 15000. convertTo rounds
        // and saturates, so anything beyond 6.5535 m ends at 65535.
        millimetres.convertTo(result, CV_16UC1, unitsPerMetre / 1000.0);
        return result;
    }
    // The index wraps: in a sequence of 30 frames, index 31 shows frame 1. `pose` has no effect on
    // recorded frames.
    const cv::Mat& recorded = depthFrames_[static_cast<std::size_t>(frameIndex) % depthFrames_.size()];
    // With 5000 recorded units per metre and 1000 wanted, the factor is 0.2 and 5000 becomes 1000.
    // The result has its own pixels, so changing it leaves the recording intact.
    recorded.convertTo(result, CV_16UC1, unitsPerMetre / depthScale_);
    if (result.cols != size.width || result.rows != size.height) {
        // Nearest neighbour: blending depths across an edge would invent surfaces.
        cv::resize(result, result, cv::Size(size.width, size.height), 0.0, 0.0, cv::INTER_NEAREST);
    }
    return result;
}

cv::Mat SceneImages::color(int frameIndex, FrameSize size, const ScenePose& pose) const
{
    if (!recorded_) {
        cv::Mat rgb(size.height, size.width, CV_8UC3);
        renderSceneColor(size.width, size.height, hfov_, vfov_, frameIndex, rgb.ptr<std::uint8_t>(), pose);
        return rgb;
    }
    const cv::Mat& recorded = colorFrames_[static_cast<std::size_t>(frameIndex) % colorFrames_.size()];
    if (recorded.cols == size.width && recorded.rows == size.height) {
        // Shares its pixels with the stored frame, so a caller that wants to draw on it must clone
        // it first.
        return recorded;
    }
    cv::Mat resized;
    cv::resize(recorded, resized, cv::Size(size.width, size.height), 0.0, 0.0, cv::INTER_AREA);
    return resized;
}

cv::Mat SceneImages::infrared(int frameIndex, FrameSize size, bool emitterOn, const ScenePose& pose) const
{
    cv::Mat grey;
    cv::cvtColor(color(frameIndex, size, pose), grey, cv::COLOR_RGB2GRAY);
    cv::Mat result(grey.size(), CV_16UC1);
    for (int v = 0; v < grey.rows; ++v) {
        const auto* in = grey.ptr<std::uint8_t>(v);
        auto* out = result.ptr<std::uint16_t>(v);
        for (int u = 0; u < grey.cols; ++u) {
            // The speckle is looked up at the output's pixel, after any resizing, so the dots stay
            // put from frame to frame. Grey 128 gives 151 in the room's light and 602 on a lit
            // dot.
            out[u] = infraredValue(in[u], emitterOn && isSpeckle(u, v));
        }
    }
    return result;
}

}  // namespace virtualcam
