#include "PlaybackPosition.h"

#include "RecordingInfo.h"
#include "SessionText.h"

PlaybackPosition::PlaybackPosition(SessionView& view, const std::string& recordingFile) : view_(view)
{
    if (recordingFile.empty()) {
        return;
    }
    const RecordingInfo info = readRecordingInfo(recordingFile);
    for (const RecordedStream& stream : info.streams) {
        if (stream.sensor == RecordedStream::Sensor::depth && stream.firstTimestamp && stream.lastTimestamp) {
            recording_ = true;
            frames_ = stream.frames;
            firstTimestamp_ = *stream.firstTimestamp;
            length_ = *stream.lastTimestamp >= firstTimestamp_ ? *stream.lastTimestamp - firstTimestamp_ : 0;
            return;
        }
    }
}

void PlaybackPosition::show(const FrameStamp& stamp, float speed)
{
    if (!recording_) {
        return;
    }
    const std::uint64_t since = stamp.timestamp >= firstTimestamp_ ? stamp.timestamp - firstTimestamp_ : 0;
    std::string line = message::playbackPosition(stamp.index, frames_, since, length_);
    if (speed != 1.0f) {
        line += ", " + message::speedName(speed);
    }
    if (line != shown_) {
        view_.showPosition(line);
        shown_ = line;
    }
}
