/*
 * Opens a recording and reads single frames from it on demand. open() scans the file and keeps
 * size, codec and record positions of one depth stream and, where present, one colour and one
 * infrared stream. The frame getters take a position in their own stream's list, read that
 * record's payload and, for 16-bit streams in the depth code, decompress it. Colour and infrared
 * are matched to a depth frame by nearest timestamp. A read or decode that fails yields nothing
 * rather than part of a frame.
 */
#include "RecordedFrames.h"

#include "RecordLayout.h"
#include "RecordingScan.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

namespace {

// The largest image a stream of a recording may have to be read here: a mode read from a damaged
// file can claim any size.
constexpr std::uint64_t maxSide = 16384;
// Limits the area as well as the sides: 16384 x 1024 just passes, 16384 x 2048 does not.
constexpr std::uint64_t maxPixels = 4096 * 4096;
// One byte of the code makes at most 30 pairs of pixels.
constexpr std::uint64_t maxPixelsPerByte = 60;

// Reads a frame's bytes and keeps each pixel in bounds; any step that would leave the table, the
// input or the output ends the frame as unreadable.
class Depth16ztDecoder {
public:
    // Only points into `data`, which must outlive the decoder. decode() uses up the input and
    // moves the output away, so a decoder serves one frame.
    Depth16ztDecoder(const unsigned char* data, std::size_t size, std::size_t pixels)
        : at_(data), end_(data + size), pixels_(pixels)
    {
    }

    // The input is a 16-bit table length, the table of pixel values, the index of the first pixel,
    // then codes that move the index. With the table {0, 500, 510} and first index 1 the first
    // pixel is 500; code 0x5D then raises the index by 1 and gives 510.
    std::optional<std::vector<std::uint16_t>> decode()
    {
        std::uint16_t tableSize = 0;
        // Refuses an impossible pixel count before anything is allocated for it: 10 bytes allow at
        // most 601 pixels, the 1 being the first pixel, which no code byte makes.
        if (pixels_ == 0 || pixels_ > maxPixelsPerByte * static_cast<std::uint64_t>(end_ - at_) + 1
            || !takeU16(tableSize) || static_cast<std::size_t>(end_ - at_) < std::size_t{tableSize} * 2) {
            return std::nullopt;
        }
        table_.resize(tableSize);
        for (auto& value : table_) {
            // Cannot fail: the check above found room for the whole table.
            takeU16(value);
        }
        out_.reserve(pixels_);
        // An empty table ends here, as no index lies inside it.
        if (!takeU16(last_) || !emit(1)) {
            return std::nullopt;
        }
        while (at_ != end_) {
            if (!step()) {
                return std::nullopt;
            }
        }
        // emit() stops a frame that is too long; this catches one that ends too early.
        if (out_.size() != pixels_) {
            return std::nullopt;
        }
        return std::move(out_);
    }

private:
    bool step()
    {
        const unsigned char code = *at_++;
        // Each half byte n subtracts n - 6 from the index: 0x7A lowers it by 1, writes a pixel,
        // lowers it by 4 and writes another. A change below 0 wraps to a large index, which emit()
        // checks against the table.
        if (code < 0xE0) {
            // Two changes of -6 to +6 (or one, then an absolute or larger change, or an end).
            last_ = static_cast<std::uint16_t>(last_ - ((code >> 4) - 6));
            if (!emit(1)) {
                return false;
            }
            const int second = code & 0x0F;
            // The second change does not fit half a byte and follows in the next one or two bytes.
            if (second == 0x0F) {
                return larger();
            }
            if (second != 0x0D) {
                last_ = static_cast<std::uint16_t>(last_ - (second - 6));
                return emit(1);
            }
            return true;
        }
        // Must come before the run below, which would take 0xFF for 31 pairs. The longest run is
        // 0xFE: 30 pairs, 60 pixels.
        if (code == 0xFF) {
            return larger();
        }
        return emit(2 * static_cast<std::size_t>(code - 0xE0));  // pairs of pixels unchanged
    }

