#pragma once

#include "ViewSettings.h"

#include <opencv2/core.hpp>

// Filters of 16-bit depth images (0: no depth): free functions, images in, images out. Each
// runs on the calling thread.

// The median of the depths of each `factor` × `factor` block that have one (the lower of the two
// middle ones for an even count, so that no depth between two surfaces is made up); 0 for a
// block without any. The image shrinks by `factor`, rounded down; a factor of 1 copies it.
cv::Mat decimateDepth(const cv::Mat& depthImage, int factor);

// What temporal smoothing remembers between frames; empty at first. Another frame size starts it anew.
struct TemporalState {
    cv::Mat smoothed;  // 32-bit float depths, 0 where none
    cv::Mat held;      // 8-bit: frames each pixel's depth has been held without a measurement
};

// The next frame of `depthImage` smoothed over time (see TemporalSmoothing); `state` goes on to
// the next frame. `millimetresPerUnit` turns the threshold into the image's units.
cv::Mat smoothDepth(const cv::Mat& depthImage, const TemporalSmoothing& smoothing, double millimetresPerUnit,
                    TemporalState& state);

// Gaps of at most `maxPixels` pixels without depth between two pixels with depth, along a row
// and then along a column, filled with the farther of the two: a gap at an object's edge is
// usually the background the camera could not see.
cv::Mat fillDepthHoles(const cv::Mat& depthImage, int maxPixels);

// Depths outside the range set to 0, in place.
void cutDepthRange(cv::Mat& depthImage, const DepthRange& range, double millimetresPerUnit);
