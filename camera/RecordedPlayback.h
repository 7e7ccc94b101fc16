#pragma once

#include "FrameSource.h"
#include "PixelDecoding.h"
#include "RecordedFrames.h"

#include <chrono>
#include <optional>
#include <vector>

// A recording played from the frames read straight from its file, once the user has moved in
// it: any frame can be the next, and the recording plays on from there at the pace asked for,
// looping as the file player does. Its frames are those the file player hands on, and the colour
// frame read after a depth frame is the one recorded with it.
class RecordedPlayback {
public:
    using Clock = std::chrono::steady_clock;

    RecordedPlayback(RecordedFrames frames, float speed);

    int frames() const { return frames_.depthFrames(); }
    // The next depth read gives frame `position` (0 is the first; kept within the recording) at
    // once, and the colour read after it that frame's colour frame; the pace starts again from it.
    void seek(int position);
    // As the file player's: a share of the recorded pace, 0 as fast as it can, -1 a frame only
    // when one is read.
    void setSpeed(float speed);
    float speed() const { return speed_; }

    // Nothing when the next frame is not due within the wait, or cannot be read (it is then
    // passed over); the previous image stays valid.
    std::optional<FrameImage> readDepth(int waitMs);
    // The colour frame recorded with the depth frame read last, once; nothing until it changes.
    std::optional<FrameImage> readColor();
    // Likewise its infrared frame, 16 bits a pixel.
    std::optional<FrameImage> readInfrared();

private:
    // Waits until the frame recorded at `timestamp` is due at the speed, for up to `waitMs`.
    bool waitUntilDue(std::uint64_t timestamp, int waitMs);
    // Between two frames of the recording on average, at the speed.
    Clock::duration frameInterval() const;

    RecordedFrames frames_;
    float speed_;
    int next_ = 0;
    int shown_ = -1;
    int colorShown_ = -1;
    std::optional<std::pair<Clock::time_point, std::uint64_t>> paceFrom_;  // when, and the frame's time
    Clock::time_point lastDue_;
    bool looped_ = false;  // and the first frame not given yet
    std::vector<unsigned char> depthPixels_;
    std::vector<unsigned char> colorData_;
    int infraredShown_ = -1;
    std::vector<unsigned char> infraredPixels_;
    ColorDecoder colorDecoder_;
};
