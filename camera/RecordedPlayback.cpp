/*
 * Plays a recording from frames read by position, paced by a steady clock. readDepth waits for the
 * frame at next_ and records it in shown_; readColor and readInfrared then look up the frame that
 * belongs to shown_, so they follow a depth read. The images lie over buffers held here, which the
 * next image of the same kind replaces.
 */
#include "RecordedPlayback.h"

#include <algorithm>
#include <thread>

namespace {

// The frame as the library would have handed it on, over `data`.
OniFrame frameOver(std::vector<unsigned char>& data, const RecordedFrames::Stream& stream, OniPixelFormat format,
                   const RecordedFrames::Frame& recorded)
{
    // Zeroed, so the stride is 0 and pixelView takes the rows as packed.
    OniFrame frame{};
    frame.data = data.data();
    frame.dataSize = static_cast<int>(data.size());
    frame.width = stream.width;
    frame.height = stream.height;
    frame.videoMode.resolutionX = stream.width;
    frame.videoMode.resolutionY = stream.height;
    frame.videoMode.pixelFormat = format;
    frame.timestamp = recorded.timestamp;
    frame.frameIndex = recorded.number;
    return frame;
}

}  // namespace

RecordedPlayback::RecordedPlayback(RecordedFrames frames, float speed) : frames_(std::move(frames)), speed_(speed) {}

void RecordedPlayback::seek(int position)
{
    // Needs a recording with at least one depth frame, or the upper bound would lie below the
    // lower. Of 300 frames, position 500 becomes 299.
    next_ = std::clamp(position, 0, frames() - 1);
    // Forgotten so that the colour and infrared frames are handed out again even when the seek
    // lands on the frame already shown.
    colorShown_ = -1;
    infraredShown_ = -1;
    paceFrom_.reset();
    looped_ = false;
}

void RecordedPlayback::setSpeed(float speed)
{
    speed_ = speed;
    // The old starting point was measured at the old speed; the next frame is due at once and sets
    // a new one.
    paceFrom_.reset();
}

bool RecordedPlayback::waitUntilDue(std::uint64_t timestamp, int waitMs)
{
    if (speed_ <= 0.0f) {
        return true;
    }
    const Clock::time_point now = Clock::now();
    if (!paceFrom_) {
        paceFrom_ = {now, timestamp};
    } else if (looped_ || timestamp < paceFrom_->second) {
        // Looped, or a frame recorded out of order: a frame's time after the one given last.
        paceFrom_ = {std::max(now, lastDue_ + frameInterval()), timestamp};
        // The new starting point is kept even if this call gives up waiting, so the next call goes
        // on from it instead of adding another interval.
        looped_ = false;
    }
    // As the file player, no frame is waited for more than two seconds, whatever its time says.
    const double waitUs = std::min(static_cast<double>(timestamp - paceFrom_->second) / speed_, 2e6);
    // At speed 2, a frame recorded 100 ms after the starting point is due 50 ms after it.
    const auto due = paceFrom_->first
                     + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(waitUs));
    // The due time hangs on the starting point, not on this call, so a later call takes up the
    // same wait where this one left it.
    if (due > now + std::chrono::milliseconds(waitMs)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        return false;
    }
    std::this_thread::sleep_until(due);
    // Moves the starting point once the limit is reached, or all later frames would be due at the
    // same two seconds after the old one.
    if (waitUs >= 2e6) {
        paceFrom_ = {due, timestamp};
    }
    lastDue_ = due;
    return true;
}

RecordedPlayback::Clock::duration RecordedPlayback::frameInterval() const
{
    const int count = frames();
    const std::uint64_t first = frames_.depthTimestamp(0);
    const std::uint64_t last = frames_.depthTimestamp(count - 1);
    // 301 frames over 10 s are 33.3 ms apart, and 16.7 ms at speed 2. A single frame, or times
    // that do not grow, count as 30 frames a second. The speed must be above zero, which
    // waitUntilDue has made sure of.
    const double us = count > 1 && last > first ? static_cast<double>(last - first) / (count - 1) : 1e6 / 30.0;
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::micro>(std::min(us, 2e6) / speed_));
}

std::optional<FrameImage> RecordedPlayback::readDepth(int waitMs)
{
    if (next_ >= frames()) {
        next_ = 0;  // loops, as the file player does
        looped_ = true;
    }
    if (!waitUntilDue(frames_.depthTimestamp(next_), waitMs)) {
        return std::nullopt;
    }
    // Moved on before the read, so that a frame that fails is not tried again by the next call.
    const int position = next_++;
    auto recorded = frames_.depth(position);
    if (!recorded) {
        return std::nullopt;
    }
    // The image shown so far stays valid until this one is whole.
    const auto& stream = frames_.depthStream();
    const auto format =
        stream.pixelFormat != 0 ? static_cast<OniPixelFormat>(stream.pixelFormat) : ONI_PIXEL_FORMAT_DEPTH_1_MM;
    auto image = depthImageOf(frameOver(recorded->data, stream, format, *recorded));
    if (!image) {
        return std::nullopt;
    }
    depthPixels_ = std::move(recorded->data);  // the image's pixels, moved with their buffer
    // Set only once the image exists; after a failed read, colour and infrared still belong to the
    // depth image shown.
    shown_ = position;
    image->place = position;
    return image;
}

std::optional<FrameImage> RecordedPlayback::readInfrared()
{
    const auto position = frames_.infraredFor(shown_);
    // Several depth frames can share one infrared frame, which is handed out for the first of them
    // only.
    if (!position || *position == infraredShown_) {
        return std::nullopt;
    }
    auto recorded = frames_.infrared(*position);
    if (!recorded) {
        return std::nullopt;
    }
    const auto& stream = frames_.infraredStream();
    infraredPixels_ = std::move(recorded->data);
    infraredShown_ = *position;
    return FrameImage{cv::Mat(stream.height, stream.width, CV_16UC1, infraredPixels_.data()), recorded->timestamp,
                      recorded->number};
}

std::optional<FrameImage> RecordedPlayback::readColor()
{
    const auto position = frames_.colorFor(shown_);
    if (!position || *position == colorShown_) {
        return std::nullopt;
    }
    auto recorded = frames_.color(*position);
    if (!recorded) {
        return std::nullopt;
    }
    const auto& stream = frames_.colorStream();
    // The codec decides before the pixel format does; a format of 0 is taken as RGB888.
    const auto format = stream.codec == RecordedFrames::Stream::Codec::jpeg ? ONI_PIXEL_FORMAT_JPEG
                        : stream.pixelFormat != 0 ? static_cast<OniPixelFormat>(stream.pixelFormat)
                                                  : ONI_PIXEL_FORMAT_RGB888;
    auto image = colorDecoder_.imageOf(frameOver(recorded->data, stream, format, *recorded));
    if (!image) {
        return std::nullopt;
    }
    // An RGB888 image points into this buffer, and moving a vector leaves its elements where they
    // are.
    colorData_ = std::move(recorded->data);
    colorShown_ = *position;
    return image;
}
