#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>

// When a frame was taken and its number, as the device gave them.
struct FrameStamp {
    std::uint64_t timestamp = 0;
    int index = 0;
};

// The frames of a recording shown last, so that a paused recording steps back through them.
// The file driver's own seek cannot be used: Debian's OpenNI2 2.2 hands it a stream pointer from
// a struct whose scope has ended (Device::invoke in OniDevice.cpp), the optimised build drops the
// store, and the driver crashes on the garbage pointer.
class FrameHistory {
public:
    struct Frame {
        cv::Mat depth;
        cv::Mat color;  // empty without a colour camera
        FrameStamp stamp;
    };

    explicit FrameHistory(std::size_t capacity) : capacity_(capacity) {}

    // A frame just read from the file and shown: kept as the newest (copied, the camera reuses
    // its buffers), and the position moves to it. The oldest goes when more than the capacity.
    void add(const cv::Mat& depth, const cv::Mat& color, FrameStamp stamp)
    {
        if (capacity_ == 0) {
            return;
        }
        frames_.push_back({depth.clone(), color.clone(), stamp});
        if (frames_.size() > capacity_) {
            frames_.pop_front();
        }
        position_ = frames_.size() - 1;
    }

    // One frame older or newer than the one at the position, which moves to it; nothing at
    // either end (newer than the newest is the file's next frame).
    const Frame* back()
    {
        if (frames_.empty() || position_ == 0) {
            return nullptr;
        }
        return &frames_[--position_];
    }
    const Frame* forward()
    {
        if (frames_.empty() || position_ + 1 >= frames_.size()) {
            return nullptr;
        }
        return &frames_[++position_];
    }

    // Playback goes on from the file's next frame, after the newest.
    void toNewest() { position_ = frames_.empty() ? 0 : frames_.size() - 1; }

private:
    std::size_t capacity_;
    std::deque<Frame> frames_;
    std::size_t position_ = 0;
};
