#pragma once

#include "FrameFeed.h"
#include "FrameSource.h"
#include "SettingsFile.h"

#include <filesystem>
#include <ostream>
#include <string>

// The record key's recording: a fresh file in the session's folder, the view settings beside it
// when they are the user's own, and a line for each start, stop and fault.
class SessionRecording {
public:
    // `nameEnd`: what each file's name has after its time, before ".oni" (one camera of several's).
    SessionRecording(FrameSource& source, FrameFeed& feed, std::ostream& console, std::filesystem::path folder,
                     std::string nameEnd = {});
    // The file of the recording running, or of the last one.
    const std::string& file() const { return file_; }

    void toggle(const SourceFacts& facts, const ViewSettings& settings);
    // Stops a running recording, with its line; a no-op when none runs.
    void stop();
    // A recording holds one set of streams in one mode, so it ends before they change.
    void stopForChange();
    // Stops it before the recorder loses what it holds (a full disk, a file that no longer grows).
    void stopOnFault();

private:
    void start(const SourceFacts& facts, const ViewSettings& settings);

    FrameSource& source_;
    FrameFeed& feed_;
    std::ostream& console_;
    std::filesystem::path folder_;
    std::string nameEnd_;
    std::string file_;
};
