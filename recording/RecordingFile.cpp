/*
 * Tells how far an OpenNI2 recording is whole and, where it breaks off early, writes a finished
 * copy of it. One scan walks the records from the file header on, checks each against the file's
 * end and the streams met so far, and stops at the first that does not fit. Checking a recording
 * returns that scan's verdict. Mending takes the same Scan, copies the records below its usable
 * end with counts and frame numbers rewritten, and closes the copy with an end record. The scan
 * has to come first, since the copy relies on its counts and end offset.
 */
#include "RecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The layout of OpenNI2 2.2's recorder (Source/Core/OniDataRecords.h), packed, little-endian.
constexpr std::uint64_t fileHeaderSize = 24;  // "NI10", version 1.0.1.0, max timestamp, max node id
// Compared whole with the file's first 12 bytes: 4 of magic, then version parts of 1, 1, 2 and 4
// bytes. The max timestamp follows at 12 and the max node id at 20, which makes up the 24.
constexpr std::array<unsigned char, 12> fileIdentity = {'N', 'I', '1', '0', 1, 0, 1, 0, 0, 0, 0, 0};
constexpr std::uint64_t recordHeaderSize = 28;  // magic, type, node id, fields size, payload size, undo position
constexpr std::uint32_t recordMagic = 0x0052494E;
// 28 + 8 + 4: the timestamp lies 28 bytes into the record and the frame number 36.
constexpr std::uint32_t newDataFieldsSize = 40;  // the header, a timestamp and a frame number
// Fields after a node-added record's name: type, codec, frame count, min and max timestamp, seek table position.
constexpr std::uint64_t nodeAddedTailSize = 36;
constexpr std::uint64_t seekEntrySize = 20;
// The player reads a whole record into a buffer of this size.
constexpr std::uint64_t maxRecordSize = 1600 * 1200 * 3 + newDataFieldsSize;
// The recorder numbers the streams it records from 1; the player makes a table as long as the
// header's largest number.
constexpr std::uint32_t maxNodeId = 255;
// Names in the recorder's records are at most ONI_MAX_STR long; the largest property it writes
// is a depth-to-shift table of some 20 kB.
constexpr std::uint32_t maxNameSize = 256;
constexpr std::uint64_t maxSmallFieldsSize = 1 << 20;

enum RecordType : std::uint32_t {
    intProperty = 3,
    realProperty = 4,
    generalProperty = 6,
    nodeRemoved = 7,
    dataBegin = 8,
    stateReady = 9,
    newData = 10,
    endOfFile = 11,
    nodeAdded = 13,
    seekTable = 14,
};

// A node of another type is refused, which ends the scan there.
enum NodeType : std::uint32_t { depthNode = 2, imageNode = 3, irNode = 5 };

// The first character goes in the lowest byte, so the result compares directly with what u32At
// reads from the file: "NONE" gives 0x454E4F4E. The parameter takes exactly four characters and
// their closing zero.
constexpr std::uint32_t codecId(const char (&name)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0]))
           | static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 8
           | static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 16
           | static_cast<std::uint32_t>(static_cast<unsigned char>(name[3])) << 24;
}

