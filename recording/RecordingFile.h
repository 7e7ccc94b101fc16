#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What an OpenNI2 recording (.oni) holds, told from the file's own records without the library.
// OpenNI2 2.2's file player trusts every size and count it reads (a record claiming more than its
// buffer overruns it, a huge stream count aborts the program), so a file that is not found
// complete here goes to the player only as a mended copy.
struct RecordingCheck {
    enum class State {
        unreadable,    // cannot be opened or read; `error` holds the errno
        notRecording,  // not a file of OpenNI2's recorder
        complete,      // finished by the recorder: the player counts its frames, plays and loops it as it is
        endsEarly,     // short of the recorder's ending (process killed, disk full, copy broken off)
    };
    State state = State::unreadable;
    int error = 0;
    int depthFrames = 0;  // whole frames it holds
    int colorFrames = 0;
    // The file's header and its whole, sound records up to the last frame end here.
    std::uint64_t usableBytes = 0;
};

RecordingCheck checkRecording(const std::string& path);

struct MendResult {
    enum class State {
        written,      // `target` holds every whole frame of the recording, with the ending it lacked
        notNeeded,    // the recording is complete
        notMendable,  // unreadable, not a recording, or not one whole frame in it: `source` tells which
        sameFile,     // `target` names the recording itself, which is kept as it is
        cannotWrite,  // `target` cannot be written; `error` holds the errno and nothing is left under it
    };
    State state = State::notMendable;
    RecordingCheck source;
    int error = 0;
};

// A copy of a recording that ends early, finished as the recorder would have finished it: the
// player then tells its frame counts, plays each whole frame in order and loops. It is written
// under a hidden temporary name beside `target` and renamed, so a file under `target` is whole;
// `source` is only read.
MendResult mendRecording(const std::string& source, const std::string& target);

// One recording of the streams of several cameras, split into one file per camera: `streams[i]`
// names the streams (the recorder's node ids, numbered from 1 in the order it took them) that go
// to `targets[i]`, numbered from 1 again there. Each file holds every whole frame of its streams,
// with the recorder's ending, written whole or not at all; `source` is only read. Empty when
// every file was written; otherwise the errno of the first that could not be (the files before
// it stay), or EIO for a source without a whole frame.
int splitRecording(const std::string& source, const std::vector<std::vector<std::uint32_t>>& streams,
                   const std::vector<std::string>& targets);

// The streams of each camera in a recording, by the recorder's numbers: each depth stream with
// the streams after it up to the next depth stream, the order in which several cameras are
// recorded together. A recording of one camera gives one list; one that cannot be read, none.
std::vector<std::vector<std::uint32_t>> cameraStreamsOf(const std::string& path);