    // A change of -63 to +64 in one byte, or an absolute value in two (big-endian).
    bool larger()
    {
        if (at_ == end_) {
            return false;
        }
        const unsigned char first = *at_++;
        // The top bit marks a change: 0x80 raises the index by 64, 0xC1 lowers it by 1, 0xFF
        // lowers it by 63.
        if ((first & 0x80) != 0) {
            last_ = static_cast<std::uint16_t>(last_ - (first - 192));
            return emit(1);
        }
        if (at_ == end_) {
            return false;
        }
        // The top bit is clear here, so an absolute index has 15 bits: 0x01 0x2C is 300.
        last_ = static_cast<std::uint16_t>(first << 8 | *at_++);
        return emit(1);
    }

    // The one place where pixels are written, so the callers may change last_ without checking it.
    // out_ never grows past pixels_, so the subtraction cannot wrap.
    bool emit(std::size_t count)
    {
        if (last_ >= table_.size() || pixels_ - out_.size() < count) {
            return false;
        }
        out_.insert(out_.end(), count, table_[last_]);
        return true;
    }

    // Little-endian, unlike the absolute index in larger(); `value` is left alone on failure.
    bool takeU16(std::uint16_t& value)
    {
        if (end_ - at_ < 2) {
            return false;
        }
        value = static_cast<std::uint16_t>(at_[0] | at_[1] << 8);
        at_ += 2;
        return true;
    }

    const unsigned char* at_;
    const unsigned char* end_;
    std::size_t pixels_;
    std::vector<std::uint16_t> table_;
    std::vector<std::uint16_t> out_;
    std::uint16_t last_ = 0;
};

// To be asked before streamOf(): within these limits width and height fit an int.
bool saneMode(const oni::Node& node)
{
    return node.width > 0 && node.height > 0 && node.width <= maxSide && node.height <= maxSide
           && std::uint64_t{node.width} * node.height <= maxPixels;
}

RecordedFrames::Stream streamOf(const oni::Node& node)
{
    RecordedFrames::Stream stream;
    stream.width = static_cast<int>(node.width);
    stream.height = static_cast<int>(node.height);
    stream.pixelFormat = static_cast<int>(node.pixelFormat);
    // A codec that is neither of these counts as none; for 16-bit streams the payload's size then
    // decides whether a frame is readable.
    stream.codec = node.codec == oni::codecId("16zT")   ? RecordedFrames::Stream::Codec::depth16zt
                   : node.codec == oni::codecId("JPEG") ? RecordedFrames::Stream::Codec::jpeg
                                                        : RecordedFrames::Stream::Codec::none;
    stream.records = node.frameRecords;
    return stream;
}

}  // namespace

std::optional<std::vector<std::uint16_t>> decompressDepth16zt(const unsigned char* data, std::size_t size,
                                                              std::size_t pixels)
{
    return Depth16ztDecoder(data, size, pixels).decode();
}

RecordedFrames::RecordedFrames() = default;
RecordedFrames::RecordedFrames(RecordedFrames&&) noexcept = default;
RecordedFrames& RecordedFrames::operator=(RecordedFrames&&) noexcept = default;
RecordedFrames::~RecordedFrames() = default;

std::optional<RecordedFrames> RecordedFrames::open(const std::string& path)
{
    // Owned at once, so that each early return below closes the file.
    auto file = std::make_unique<oni::FileDescriptor>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file->get() < 0) {
        return std::nullopt;
    }
    const oni::Scan scan = oni::scanRecording(file->get());
    // The first depth node decides: when its mode is out of bounds or it has no frames, opening
    // fails, even if another depth node follows.
    const auto depth = std::find_if(scan.nodes.begin(), scan.nodes.end(),
                                    [](const oni::Node& node) { return node.type == oni::depthNode; });
    if (depth == scan.nodes.end() || !saneMode(*depth) || depth->frameRecords.empty()) {
        return std::nullopt;
    }
    RecordedFrames frames;
    frames.file_ = std::move(file);
    frames.depth_ = streamOf(*depth);
    for (const auto& [type, stream] : {std::pair{oni::imageNode, &frames.color_}, {oni::irNode, &frames.infrared_}}) {
        // Colour and infrared are optional: nodes with a bad mode are passed over, and without a
        // usable one the stream keeps no records. `type = type` is there because C++17 lambdas
        // cannot capture a structured binding by name.
        const auto first = std::find_if(scan.nodes.begin(), scan.nodes.end(), [type = type](const oni::Node& node) {
            return node.type == type && saneMode(node);
        });
        if (first != scan.nodes.end()) {
            *stream = streamOf(*first);
        }
    }
    return frames;
}

