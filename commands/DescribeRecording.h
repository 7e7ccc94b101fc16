#pragma once

#include <string>

// --info: what the recording `file` holds, stream by stream (see readRecordingInfo), on standard
// output. Returns 0, or 1 for a file that cannot be read or is not a recording, after saying so.
int describeRecording(const std::string& file);
