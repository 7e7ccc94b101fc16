/*
 * Turns OpenNI2 frames into OpenCV images, checking first that a frame's data covers the rows it
 * claims. pixelView lays a header over the frame's bytes, and depth, infrared and RGB888 images
 * are such headers, so their pixels last only as long as the frame's data. The other colour
 * formats pass through one buffer that ColorDecoder reuses, JPEG after a check of its markers.
 */
#include "PixelDecoding.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

std::optional<cv::Mat> pixelView(const OniFrame& frame, int type)
{
    if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || frame.dataSize <= 0) {
        return std::nullopt;
    }
    const auto packedRow = static_cast<std::size_t>(frame.width) * CV_ELEM_SIZE(type);
    auto step = packedRow;
    // A stride of zero, or one shorter than the packed row, is ignored and the rows are taken as
    // packed: 640 pixels of CV_16UC1 are then 1280 bytes apart.
    if (frame.stride > 0 && static_cast<std::size_t>(frame.stride) > packedRow) {
        step = static_cast<std::size_t>(frame.stride);
    }
    // cv::Mat raises an error for a step that is no multiple of the channel size, such as 1281
    // bytes with 16-bit pixels.
    if (step % CV_ELEM_SIZE1(type) != 0) {
        return std::nullopt;
    }
    // The last row need not carry its padding: 640 x 480 pixels of 16 bits with a stride of 1344
    // need 1344 * 479 + 1280 = 645056 bytes, not 645120.
    const auto needed = step * static_cast<std::size_t>(frame.height - 1) + packedRow;
    if (static_cast<std::size_t>(frame.dataSize) < needed) {
        return std::nullopt;
    }
    return cv::Mat(frame.height, frame.width, type, frame.data, step);
}

bool isWholeJpeg(const unsigned char* bytes, std::size_t size)
{
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return false;
    }
    // Searches from the back because bytes may follow the end marker. Stopping at 4 keeps the
    // search off the two bytes of the start marker.
    for (auto end = size; end >= 4; --end) {
        if (bytes[end - 2] == 0xFF && bytes[end - 1] == 0xD9) {
            return true;
        }
    }
    return false;
}

std::optional<FrameImage> depthImageOf(const OniFrame& frame)
{
    auto image = pixelView(frame, CV_16UC1);
    if (!image) {
        return std::nullopt;
    }
    return FrameImage{*image, frame.timestamp, frame.frameIndex};
}

std::optional<FrameImage> infraredImageOf(const OniFrame& frame)
{
    // depthImageOf does not look at the pixel format, so it is checked here.
    if (frame.videoMode.pixelFormat != ONI_PIXEL_FORMAT_GRAY16) {
        return std::nullopt;
    }
    return depthImageOf(frame);
}

std::optional<FrameImage> ColorDecoder::imageOf(const OniFrame& frame)
{
    switch (frame.videoMode.pixelFormat) {
    case ONI_PIXEL_FORMAT_RGB888: {
        auto view = pixelView(frame, CV_8UC3);
        if (!view) {
            return std::nullopt;
        }
        return FrameImage{*view, frame.timestamp, frame.frameIndex};
    }
    case ONI_PIXEL_FORMAT_YUV422:
    case ONI_PIXEL_FORMAT_YUYV:
        // Two pixels share one chroma pair, so a row holds whole pairs only.
        if (frame.width % 2 != 0) {
            return std::nullopt;
        }
        return converted(frame, CV_8UC2,
                         frame.videoMode.pixelFormat == ONI_PIXEL_FORMAT_YUV422 ? cv::COLOR_YUV2RGB_UYVY
                                                                                : cv::COLOR_YUV2RGB_YUYV);
    case ONI_PIXEL_FORMAT_GRAY8:
        return converted(frame, CV_8UC1, cv::COLOR_GRAY2RGB);
    case ONI_PIXEL_FORMAT_JPEG:
        return decodedJpeg(frame);
    default:
        return std::nullopt;
    }
}

std::optional<FrameImage> ColorDecoder::converted(const OniFrame& frame, int sourceType, int conversion)
{
    auto source = pixelView(frame, sourceType);
    if (!source) {
        return std::nullopt;
    }
    // cvtColor keeps the buffer while size and type stay the same, so it writes over the pixels of
    // the image converted before.
    cv::cvtColor(*source, converted_, conversion);
    return FrameImage{converted_, frame.timestamp, frame.frameIndex};
}

std::optional<FrameImage> ColorDecoder::decodedJpeg(const OniFrame& frame)
{
    if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || frame.dataSize <= 0
        || !isWholeJpeg(static_cast<const unsigned char*>(frame.data), static_cast<std::size_t>(frame.dataSize))) {
        return std::nullopt;
    }
    const cv::Mat encoded(1, frame.dataSize, CV_8UC1, frame.data);
    const cv::Mat decoded = cv::imdecode(encoded, cv::IMREAD_COLOR);
    if (decoded.empty()) {
        return std::nullopt;
    }
    // imdecode gives blue first, while the images handed out have red first.
    cv::cvtColor(decoded, converted_, cv::COLOR_BGR2RGB);
    return FrameImage{converted_, frame.timestamp, frame.frameIndex};
}
