/*
 * Walks an open recording from its file header on, one record at a time, and stops at the first
 * record that is malformed or out of place. acceptRecord hands each record to the check for its
 * type, which stores what it says in the shared Scan. Order matters: a node must be added before
 * its other records, and be ready and begun before its frames count. usableBytes follows the end
 * of the last record accepted before the ending. After the walk, finishedByRecorder compares the
 * counts the file declares with those gathered, which decides between complete and endsEarly.
 */
#include "RecordingScan.h"

#include "RecordLayout.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace oni {
namespace {

// Names in the recorder's records are at most ONI_MAX_STR long; the largest property it writes
// is a depth-to-shift table of some 20 kB.
constexpr std::uint32_t maxNameSize = 256;
constexpr std::uint64_t maxSmallFieldsSize = 1 << 20;

// The fields of a record after its header, for records whose fields are small.
std::optional<std::vector<unsigned char>> fieldsOf(int fd, std::uint64_t offset, const RecordHeader& header)
{
    // The size comes from the file, so it is bounded before the vector is allocated.
    if (header.fieldsAfterHeader() > maxSmallFieldsSize) {
        return std::nullopt;
    }
    std::vector<unsigned char> fields(static_cast<std::size_t>(header.fieldsAfterHeader()));
    if (!readAt(fd, offset + recordHeaderSize, fields.data(), fields.size())) {
        return std::nullopt;
    }
    return fields;
}

// The size of the name that opens `fields`, when it is there whole and ends in a zero byte, as
// the player takes it to.
std::optional<std::uint32_t> nameSizeIn(const std::vector<unsigned char>& fields)
{
    if (fields.size() < 4) {
        return std::nullopt;
    }
    const std::uint32_t size = u32At(fields.data());
    // The size counts the closing zero byte: with size 5 the name fills bytes 4 to 8, and fields[3
    // + 5] is that zero. The subtraction cannot wrap, as at least 4 bytes are there.
    if (size == 0 || size > maxNameSize || size > fields.size() - 4 || fields[3 + size] != 0) {
        return std::nullopt;
    }
    return size;
}

// Points into scan.nodes, so the result is good only until the next node is added. Ids are unique,
// because acceptNodeAdded refuses one already present.
Node* nodeOf(Scan& scan, std::uint32_t id)
{
    for (auto& node : scan.nodes) {
        if (node.id == id) {
            return &node;
        }
    }
    return nullptr;
}

bool acceptNodeAdded(int fd, std::uint64_t offset, const RecordHeader& header, Scan& scan)
{
    if (scan.ending || header.payloadSize != 0 || header.node == 0 || header.node > maxNodeId
        || nodeOf(scan, header.node) != nullptr) {
        return false;
    }
    const auto fields = fieldsOf(fd, offset, header);
    const auto nameSize = fields ? nameSizeIn(*fields) : std::nullopt;
    // nameSize is set only when fields is, so the dereference holds, and nameSizeIn has already
    // ensured that the subtraction cannot wrap.
    if (!nameSize || fields->size() - 4 - *nameSize < nodeAddedTailSize) {
        return false;
    }
    const unsigned char* tail = fields->data() + 4 + *nameSize;
    Node node;
    node.id = header.node;
    node.name.assign(reinterpret_cast<const char*>(fields->data() + 4), *nameSize - 1);
    node.type = u32At(tail);
    const std::uint32_t codec = u32At(tail + 4);
    node.codec = codec;
    node.framesDeclared = u32At(tail + 8);
    node.seekTableAt = u64At(tail + 28);
    // The node joins the scan only after this last test, so a refused record leaves the scan as it
    // was.
    if ((node.type != depthNode && node.type != imageNode && node.type != irNode)
        || (codec != codecId("NONE") && codec != codecId("16zT") && codec != codecId("JPEG"))) {
        return false;
    }
    scan.nodes.push_back(node);
    return true;
}

double doubleAt(const unsigned char* bytes)
{
    const std::uint64_t bits = u64At(bytes);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// What the recorder's properties of a stream tell of its mode and field of view.
void takeProperty(const std::string& name, std::uint32_t type, const unsigned char* value, std::uint64_t size,
                  Node& node)
{
    // A property with another name, or too short for its values, is passed over rather than
    // refused. A repeated one overwrites the earlier values.
    if (type == generalProperty && name == "xnMapOutputMode" && size >= 12) {
        node.width = u32At(value);
        node.height = u32At(value + 4);
        node.fps = u32At(value + 8);
    } else if (type == intProperty && name == "oniPixelFormat" && size >= 8) {
        node.pixelFormat = u64At(value);
    } else if (type == generalProperty && name == "xnFOV" && size >= 16) {
        node.hfov = doubleAt(value);
        node.vfov = doubleAt(value + 8);
    }
}

// An int, real or general property: its name, then an 8-byte value or a sized block.
bool acceptProperty(int fd, std::uint64_t offset, const RecordHeader& header, Node& node)
{
    const auto fields = header.payloadSize == 0 ? fieldsOf(fd, offset, header) : std::nullopt;
    const auto nameSize = fields ? nameSizeIn(*fields) : std::nullopt;
    if (!nameSize) {
        return false;
    }
    const std::string name(reinterpret_cast<const char*>(fields->data() + 4), *nameSize - 1);
    const unsigned char* value = fields->data() + 4 + *nameSize;
    const std::uint64_t left = fields->size() - 4 - *nameSize;
    if (header.type != generalProperty) {
        if (left < 8) {
            return false;
        }
        // The recorder writes the 8 bytes after their size.
        if (left >= 12 && u32At(value) == 8) {
            // The value is taken only in this form, 4 bytes of size and 8 of value. Other layouts
            // of at least 8 bytes are accepted, but nothing is read from them.
            takeProperty(name, header.type, value + 4, 8, node);
        }
        return true;
    }
    // Testing left < 4 first keeps left - 4 from wrapping. With 20 bytes left, a block of 16 fits
    // and one of 17 is refused.
    if (left < 4 || u32At(value) > left - 4) {
        return false;
    }
    takeProperty(name, header.type, value + 4, u32At(value), node);
    return true;
}

bool acceptNewData(int fd, std::uint64_t offset, const RecordHeader& header, Scan& scan, Node& node)
{
    std::array<unsigned char, 12> fields{};
    // Each condition is tested before the node changes, and the file is read last, only when the
    // others hold. The limit on frames keeps the increment below from overflowing.
    if (scan.ending || !node.ready || !node.begun || header.fieldsSize < newDataFieldsSize || header.payloadSize == 0
        || node.frames == std::numeric_limits<int>::max()
        || !readAt(fd, offset + recordHeaderSize, fields.data(), fields.size())) {
        return false;
    }
    const std::uint64_t timestamp = u64At(&fields[0]);
    if (!node.firstTimestamp) {
        node.firstTimestamp = timestamp;
    }
    ++node.frames;
    node.frameRecords.push_back({offset + header.fieldsSize, header.payloadSize, timestamp, u32At(&fields[8])});
    // Maxima are kept, not the latest values, so the comparisons in finishedByRecorder hold even
    // when frames are stored out of order.
    node.largestFrameNumber = std::max(node.largestFrameNumber, u32At(&fields[8]));
    node.lastTimestamp = std::max(node.lastTimestamp, timestamp);
    scan.largestTimestamp = std::max(scan.largestTimestamp, timestamp);
    return true;
}

// Whether the record can be trusted and belongs where it stands; takes in what it says.
bool acceptRecord(int fd, std::uint64_t offset, const RecordHeader& header, Scan& scan)
{
    // The first record has to add a node; anything else there, even an end of file, stops the
    // walk.
    if (scan.nodes.empty() || header.type == nodeAdded) {
        return header.type == nodeAdded && acceptNodeAdded(fd, offset, header, scan);
    }
    // Handled before the node lookup, since this record need not name a known node.
    if (header.type == endOfFile) {
        return header.payloadSize == 0;
    }
    Node* node = nodeOf(scan, header.node);
    if (node == nullptr) {
        return false;
    }
    switch (header.type) {
    case intProperty:
    case realProperty:
    case generalProperty:
        return !scan.ending && acceptProperty(fd, offset, header, *node);
    case stateReady:
        node->ready = true;
        return !scan.ending && header.payloadSize == 0;
    case dataBegin:
        node->begun = true;
        return !scan.ending && node->ready && header.payloadSize == 0 && header.fieldsAfterHeader() >= 12;
    case newData:
        return acceptNewData(fd, offset, header, scan, *node);
    case nodeRemoved:
        // From here on usableBytes stands still, and further nodes, properties and frames are
        // refused.
        scan.ending = true;
        return header.payloadSize == 0;
    case seekTable:
        scan.ending = true;
        // A table counts only where the node declared it and with one entry more than its frames:
        // 3 frames need 4 entries. Widening before the addition keeps the largest count from
        // wrapping to 0. A table that does not match is still accepted as a record.
        node->seekTableFound = node->seekTableFound
                               || (offset == node->seekTableAt
                                   && header.payloadSize == (std::uint64_t{node->framesDeclared} + 1) * seekEntrySize);
        return true;
    default:
        return false;
    }
}

// As the recorder leaves a file it finished: every count it wrote agrees with the records, and
// the player reads nothing beyond them.
bool finishedByRecorder(const Scan& scan)
{
    if (!scan.ended || scan.largestTimestamp > scan.headerMaxTimestamp) {
        return false;
    }
    for (const auto& node : scan.nodes) {
        // With 100 frames declared and 99 found, the recording is not finished. A seekTableAt of 0
        // declares no table, so none is required.
        if (node.id > scan.headerMaxNodeId || node.framesDeclared != static_cast<std::uint32_t>(node.frames)
            || node.largestFrameNumber > node.framesDeclared || (node.seekTableAt != 0 && !node.seekTableFound)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Scan scanRecording(int fd)
{
    Scan scan;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        scan.check.error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        return scan;
    }
    // Returns from here on report notRecording unless a node is found; the failures above are told
    // by error instead.
    scan.check.state = RecordingCheck::State::notRecording;
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    std::array<unsigned char, fileHeaderSize> header{};
    if (!readAt(fd, 0, header.data(), header.size())
        || !std::equal(fileIdentity.begin(), fileIdentity.end(), header.begin())) {
        return scan;
    }
    scan.headerMaxTimestamp = u64At(&header[12]);
    scan.headerMaxNodeId = u32At(&header[20]);
    if (scan.headerMaxNodeId > maxNodeId) {
        return scan;
    }

    std::uint64_t offset = fileHeaderSize;
    while (const auto record = recordAt(fd, offset, fileSize)) {
        if (!acceptRecord(fd, offset, *record, scan)) {
            break;
        }
        if (record->type == endOfFile) {
            scan.ended = true;
            break;
        }
        offset += record->size();
        if (!scan.ending) {
            // If the records before the ending reach byte 5000 and a nodeRemoved starts there,
            // this stays 5000.
            scan.check.usableBytes = offset;
        }
    }
    if (scan.nodes.empty()) {
        scan.check.usableBytes = 0;
        return scan;
    }
    scan.check.state = finishedByRecorder(scan) ? RecordingCheck::State::complete : RecordingCheck::State::endsEarly;
    // Infrared frames are in neither count.
    for (const auto& node : scan.nodes) {
        if (node.type == depthNode) {
            scan.check.depthFrames += node.frames;
        } else if (node.type == imageNode) {
            scan.check.colorFrames += node.frames;
        }
    }
    return scan;
}

}  // namespace oni

RecordingCheck checkRecording(const std::string& path)
{
    const oni::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        RecordingCheck check;
        check.error = errno;
        return check;
    }
    return oni::scanRecording(file.get()).check;
}
