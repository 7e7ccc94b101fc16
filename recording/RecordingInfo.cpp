/*
 * Describes a recording stream by stream, by scanning its records once and turning each node found
 * into a RecordedStream; the scan's verdict goes along unchanged, so callers can tell an empty
 * list from a file that could not be opened.
 */
#include "RecordingInfo.h"

#include "RecordLayout.h"
#include "RecordingScan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

std::string codecName(std::uint32_t codec)
{
    // The lowest byte is the first character: 0x454E4F4E gives "NONE".
    std::string name(4, ' ');
    for (int i = 0; i < 4; ++i) {
        name[static_cast<std::size_t>(i)] = static_cast<char>(codec >> (8 * i));
    }
    return name;
}

RecordedStream streamOf(const oni::Node& node)
{
    RecordedStream stream;
    // A type that is neither depth nor infrared is shown as colour.
    stream.sensor = node.type == oni::depthNode ? RecordedStream::Sensor::depth
                    : node.type == oni::irNode  ? RecordedStream::Sensor::ir
                                                : RecordedStream::Sensor::color;
    stream.name = node.name;
    stream.codec = codecName(node.codec);
    stream.width = static_cast<int>(node.width);
    stream.height = static_cast<int>(node.height);
    stream.fps = static_cast<int>(node.fps);
    // A number above 1000 is reported as 0, the same as not said.
    stream.pixelFormat = node.pixelFormat <= 1000 ? static_cast<int>(node.pixelFormat) : 0;
    stream.hfov = node.hfov;
    stream.vfov = node.vfov;
    stream.frames = node.frames;
    stream.firstTimestamp = node.firstTimestamp;
    // Left empty without frames, so that a 0 is not taken for a time.
    if (node.frames > 0) {
        stream.lastTimestamp = node.lastTimestamp;
    }
    return stream;
}

}  // namespace

RecordingInfo readRecordingInfo(const std::string& path)
{
    RecordingInfo info;
    const oni::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        info.check.error = errno;
        return info;
    }
    struct stat status {};
    // If this fails the size stays 0 and the scan still goes ahead.
    if (::fstat(file.get(), &status) == 0) {
        info.fileBytes = static_cast<std::uint64_t>(status.st_size);
    }
    const oni::Scan scan = oni::scanRecording(file.get());
    info.check = scan.check;
    for (const oni::Node& node : scan.nodes) {
        info.streams.push_back(streamOf(node));
    }
    return info;
}
