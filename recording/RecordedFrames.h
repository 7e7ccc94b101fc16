#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oni {
class FileDescriptor;

// Where a frame's data lies in the file, and what its record says of it.
struct FrameRecord {
    std::uint64_t payloadAt = 0;
    std::uint32_t payloadSize = 0;
    std::uint64_t timestamp = 0;
    std::uint32_t number = 0;
};
}  // namespace oni

// A recording's frames read straight from its file, any one at any time: how the viewer moves in
// a recording, since the file player's own seek cannot be used (see DepthCamera::seek). The
// frames come as the file player decodes them, except that JPEG colour stays JPEG for the colour
// decoder.
class RecordedFrames {
public:
    struct Stream {
        enum class Codec { none, depth16zt, jpeg };
        int width = 0;
        int height = 0;
        int pixelFormat = 0;  // as OpenNI2 numbers them and the recording says; 0: not said
        Codec codec = Codec::none;
        std::vector<oni::FrameRecord> records;
    };
    struct Frame {
        std::vector<unsigned char> data;
        std::uint64_t timestamp = 0;  // microseconds
        int number = 0;               // as the recorder numbered it
    };

    // Every whole frame of the recording at `path`, from its first depth stream, its first
    // colour stream and its first infrared stream; nothing when it is no recording, or its depth
    // stream has no mode of at most 4096 x 4096 pixels (another stream of such a size is left out).
    static std::optional<RecordedFrames> open(const std::string& path);
    RecordedFrames(RecordedFrames&&) noexcept;
    RecordedFrames& operator=(RecordedFrames&&) noexcept;
    ~RecordedFrames();

    const Stream& depthStream() const { return depth_; }
    const Stream& colorStream() const { return color_; }
    const Stream& infraredStream() const { return infrared_; }
    int depthFrames() const { return static_cast<int>(depth_.records.size()); }
    int colorFrames() const { return static_cast<int>(color_.records.size()); }
    std::uint64_t depthTimestamp(int position) const;

    // Nothing when the position is outside the stream, or its data cannot be read (or, for
    // depth and infrared, does not hold or decompress to exactly a 16-bit pixel each).
    std::optional<Frame> depth(int position) const;
    std::optional<Frame> color(int position) const;
    std::optional<Frame> infrared(int position) const;
    // The colour (or infrared) frame recorded with depth frame `position`: the one nearest it in
    // time, the earlier of two as near; nothing without such a stream.
    std::optional<int> colorFor(int depthPosition) const;
    std::optional<int> infraredFor(int depthPosition) const;

private:
    RecordedFrames();

    std::optional<int> nearestIn(const Stream& stream, int depthPosition) const;

    std::unique_ptr<oni::FileDescriptor> file_;
    Stream depth_;
    Stream color_;
    Stream infrared_;
};

// The 16-bit pixels a depth frame of OpenNI2's lossless codec ("16zT": a table of the values in
// use, then each pixel's change from the one before) holds; nothing unless it holds exactly
// `pixels` of them.
std::optional<std::vector<std::uint16_t>> decompressDepth16zt(const unsigned char* data, std::size_t size,
                                                              std::size_t pixels);
