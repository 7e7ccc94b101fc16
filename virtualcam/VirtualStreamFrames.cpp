// What a virtual stream's frames hold: each frame's image of the scene or the recorded sequence,
// at the pose its time puts the camera, in the shape the settings ask for. The stream's
// properties and the thread that times its frames are in VirtualStream.cpp.
#include "VirtualStream.h"

#include "FrameLayout.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace virtualcam {

// The header is filled in first because later steps correct it: a JPEG puts its own length in
// dataSize, and the shape then changes what the image writers left. False means the buffer holds
// no image and the frame must not be raised.
bool VirtualStream::fillFrame(OniFrame& frame, int frameIndex, std::uint64_t timestamp)
{
    frame.sensorType = sensorType_;
    frame.videoMode = mode_;
    frame.timestamp = timestamp;
    frame.frameIndex = frameIndex;
    frame.width = layout_.width;
    frame.height = layout_.height;
    frame.stride = layout_.stride;
    frame.croppingEnabled = FALSE;
    frame.cropOriginX = 0;
    frame.cropOriginY = 0;
    frame.dataSize = layout_.imageBytes;

    if (sensorType_ == ONI_SENSOR_DEPTH) {
        writeDepth(frame, frameIndex);
    } else if (sensorType_ == ONI_SENSOR_IR) {
        writeInfrared(frame, frameIndex);
    } else if (!writeColor(frame, frameIndex)) {
        return false;
    }

    // Only the header is changed here. With shortData, a 640x480 frame of 16-bit pixels reports
    // 307200 bytes instead of 614400 but keeps its width and height.
    switch (shape_) {
    case FrameShape::shortData:
        frame.dataSize /= 2;
        break;
    case FrameShape::zero:
        frame.width = 0;
        frame.height = 0;
        frame.dataSize = 0;
        break;
    case FrameShape::wellFormed:
    case FrameShape::padded:
        break;
    }
    return true;
}

// Holding the picture still does not hold the camera: poseOf() goes by the frame's own index, so a
// path is still followed.
int VirtualStream::sceneIndexOf(int frameIndex) const
{
    return settings_.sceneFrame.value_or(frameIndex);
}

ScenePose VirtualStream::poseOf(int frameIndex) const
{
    if (!settings_.path) {
        return source_->pose();
    }
    // Frame k shows the pose at time k / fps; frames back to back are timed as 30 a second.
    const int fps = mode_.fps > 0 ? mode_.fps : 30;
    // Divided as a double, since whole numbers would move the camera once a second: frame 45 at 30
    // fps is at 1.5 s, not 1.
    return settings_.path->at(static_cast<double>(frameIndex) / fps, source_->pose());
}

void VirtualStream::writeDepth(OniFrame& frame, int frameIndex)
{
    auto* out = static_cast<std::uint8_t*>(frame.data);
    // Clears any bytes the rows do not cover, and makes the frame sent with the emitter off read
    // as no depth everywhere.
    std::memset(out, 0, static_cast<std::size_t>(layout_.imageBytes));
    if (!state_->emitterOn()) {
        return;  // depth is measured from the projector's pattern
    }
    const double unitsPerMetre = mode_.pixelFormat == ONI_PIXEL_FORMAT_DEPTH_100_UM ? 10000.0 : 1000.0;
    cv::Mat depth =
        source_->depth(sceneIndexOf(frameIndex), {layout_.width, layout_.height}, unitsPerMetre, poseOf(frameIndex));
    // Turns millimetres into the mode's units: 2 mm is 20 units of 100 um or 2 of 1 mm. Added
    // before the flip, so the noise is mirrored along with the picture.
    if (settings_.depthNoiseMm > 0.0) {
        addDepthNoise(depth, settings_.depthNoiseMm * unitsPerMetre / 1000.0, frameIndex, settings_.index);
    }
    if (mirrored_) {
        cv::flip(depth, depth, 1);
    }
    copyRows(depth, out, layout_.stride);
}

// Unlike depth, infrared still has a picture with the emitter off; the source is told the
// emitter's state and draws accordingly.
void VirtualStream::writeInfrared(OniFrame& frame, int frameIndex)
{
    cv::Mat infrared = source_->infrared(sceneIndexOf(frameIndex), {layout_.width, layout_.height}, state_->emitterOn(),
                                         poseOf(frameIndex));
    if (mirrored_) {
        cv::flip(infrared, infrared, 1);
    }
    auto* out = static_cast<std::uint8_t*>(frame.data);
    std::memset(out, 0, static_cast<std::size_t>(layout_.imageBytes));
    copyRows(infrared, out, layout_.stride);
}

// Only JPEG can return false; the other formats have a size fixed by the layout.
bool VirtualStream::writeColor(OniFrame& frame, int frameIndex)
{
    cv::Mat rgb = source_->color(sceneIndexOf(frameIndex), {layout_.width, layout_.height}, poseOf(frameIndex));
    if (mirrored_) {
        cv::flip(rgb, rgb, 1);
    }
    auto* out = static_cast<std::uint8_t*>(frame.data);
    std::memset(out, 0, static_cast<std::size_t>(layout_.imageBytes));
    switch (mode_.pixelFormat) {
    case ONI_PIXEL_FORMAT_YUV422:
    case ONI_PIXEL_FORMAT_YUYV:
        encodeYuv(rgb, out, layout_.stride, mode_.pixelFormat == ONI_PIXEL_FORMAT_YUV422);
        return true;
    case ONI_PIXEL_FORMAT_GRAY8: {
        cv::Mat gray;
        cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
        copyRows(gray, out, layout_.stride);
        return true;
    }
    case ONI_PIXEL_FORMAT_JPEG: {
        cv::Mat bgr;
        // imencode() takes its channels as blue, green, red; without the swap red and blue would
        // change places.
        cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
        std::vector<std::uint8_t> encoded;
        if (!cv::imencode(".jpg", bgr, encoded, {cv::IMWRITE_JPEG_QUALITY, 95})
            || encoded.size() > static_cast<std::size_t>(layout_.imageBytes)) {
            return false;
        }
        // The encoded length varies with the picture, so dataSize gets the real one in place of
        // the layout's, which is only the upper bound tested above.
        std::memcpy(out, encoded.data(), encoded.size());
        frame.dataSize = static_cast<int>(encoded.size());
        return true;
    }
    default:
        copyRows(rgb, out, layout_.stride);
        return true;
    }
}

}  // namespace virtualcam
