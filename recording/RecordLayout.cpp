/*
 * Reads bytes at absolute offsets and turns them into record headers whose sizes have been
 * checked. pread leaves the descriptor's own position alone, so reads may come in any order.
 */
#include "RecordLayout.h"

#include <cerrno>

namespace oni {

bool readAt(int fd, std::uint64_t offset, void* to, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(to);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // 0 is the end of the file; `to` may by then be partly filled.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<RecordHeader> recordAt(int fd, std::uint64_t offset, std::uint64_t limit)
{
    std::array<unsigned char, recordHeaderSize> bytes{};
    // offset > limit goes first: the unsigned limit - offset would otherwise wrap to a huge
    // number.
    if (offset > limit || limit - offset < recordHeaderSize || !readAt(fd, offset, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    const RecordHeader header{u32At(&bytes[4]), u32At(&bytes[8]), u32At(&bytes[12]), u32At(&bytes[16])};
    // fieldsSize counts the header too; a smaller one would make fieldsAfterHeader() wrap.
    if (u32At(&bytes[0]) != recordMagic || header.fieldsSize < recordHeaderSize || header.size() > maxRecordSize
        || header.size() > limit - offset) {
        return std::nullopt;
    }
    return header;
}

}  // namespace oni
