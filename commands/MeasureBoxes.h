#pragma once

#include "ConvertFrames.h"

#include <opencv2/core.hpp>

// The program without a window: the box of the object at a depth pixel measured on each frame of
// the request's device (which frames, and the exit code, as for convertFrames), a line per frame
// on standard output and at the end each side's mean and spread over the frames it was found on.
// Exit 1 with the reason when it was found on none. Nothing is written to files.
int measureBoxes(const ConversionRequest& request, cv::Point pixel);
