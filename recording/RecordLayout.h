#pragma once

// The records of an OpenNI2 recording as this folder reads and writes them; not for other folders.

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace oni {

// The layout of OpenNI2 2.2's recorder (Source/Core/OniDataRecords.h), packed, little-endian.
constexpr std::uint64_t fileHeaderSize = 24;  // "NI10", version 1.0.1.0, max timestamp, max node id
constexpr std::array<unsigned char, 12> fileIdentity = {'N', 'I', '1', '0', 1, 0, 1, 0, 0, 0, 0, 0};
constexpr std::uint64_t recordHeaderSize = 28;  // magic, type, node id, fields size, payload size, undo position
constexpr std::uint32_t recordMagic = 0x0052494E;
constexpr std::uint32_t newDataFieldsSize = 40;  // the header, a timestamp and a frame number
// Fields after a node-added record's name: type, codec, frame count, min and max timestamp, seek table position.
constexpr std::uint64_t nodeAddedTailSize = 36;
constexpr std::uint64_t seekEntrySize = 20;
// The player reads a whole record into a buffer of this size.
constexpr std::uint64_t maxRecordSize = 1600 * 1200 * 3 + newDataFieldsSize;
// The recorder numbers the streams it records from 1; the player makes a table as long as the
// header's largest number.
constexpr std::uint32_t maxNodeId = 255;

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

enum NodeType : std::uint32_t { depthNode = 2, imageNode = 3, irNode = 5 };

constexpr std::uint32_t codecId(const char (&name)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0]))
           | static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 8
           | static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 16
           | static_cast<std::uint32_t>(static_cast<unsigned char>(name[3])) << 24;
}

inline std::uint32_t u32At(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
           | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::uint64_t u64At(const unsigned char* bytes)
{
    return static_cast<std::uint64_t>(u32At(bytes)) | static_cast<std::uint64_t>(u32At(bytes + 4)) << 32;
}

inline void putU32(unsigned char* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

inline void putU64(unsigned char* bytes, std::uint64_t value)
{
    putU32(bytes, static_cast<std::uint32_t>(value));
    putU32(bytes + 4, static_cast<std::uint32_t>(value >> 32));
}

// A file opened for reading, closed with its owner.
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

private:
    int fd_;
};

// Exactly `size` bytes from `offset`; false at the end of the file or on an error.
bool readAt(int fd, std::uint64_t offset, void* to, std::size_t size);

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
std::optional<RecordHeader> recordAt(int fd, std::uint64_t offset, std::uint64_t limit);

}  // namespace oni