// Built byte by byte, so neither the host's byte order nor the alignment of `bytes` matters. Each
// byte is widened before its shift, as a shift by 24 could otherwise reach the sign bit of an int.
std::uint32_t u32At(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
           | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint64_t u64At(const unsigned char* bytes)
{
    return static_cast<std::uint64_t>(u32At(bytes)) | static_cast<std::uint64_t>(u32At(bytes + 4)) << 32;
}

void putU32(unsigned char* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

void putU64(unsigned char* bytes, std::uint64_t value)
{
    putU32(bytes, static_cast<std::uint32_t>(value));
    putU32(bytes + 4, static_cast<std::uint32_t>(value >> 32));
}

// Owns one descriptor and closes it when it goes out of scope. It may hold -1 from a failed open,
// which the caller checks with get(). Copying is deleted, as two owners would close the same
// number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes it, telling whether the data written reached the file.
    bool close()
    {
        // The member is cleared first, so the destructor does not close the number again, when it
        // might already belong to another open file.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Exactly `size` bytes from `offset`; false at the end of the file or on an error.
bool readAt(int fd, std::uint64_t offset, void* to, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(to);
    // pread may return less than asked, so the rest is asked for until nothing is left; a size of
    // 0 succeeds at once. It does not move the file's position, so reads need no order among
    // themselves.
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* from, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(from);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing counts as a failure too, or the loop might never end; errno
        // need not be set then.
        if (put <= 0) {
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// fieldsSize includes the 28 header bytes, so a record spans fieldsSize + payloadSize. The sum is
// made in 64 bits, where two 32-bit sizes cannot wrap. fieldsAfterHeader() needs fieldsSize to be
// at least 28, which recordAt ensures.
struct RecordHeader {
    std::uint32_t type = 0;
    std::uint32_t node = 0;
    std::uint32_t fieldsSize = 0;
    std::uint32_t payloadSize = 0;

    std::uint64_t size() const { return std::uint64_t{fieldsSize} + payloadSize; }
    std::uint64_t fieldsAfterHeader() const { return fieldsSize - recordHeaderSize; }
};

// The header of the record at `offset`, when there is one that lies whole before `limit` and
// fits the player's buffer.
std::optional<RecordHeader> recordAt(int fd, std::uint64_t offset, std::uint64_t limit)
{
    std::array<unsigned char, recordHeaderSize> bytes{};
    // The offset is compared with the limit before the subtraction, which would wrap to a huge
    // number otherwise.
    if (offset > limit || limit - offset < recordHeaderSize || !readAt(fd, offset, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    const RecordHeader header{u32At(&bytes[4]), u32At(&bytes[8]), u32At(&bytes[12]), u32At(&bytes[16])};
    // Sizes are checked here once, so later code may allocate and step by them. Requiring at least
    // 28 bytes of fields also means that a walk over the records moves forward at each step.
    if (u32At(&bytes[0]) != recordMagic || header.fieldsSize < recordHeaderSize || header.size() > maxRecordSize
        || header.size() > limit - offset) {
        return std::nullopt;
    }
    return header;
}

// The fields of a record after its header, for records whose fields are small.
std::optional<std::vector<unsigned char>> fieldsOf(int fd, std::uint64_t offset, const RecordHeader& header)
{
    // The cap comes before the allocation: a claimed size must not decide alone how much memory is
    // taken.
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
    // The 4-byte size comes first, so the name's last byte is at 3 + size: a size of 6 fills bytes
    // 4 to 9, and byte 9 must be zero. The bounds are tested before that byte is read.
    if (size == 0 || size > maxNameSize || size > fields.size() - 4 || fields[3 + size] != 0) {
        return std::nullopt;
    }
    return size;
}

// One stream, with what its node-added record declares beside what the scan counts itself;
// finishedByRecorder compares the two.
struct Node {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    // As its node-added record says: the recorder writes them when it finishes the file.
    std::uint32_t framesDeclared = 0;
    std::uint64_t seekTableAt = 0;
    bool seekTableFound = false;
    bool ready = false;
    bool begun = false;
    int frames = 0;
    std::uint32_t largestFrameNumber = 0;
    std::uint64_t lastTimestamp = 0;
};

// All that one pass over the file gathers. The header's maxima are kept apart from the values seen
// in the records, so that they can be compared. `ending` is set by the first record that closes a
// stream or holds a seek table, `ended` only by the end record.
struct Scan {
    RecordingCheck check;
    std::vector<Node> nodes;
    std::uint64_t headerMaxTimestamp = 0;
    std::uint32_t headerMaxNodeId = 0;
    std::uint64_t largestTimestamp = 0;
    bool ending = false;  // past the first record of the recorder's ending
    bool ended = false;
};

// The pointer holds only until another node is added, which may move the vector's elements.
Node* nodeOf(Scan& scan, std::uint32_t id)
{
    for (auto& node : scan.nodes) {
        if (node.id == id) {
            return &node;
        }
    }
    return nullptr;
}

// Adds a stream when its id is from 1 to 255 and not yet taken, and no closing record has come
// before. Ids have to be unique because later records find their stream by id alone.
bool acceptNodeAdded(int fd, std::uint64_t offset, const RecordHeader& header, Scan& scan)
{
    if (scan.ending || header.payloadSize != 0 || header.node == 0 || header.node > maxNodeId
        || nodeOf(scan, header.node) != nullptr) {
        return false;
    }
    const auto fields = fieldsOf(fd, offset, header);
    const auto nameSize = fields ? nameSizeIn(*fields) : std::nullopt;
    if (!nameSize || fields->size() - 4 - *nameSize < nodeAddedTailSize) {
        return false;
    }
    // nameSizeIn and the size check above leave at least 36 bytes here: type at 0, codec at 4,
    // frame count at 8, timestamps at 12 and 20, seek table position at 28.
    const unsigned char* tail = fields->data() + 4 + *nameSize;
    Node node;
    node.id = header.node;
    node.type = u32At(tail);
    const std::uint32_t codec = u32At(tail + 4);
    node.framesDeclared = u32At(tail + 8);
    node.seekTableAt = u64At(tail + 28);
    if ((node.type != depthNode && node.type != imageNode && node.type != irNode)
        || (codec != codecId("NONE") && codec != codecId("16zT") && codec != codecId("JPEG"))) {
        return false;
    }
    scan.nodes.push_back(node);
    return true;
}

// An int, real or general property: its name, then an 8-byte value or a sized block.
bool acceptProperty(int fd, std::uint64_t offset, const RecordHeader& header)
{
    const auto fields = header.payloadSize == 0 ? fieldsOf(fd, offset, header) : std::nullopt;
    const auto nameSize = fields ? nameSizeIn(*fields) : std::nullopt;
    if (!nameSize) {
        return false;
    }
    // Cannot wrap, as nameSizeIn has made sure that the size and the name fit in the fields.
    const std::uint64_t left = fields->size() - 4 - *nameSize;
    if (header.type != generalProperty) {
        return left >= 8;
    }
    // The block's own size takes 4 bytes. With 12 bytes left it may claim up to 8; testing for 4
    // first keeps the subtraction from wrapping.
    return left >= 4 && u32At(fields->data() + 4 + *nameSize) <= left - 4;
}

// Counts a frame only once its stream is ready and has begun. Just the timestamp and number are
// read: recordAt has already found that the payload lies within the file.
bool acceptNewData(int fd, std::uint64_t offset, const RecordHeader& header, Scan& scan, Node& node)
{
    std::array<unsigned char, 12> fields{};
    if (scan.ending || !node.ready || !node.begun || header.fieldsSize < newDataFieldsSize || header.payloadSize == 0
        || node.frames == std::numeric_limits<int>::max()
        || !readAt(fd, offset + recordHeaderSize, fields.data(), fields.size())) {
        return false;
    }
    const std::uint64_t timestamp = u64At(&fields[0]);
    ++node.frames;
    // Maxima rather than the latest values, so a number or timestamp lower than an earlier one
    // does not lower the result.
    node.largestFrameNumber = std::max(node.largestFrameNumber, u32At(&fields[8]));
    node.lastTimestamp = std::max(node.lastTimestamp, timestamp);
    scan.largestTimestamp = std::max(scan.largestTimestamp, timestamp);
    return true;
}

// Whether the record can be trusted and belongs where it stands; takes in what it says.
bool acceptRecord(int fd, std::uint64_t offset, const RecordHeader& header, Scan& scan)
{
    // The first record has to add a node, since the others refer to one. A node-added record is
    // taken before the lookup below, which would not find its id yet.
    if (scan.nodes.empty() || header.type == nodeAdded) {
        return header.type == nodeAdded && acceptNodeAdded(fd, offset, header, scan);
    }
    // Handled before the lookup too, as the end record belongs to no stream.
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
        return !scan.ending && acceptProperty(fd, offset, header);
    // ready and begun may be set before the record is judged, because a refusal ends the scan. The
    // order asked for is ready, then begun, then data.
    case stateReady:
        node->ready = true;
        return !scan.ending && header.payloadSize == 0;
    case dataBegin:
        node->begun = true;
        return !scan.ending && node->ready && header.payloadSize == 0 && header.fieldsAfterHeader() >= 12;
    case newData:
        return acceptNewData(fd, offset, header, scan, *node);
    case nodeRemoved:
        scan.ending = true;
        return header.payloadSize == 0;
    case seekTable:
        scan.ending = true;
        // A table counts only at the position its node declared and with one entry more than the
        // declared frames: 100 frames need 101 * 20 = 2020 bytes. Another table is let pass
        // without setting the flag, and a later one does not clear it.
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
        // A stream that declares 0 frames but holds 50 was never finished. A seek table position
        // of 0 means that there is none to look for.
        if (node.id > scan.headerMaxNodeId || node.framesDeclared != static_cast<std::uint32_t>(node.frames)
            || node.largestFrameNumber > node.framesDeclared || (node.seekTableAt != 0 && !node.seekTableFound)) {
            return false;
        }
    }
    return true;
}

Scan scanRecording(int fd)
{
    Scan scan;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        scan.check.error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        return scan;
    }
    // The file is open and no directory, so from here a missing or different header means that it
    // is no recording.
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
    // Ends at the first record that is cut off, malformed or out of place; what was counted before
    // it stands.
    while (const auto record = recordAt(fd, offset, fileSize)) {
        if (!acceptRecord(fd, offset, *record, scan)) {
            break;
        }
        if (record->type == endOfFile) {
            scan.ended = true;
            break;
        }
        offset += record->size();
        // Records from the ending on are checked but left out of the usable part, so a mended copy
        // does not take over the old seek tables.
        if (!scan.ending) {
            scan.check.usableBytes = offset;
        }
    }
    if (scan.nodes.empty()) {
        scan.check.usableBytes = 0;
        return scan;
    }
    scan.check.state = finishedByRecorder(scan) ? RecordingCheck::State::complete : RecordingCheck::State::endsEarly;
    // Infrared frames go into neither count, though their stream is checked like the others.
    for (const auto& node : scan.nodes) {
        if (node.type == depthNode) {
            scan.check.depthFrames += node.frames;
        } else if (node.type == imageNode) {
            scan.check.colorFrames += node.frames;
        }
    }
    return scan;
}

// The sound records with the counts the recorder writes when it finishes, frames numbered from 1
// as the player expects, and the end record. No seek tables: the player reads one only where a
// node-added record points to it.
bool writeMended(int in, const Scan& scan, int out)
{
    std::array<unsigned char, fileHeaderSize> header{};
    std::copy(fileIdentity.begin(), fileIdentity.end(), header.begin());
    // The largest value there is, so no frame's timestamp can exceed the header's.
    putU64(&header[12], std::numeric_limits<std::uint64_t>::max());
    std::uint32_t largestId = 0;
    for (const auto& node : scan.nodes) {
        largestId = std::max(largestId, node.id);
    }
    putU32(&header[20], largestId);
    if (!writeAll(out, header.data(), header.size())) {
        return false;
    }

    std::vector<std::uint32_t> written(scan.nodes.size(), 0);
    std::vector<unsigned char> record;
    for (std::uint64_t offset = fileHeaderSize; offset < scan.check.usableBytes;) {
        // Read and checked again rather than remembered, so a file that changed since the scan
        // gives EIO. errno is set by hand, as reaching the end of the file does not set it.
        const auto recordHeader = recordAt(in, offset, scan.check.usableBytes);
        if (!recordHeader) {
            errno = EIO;
            return false;
        }
        record.resize(static_cast<std::size_t>(recordHeader->size()));
        if (!readAt(in, offset, record.data(), record.size())) {
            errno = EIO;
            return false;
        }
        std::size_t index = 0;
        while (index < scan.nodes.size() && scan.nodes[index].id != recordHeader->node) {
            ++index;
        }
        if (recordHeader->type == nodeAdded && index < scan.nodes.size()) {
            // The tail starts after the header, the name's size and the name: with a name of 6
            // bytes at 28 + 4 + 6 = 38, which puts the frame count at 46.
            const std::size_t tail = recordHeaderSize + 4 + u32At(&record[recordHeaderSize]);
            if (tail + nodeAddedTailSize > record.size()) {
                errno = EIO;
                return false;
            }
            const Node& node = scan.nodes[index];
            putU32(&record[tail + 8], static_cast<std::uint32_t>(node.frames));
            putU64(&record[tail + 12], 0);
            putU64(&record[tail + 20], node.lastTimestamp);
            // Position 0 says that there is no seek table, which has to hold as none is copied.
            putU64(&record[tail + 28], 0);
        } else if (recordHeader->type == newData && index < scan.nodes.size()) {
            // Numbered per stream, in file order: frames recorded as 3, 4 and 7 become 1, 2 and 3,
            // so the largest number equals the declared count.
            putU32(&record[recordHeaderSize + 8], ++written[index]);
        }
        if (!writeAll(out, record.data(), record.size())) {
            return false;
        }
        offset += recordHeader->size();
    }

    // Node id, payload size and undo position stay zero; the fields are the bare header.
    std::array<unsigned char, recordHeaderSize> end{};
    putU32(&end[0], recordMagic);
    putU32(&end[4], endOfFile);
    putU32(&end[12], recordHeaderSize);
    return writeAll(out, end.data(), end.size());
}

}  // namespace

RecordingCheck checkRecording(const std::string& path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        RecordingCheck check;
        check.error = errno;
        return check;
    }
    return scanRecording(file.get()).check;
}

MendResult mendRecording(const std::string& source, const std::string& target)
{
    MendResult result;
    const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        result.source.error = errno;
        return result;
    }
    const Scan scan = scanRecording(in.get());
    result.source = scan.check;
    if (scan.check.state == RecordingCheck::State::complete) {
        result.state = MendResult::State::notNeeded;
        return result;
    }
    // The state is still notMendable here, and result.source tells the caller why.
    if (scan.check.state != RecordingCheck::State::endsEarly || scan.check.depthFrames + scan.check.colorFrames == 0) {
        return result;
    }
    struct stat sourceStatus {};
    struct stat targetStatus {};
    ::fstat(in.get(), &sourceStatus);
    // stat follows links, so device and inode also reveal another name of the same file. A target
    // that does not exist yet fails the stat and is no obstacle.
    if (::stat(target.c_str(), &targetStatus) == 0 && targetStatus.st_dev == sourceStatus.st_dev
        && targetStatus.st_ino == sourceStatus.st_ino) {
        result.state = MendResult::State::sameFile;
        return result;
    }

    const std::filesystem::path targetPath(target);
    const auto folder = targetPath.has_parent_path() ? targetPath.parent_path() : std::filesystem::path(".");
    // In the target's own folder, because rename replaces a file in one step only within a file
    // system. "out/a.oni" gives "out/.a.oni.XXXXXX"; mkstemp fills in the X's in place, so the
    // string then holds the real name.
    std::string temporary = (folder / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    FileDescriptor out(::mkstemp(temporary.data()));
    // Stands for each failure from here on; only the last step replaces it.
    result.state = MendResult::State::cannotWrite;
    if (out.get() < 0) {
        result.error = errno;
        return result;
    }
    // Durable before it takes the name: a crash leaves the old file or the whole new one.
    errno = 0;
    // The steps stop at the first failure, which leaves its errno for the next line. mkstemp makes
    // the file private to its owner, so the source's permission bits are carried over.
    const bool written = writeMended(in.get(), scan, out.get()) && ::fchmod(out.get(), sourceStatus.st_mode & 0777) == 0
                         && ::fsync(out.get()) == 0;
    result.error = written ? 0 : (errno != 0 ? errno : EIO);
    // The close runs in either case, but its error is taken only when the writing went well, so an
    // earlier cause is not overwritten.
    if (!out.close() && written) {
        result.error = errno;
    }
    if (result.error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        result.error = errno;
    }
    if (result.error != 0) {
        ::unlink(temporary.c_str());
        return result;
    }
    result.state = MendResult::State::written;
    return result;
}
