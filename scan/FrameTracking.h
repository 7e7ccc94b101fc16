#pragma once

#include "ModelRaycast.h"
#include "ScanVolume.h"

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

// A new frame lined up with the model: point-to-plane ICP, coarse to fine over three halvings of
// the image, each of the frame's points paired with the model's point on the same pixel of the
// model as seen from the last pose (projective pairing, as KinectFusion pairs them).

struct Tracking {
    cv::Affine3f cameraToModel = cv::Affine3f::Identity();
    float pairedShare = 0.0f;  // of the frame's points, paired with the model's at the finest level
    float rmsMm = 0.0f;        // of the paired points' distances from the model's planes
    bool linedUp = false;      // paired well enough to be fused
};

// The frame `cloud` (camera coordinates, millimetres, NaN where no depth) tracked against `model`
// (seen from `reference` with `projection`, the cloud's own size), starting from `guess`.
Tracking trackFrame(const cv::Mat& cloud, const ModelView& model, const PixelProjection& projection,
                    const cv::Affine3f& reference, const cv::Affine3f& guess);

// Every other pixel each way: the image of half the size, with the projection that goes with it.
cv::Mat halvedImage(const cv::Mat& image);
PixelProjection halvedProjection(const PixelProjection& projection);
