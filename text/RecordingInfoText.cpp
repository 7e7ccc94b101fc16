/*
 * Puts a recording's facts into words: size, state and length first, then its streams, then the
 * settings file. recordingInfo gathers the lines and leaves the wording of size, state and stream
 * to small helpers that keep no state. It returns the text and prints nothing, so the caller
 * chooses the stream.
 */
#include "RecordingInfoText.h"

#include "VideoMode.h"
#include "VideoModeText.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>

namespace {

const char* sensorName(RecordedStream::Sensor sensor)
{
    switch (sensor) {
    case RecordedStream::Sensor::depth:
        return "depth";
    case RecordedStream::Sensor::color:
        return "color";
    case RecordedStream::Sensor::ir:
        return "ir";
    }
    // Reached by a value that is none of the three sensors above.
    return "stream";
}

std::string sizeInWords(std::uint64_t bytes)
{
    // MB here is a million bytes: 1500000 gives "1.5 MB", while 999999 is still written out as
    // "999999 bytes".
    return bytes >= 1000000 ? cv::format("%.1f MB", static_cast<double>(bytes) / 1e6)
                            : cv::format("%llu bytes", static_cast<unsigned long long>(bytes));
}

std::string modeOf(const RecordedStream& stream)
{
    // A zero width or height counts as no mode at all, so the frame rate and pixel format are not
    // shown either.
    if (stream.width == 0 || stream.height == 0) {
        return "mode not recorded";
    }
    const std::string format = pixelFormatName(static_cast<PixelFormat>(stream.pixelFormat));
    // A pixel format without a name is shown by its number, so the reader still learns what the
    // file says.
    return cv::format("%dx%d@%d:", stream.width, stream.height, stream.fps)
           + (format.empty() ? std::to_string(stream.pixelFormat) : format);
}

// A name from the file, with what a terminal would take as its own codes left out.
std::string printable(const std::string& name)
{
    std::string shown;
    for (const char c : name) {
        // A control byte becomes '?', so the length stays the same. The cast matters where char is
        // signed: without it the bytes of a UTF-8 letter would be negative and be replaced too.
        shown += static_cast<unsigned char>(c) >= 0x20 && c != 0x7f ? c : '?';
    }
    return shown;
}

std::string streamLine(const RecordedStream& stream)
{
    std::string line = std::string("  ") + sensorName(stream.sensor) + " \"" + printable(stream.name)
                       + "\": " + modeOf(stream) + ", codec " + stream.codec + cv::format(", %d frames", stream.frames);
    if (stream.firstTimestamp && stream.lastTimestamp) {
        line += ", timestamps " + message::minutesAndSeconds(*stream.firstTimestamp) + " to "
                + message::minutesAndSeconds(*stream.lastTimestamp);
    }
    // The angles are held in radians: 1.0 is printed as 57.296 degrees.
    if (stream.hfov && stream.vfov) {
        line += cv::format(", field of view %.3f x %.3f degrees", *stream.hfov * 180.0 / CV_PI,
                           *stream.vfov * 180.0 / CV_PI);
    }
    return line;
}

std::string stateOf(const RecordingCheck& check)
{
    // Any state but complete is worded as an early end.
    if (check.state == RecordingCheck::State::complete) {
        return "complete";
    }
    return cv::format("ends early: it holds %d whole frames", check.depthFrames);
}

}  // namespace

namespace message {

std::string minutesAndSeconds(std::uint64_t microseconds)
{
    // Rounding to the nearest millisecond comes before the split, so a carry reaches the minutes:
    // 59999600 microseconds give "01:00.000", not "00:60.000". Minutes are not folded into hours:
    // an hour reads "60:00.000".
    const std::uint64_t milliseconds = (microseconds + 500) / 1000;
    return cv::format("%02llu:%02llu.%03llu", static_cast<unsigned long long>(milliseconds / 60000),
                      static_cast<unsigned long long>(milliseconds / 1000 % 60),
                      static_cast<unsigned long long>(milliseconds % 1000));
}

std::vector<std::string> recordingInfo(const std::string& file, const RecordingInfo& info,
                                       const std::optional<std::string>& settingsFile)
{
    // The length runs from the earliest first timestamp to the latest last one over the streams
    // together. Streams from 0.1 to 5.0 s and from 0.05 to 4.9 s give 4.95 s. With no timestamps
    // both stay empty and the head line names no length.
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> last;
    for (const RecordedStream& stream : info.streams) {
        if (stream.firstTimestamp) {
            first = std::min(first.value_or(*stream.firstTimestamp), *stream.firstTimestamp);
            last = std::max(last.value_or(*stream.lastTimestamp), *stream.lastTimestamp);
        }
    }
    std::string head = file + ": " + sizeInWords(info.fileBytes) + ", " + stateOf(info.check);
    if (first && last) {
        head += ", " + minutesAndSeconds(*last - *first) + " long";
    }
    std::vector<std::string> lines{head};
    for (const RecordedStream& stream : info.streams) {
        lines.push_back(streamLine(stream));
    }
    lines.push_back(settingsFile ? "  view settings: " + *settingsFile
                                 : std::string("  no view settings file beside it"));
    return lines;
}

}  // namespace message
