#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include <vector>

// Several cameras' clouds in one camera's coordinates: free functions, clouds in, clouds out.

// A pose in metres as it applies to clouds in depth units: from a camera whose depth step is
// `ownMillimetresPerUnit` into the coordinates of one whose step is `firstMillimetresPerUnit`.
cv::Affine3d poseInUnits(const cv::Affine3d& metres, double firstMillimetresPerUnit, double ownMillimetresPerUnit);

// Each point of an organised cloud (rows × columns of X, Y, Z) moved by `pose`; NaN stays NaN.
cv::Mat placeCloud(const cv::Mat& cloud, const cv::Affine3d& pose);

// The images' pixels one after another as one column, in the images' order (of one type).
cv::Mat stackedPixels(const std::vector<cv::Mat>& images);
