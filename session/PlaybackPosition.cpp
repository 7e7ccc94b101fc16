/*
 * Converts between a recording's frame places, its times and shares of its timeline. The
 * constructor reads the frame count, first timestamp and length once; show() and movedTo() set the
 * current place, from which placeAfter() reckons moves. Times and places convert by proportion, as
 * if the frames were evenly spaced. Without a usable depth stream the place has no upper bound,
 * and what needs the length gives nothing.
 */
#include "PlaybackPosition.h"

#include "RecordingInfo.h"
#include "SessionText.h"

#include <algorithm>
#include <cmath>

PlaybackPosition::PlaybackPosition(SessionView& view, const std::string& recordingFile, bool inWindow)
    : view_(view), inWindow_(inWindow)
{
    if (recordingFile.empty()) {
        return;
    }
    const RecordingInfo info = readRecordingInfo(recordingFile);
    for (const RecordedStream& stream : info.streams) {
        if (stream.sensor == RecordedStream::Sensor::depth && stream.firstTimestamp && stream.lastTimestamp
            && stream.frames > 0) {
            // From here on frames_ is at least 1, which keeps the upper bound frames_ - 1 of the
            // clamps valid.
            recording_ = true;
            frames_ = stream.frames;
            firstTimestamp_ = *stream.firstTimestamp;
            length_ = *stream.lastTimestamp >= firstTimestamp_ ? *stream.lastTimestamp - firstTimestamp_ : 0;
            return;
        }
    }
}

void PlaybackPosition::show(const FrameStamp& stamp, int place, float speed)
{
    place_ = recording_ ? std::clamp(place, 0, frames_ - 1) : std::max(place, 0);
    if (!recording_) {
        return;
    }
    // Unsigned times would wrap around below the first one, so an earlier stamp counts as 0.
    since_ = stamp.timestamp >= firstTimestamp_ ? stamp.timestamp - firstTimestamp_ : 0;
    if (!inWindow_) {
        return;
    }
    std::string line = message::playbackPosition(place_ + 1, frames_, since_, length_);
    if (speed != 1.0f) {
        line += ", " + message::speedName(speed);
    }
    if (line != shown_) {
        view_.showPosition(line);
        view_.showTimeline(frames_ > 1 ? static_cast<double>(place_) / (frames_ - 1) : 1.0);
        shown_ = line;
    }
}

void PlaybackPosition::movedTo(int place)
{
    // Only the place changes; the time and the window's line wait for the next show().
    place_ = recording_ ? std::clamp(place, 0, frames_ - 1) : std::max(place, 0);
}

std::optional<int> PlaybackPosition::placeAfter(Move move) const
{
    // Back a frame and to the first need no count of the frames.
    if (move == Move::frameBack || move == Move::first) {
        return move == Move::first ? 0 : std::max(place_ - 1, 0);
    }
    if (!recording_) {
        return std::nullopt;
    }
    // A second is as many frames as the recording holds a second on average.
    const double perSecond = length_ > 0 ? (frames_ - 1) * 1e6 / static_cast<double>(length_) : 30.0;
    // 91 frames over 3,000,000 microseconds give 30 frames a second, so from place 80 a second
    // forward asks for 110 and lands on 90. The step is at least one frame, so that a slow
    // recording still moves.
    const std::int64_t second = std::clamp<std::int64_t>(std::llround(std::min(perSecond, 1e9)), 1, frames_);
    const std::int64_t tenth = std::max(1, frames_ / 10);
    std::int64_t place = place_;
    switch (move) {
    case Move::frameBack:
    case Move::first:
        break;
    case Move::frameForward:
        place += 1;
        break;
    case Move::secondBack:
        place -= second;
        break;
    case Move::secondForward:
        place += second;
        break;
    case Move::tenthBack:
        place -= tenth;
        break;
    case Move::tenthForward:
        place += tenth;
        break;
    case Move::last:
        place = frames_ - 1;
        break;
    }
    return static_cast<int>(std::clamp<std::int64_t>(place, 0, frames_ - 1));
}

std::optional<int> PlaybackPosition::placeAt(double share) const
{
    if (!recording_ || !std::isfinite(share)) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * (frames_ - 1)));
}

std::optional<std::uint64_t> PlaybackPosition::timeOf(int place) const
{
    if (!recording_) {
        return std::nullopt;
    }
    // A single frame leaves no spacing to divide by.
    if (frames_ < 2) {
        return 0;
    }
    const double share = static_cast<double>(std::clamp(place, 0, frames_ - 1)) / (frames_ - 1);
    return static_cast<std::uint64_t>(std::llround(share * static_cast<double>(length_)));
}

std::optional<int> PlaybackPosition::placeAtTime(std::uint64_t since) const
{
    if (!recording_) {
        return std::nullopt;
    }
    // A length of 0 must not reach the division below.
    if (length_ == 0 || since >= length_) {
        return frames_ - 1;
    }
    // The reverse of timeOf(): with 91 frames over 3,000,000 microseconds, 1,500,000 gives place
    // 45.
    return static_cast<int>(std::lround(static_cast<double>(since) / static_cast<double>(length_) * (frames_ - 1)));
}
