#include "RecordingFile.h"

#include "RecordLayout.h"
#include "RecordingScan.h"
#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <map>
#include <vector>

namespace {

using namespace oni;

// The recorder's file header, with no timestamp out of the player's reach and the largest node id.
std::array<unsigned char, fileHeaderSize> mendedHeader(const Scan& scan)
{
    std::array<unsigned char, fileHeaderSize> header{};
    std::copy(fileIdentity.begin(), fileIdentity.end(), header.begin());
    putU64(&header[12], std::numeric_limits<std::uint64_t>::max());
    std::uint32_t largestId = 0;
    for (const auto& node : scan.nodes) {
        largestId = std::max(largestId, node.id);
    }
    putU32(&header[20], largestId);
    return header;
}

// Gives a node-added record the counts the recorder writes when it finishes, and a frame its
// number from 1 as the player expects; false when the record is not as the scan found it.
bool mendRecord(std::vector<unsigned char>& record, const RecordHeader& header, const Scan& scan,
                std::vector<std::uint32_t>& written)
{
    std::size_t index = 0;
    while (index < scan.nodes.size() && scan.nodes[index].id != header.node) {
        ++index;
    }
    if (index == scan.nodes.size()) {
        return true;
    }
    if (header.type == nodeAdded) {
        const std::size_t tail = recordHeaderSize + 4 + u32At(&record[recordHeaderSize]);
        if (tail + nodeAddedTailSize > record.size()) {
            return false;
        }
        const Node& node = scan.nodes[index];
        putU32(&record[tail + 8], static_cast<std::uint32_t>(node.frames));
        putU64(&record[tail + 12], 0);
        putU64(&record[tail + 20], node.lastTimestamp);
        putU64(&record[tail + 28], 0);
    } else if (header.type == newData) {
        putU32(&record[recordHeaderSize + 8], ++written[index]);
    }
    return true;
}

// The sound records, mended, and the end record. No seek tables: the player reads one only where
// a node-added record points to it. 0, or the errno of what failed.
int writeMended(int in, const Scan& scan, SafeFile& out)
{
    const auto header = mendedHeader(scan);
    out.write(header.data(), header.size());
    std::vector<std::uint32_t> written(scan.nodes.size(), 0);
    std::vector<unsigned char> record;
    for (std::uint64_t offset = fileHeaderSize; offset < scan.check.usableBytes && out.error() == 0;) {
        const auto recordHeader = recordAt(in, offset, scan.check.usableBytes);
        if (!recordHeader) {
            return EIO;
        }
        record.resize(static_cast<std::size_t>(recordHeader->size()));
        if (!readAt(in, offset, record.data(), record.size()) || !mendRecord(record, *recordHeader, scan, written)) {
            return EIO;
        }
        out.write(record.data(), record.size());
        offset += recordHeader->size();
    }
    std::array<unsigned char, recordHeaderSize> end{};
    putU32(&end[0], recordMagic);
    putU32(&end[4], endOfFile);
    putU32(&end[12], recordHeaderSize);
    out.write(end.data(), end.size());
    return out.error();
}

// The records of `streams` only, numbered afresh from 1, each pointing back to the records it
// pointed to before where they are still there, and the end record; no seek tables, nor the
// records that close a stream, which point to where their stream began. 0, or an errno.
int writeSplit(int in, const Scan& scan, const std::vector<std::uint32_t>& streams, SafeFile& out)
{
    std::array<unsigned char, fileHeaderSize> header{};
    std::copy(fileIdentity.begin(), fileIdentity.end(), header.begin());
    putU64(&header[12], std::numeric_limits<std::uint64_t>::max());
    putU32(&header[20], static_cast<std::uint32_t>(streams.size()));
    out.write(header.data(), header.size());
    std::vector<std::uint32_t> written(scan.nodes.size(), 0);
    std::map<std::uint64_t, std::uint64_t> movedTo;  // of the records kept, from where they were
    std::uint64_t end = fileHeaderSize;
    std::vector<unsigned char> record;
    for (std::uint64_t offset = fileHeaderSize; offset < scan.check.usableBytes && out.error() == 0;) {
        const auto recordHeader = recordAt(in, offset, scan.check.usableBytes);
        if (!recordHeader) {
            return EIO;
        }
        const auto kept = std::find(streams.begin(), streams.end(), recordHeader->node);
        if (kept == streams.end() || recordHeader->type == nodeRemoved || recordHeader->type == seekTable) {
            offset += recordHeader->size();
            continue;
        }
        record.resize(static_cast<std::size_t>(recordHeader->size()));
        if (!readAt(in, offset, record.data(), record.size()) || !mendRecord(record, *recordHeader, scan, written)) {
            return EIO;
        }
        putU32(&record[8], static_cast<std::uint32_t>(kept - streams.begin() + 1));
        const auto before = movedTo.find(u64At(&record[20]));
        putU64(&record[20], before == movedTo.end() ? 0 : before->second);
        movedTo[offset] = end;
        out.write(record.data(), record.size());
        end += record.size();
        offset += recordHeader->size();
    }
    std::array<unsigned char, recordHeaderSize> ending{};
    putU32(&ending[0], recordMagic);
    putU32(&ending[4], endOfFile);
    putU32(&ending[12], recordHeaderSize);
    out.write(ending.data(), ending.size());
    return out.error();
}

// Whether `target` names the file open as `in`, through a link or another name too.
bool isSameFile(int in, const std::string& target)
{
    struct stat sourceStatus {};
    struct stat targetStatus {};
    return ::fstat(in, &sourceStatus) == 0 && ::stat(target.c_str(), &targetStatus) == 0
           && targetStatus.st_dev == sourceStatus.st_dev && targetStatus.st_ino == sourceStatus.st_ino;
}

}  // namespace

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
    if (scan.check.state != RecordingCheck::State::endsEarly || scan.check.depthFrames + scan.check.colorFrames == 0) {
        return result;
    }
    if (isSameFile(in.get(), target)) {
        result.state = MendResult::State::sameFile;
        return result;
    }
    struct stat sourceStatus {};
    ::fstat(in.get(), &sourceStatus);
    SafeFile out(target);
    result.error = writeMended(in.get(), scan, out);
    // The copy may be read by whoever may read the recording.
    result.error = result.error != 0 ? result.error : out.commit(sourceStatus.st_mode & 0777);
    result.state = result.error == 0 ? MendResult::State::written : MendResult::State::cannotWrite;
    return result;
}