std::uint64_t RecordedFrames::depthTimestamp(int position) const
{
    // at() throws for a position outside the list, a negative one included, where depth() returns
    // nothing.
    return depth_.records.at(static_cast<std::size_t>(position)).timestamp;
}

namespace {

std::optional<RecordedFrames::Frame> rawFrame(int fd, const RecordedFrames::Stream& stream, int position)
{
    if (position < 0 || position >= static_cast<int>(stream.records.size())) {
        return std::nullopt;
    }
    const oni::FrameRecord& record = stream.records[static_cast<std::size_t>(position)];
    RecordedFrames::Frame frame;
    frame.data.resize(record.payloadSize);
    frame.timestamp = record.timestamp;
    frame.number = static_cast<int>(record.number);
    if (!oni::readAt(fd, record.payloadAt, frame.data.data(), frame.data.size())) {
        return std::nullopt;
    }
    return frame;
}

}  // namespace

namespace {

// A frame of 16-bit pixels, stored as they are or in the lossless depth code.
std::optional<RecordedFrames::Frame> sixteenBitFrame(int fd, const RecordedFrames::Stream& stream, int position)
{
    auto frame = rawFrame(fd, stream, position);
    const std::size_t pixels = static_cast<std::size_t>(stream.width) * static_cast<std::size_t>(stream.height);
    // Pixels stored as they are must fill the image exactly: 640 x 480 needs 614400 bytes.
    if (!frame || stream.codec != RecordedFrames::Stream::Codec::depth16zt) {
        return frame && frame->data.size() == pixels * 2 ? frame : std::nullopt;
    }
    // Decoded into a vector of its own, as the input still lies in frame->data; that is
    // overwritten afterwards, while timestamp and number stay.
    const auto values = decompressDepth16zt(frame->data.data(), frame->data.size(), pixels);
    if (!values) {
        return std::nullopt;
    }
    // The pixels in the machine's own order, as the library hands frames on.
    frame->data.resize(values->size() * sizeof(std::uint16_t));
    std::memcpy(frame->data.data(), values->data(), frame->data.size());
    return frame;
}

}  // namespace

std::optional<RecordedFrames::Frame> RecordedFrames::depth(int position) const
{
    return sixteenBitFrame(file_->get(), depth_, position);
}

std::optional<RecordedFrames::Frame> RecordedFrames::color(int position) const
{
    // The payload as stored: a JPEG stays compressed, and the size is not compared with width and
    // height.
    return rawFrame(file_->get(), color_, position);
}

std::optional<RecordedFrames::Frame> RecordedFrames::infrared(int position) const
{
    return sixteenBitFrame(file_->get(), infrared_, position);
}

std::optional<int> RecordedFrames::colorFor(int depthPosition) const
{
    // The result is a position in the colour stream, to be passed to color().
    return nearestIn(color_, depthPosition);
}

std::optional<int> RecordedFrames::infraredFor(int depthPosition) const
{
    return nearestIn(infrared_, depthPosition);
}

std::optional<int> RecordedFrames::nearestIn(const Stream& stream, int depthPosition) const
{
    if (stream.records.empty() || depthPosition < 0 || depthPosition >= depthFrames()) {
        return std::nullopt;
    }
    const std::uint64_t at = depthTimestamp(depthPosition);
    const auto distance = [at](const oni::FrameRecord& record) {
        // The timestamps are unsigned, so the smaller is taken from the larger.
        return record.timestamp > at ? record.timestamp - at : at - record.timestamp;
    };
    // Looks at every record, so the list need not be sorted. On a tie the first in the list wins:
    // for depth at 100 and colour at 90 and 110, in that order, it is 90.
    const auto nearest = std::min_element(
        stream.records.begin(), stream.records.end(),
        [&](const oni::FrameRecord& a, const oni::FrameRecord& b) { return distance(a) < distance(b); });
    return static_cast<int>(nearest - stream.records.begin());
}
