#pragma once

#include <string>

// Writes a copy of the recording `file` that ends early, given the ending it lacks, beside it as
// <name>-repaired.oni (-2, -3, ... when that is taken); the recording itself is only read.
// Returns the exit code: 0 when the copy was written or the recording is complete, 1 otherwise,
// each with its line.
int repairRecording(const std::string& file);