int splitRecording(const std::string& source, const std::vector<std::vector<std::uint32_t>>& streams,
                   const std::vector<std::string>& targets)
{
    const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return errno;
    }
    const Scan scan = scanRecording(in.get());
    const bool readable =
        scan.check.state == RecordingCheck::State::complete || scan.check.state == RecordingCheck::State::endsEarly;
    if (!readable || scan.check.depthFrames + scan.check.colorFrames == 0 || streams.size() != targets.size()) {
        return EIO;
    }
    struct stat sourceStatus {};
    ::fstat(in.get(), &sourceStatus);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (isSameFile(in.get(), targets[i])) {
            return EEXIST;
        }
        SafeFile out(targets[i]);
        int error = writeSplit(in.get(), scan, streams[i], out);
        error = error != 0 ? error : out.commit(sourceStatus.st_mode & 0777);
        if (error != 0) {
            return error;
        }
    }
    return 0;
}

std::vector<std::vector<std::uint32_t>> cameraStreamsOf(const std::string& path)
{
    const FileDescriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return {};
    }
    std::vector<Node> nodes = scanRecording(in.get()).nodes;
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.id < b.id; });
    std::vector<std::vector<std::uint32_t>> cameras;
    for (const Node& node : nodes) {
        if (node.type == depthNode || cameras.empty()) {
            cameras.emplace_back();
        }
        cameras.back().push_back(node.id);
    }
    return cameras;
}
