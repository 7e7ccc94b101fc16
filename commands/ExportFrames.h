#pragma once

#include "ConvertFrames.h"
#include "ExportFormat.h"

// The program without a window: each frame of the request's device written to its folder in the
// layout `options` ask for (see makeExportWriter), with progress on standard error and, at the
// end, a line that says what was written where. See convertFrames for which frames and the exit code.
int exportFrames(const ConversionRequest& request, const ExportOptions& options);
