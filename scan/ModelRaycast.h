#pragma once

#include "ScanVolume.h"

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

// The model's surface as a camera at a pose sees it: what the next frame is tracked against.
struct ModelView {
    cv::Mat points;   // CV_32FC3, model coordinates, millimetres; NaN where the ray met no surface
    cv::Mat normals;  // CV_32FC3, unit, towards the camera; NaN where points are
};

// Each pixel's ray from `cameraToModel` searched for the surface (the distance going from + to −)
// within one and a half truncation distances of the depth `near` has at that pixel (an organised cloud
// of the same size in camera coordinates, as the frame last fused): the surface stays where the
// camera saw it a frame ago, so no ray walks the whole room.
ModelView raycastModel(const ScanVolume& volume, const cv::Affine3f& cameraToModel, const cv::Mat& near);
