#pragma once

#include "BoxMeasurement.h"
#include "Measurement.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Measurements, in millimetres; also the window's readouts and the comments of a saved cloud.
namespace message {
// "Point 1: X 12.0 Y -3.5 Z 1000.0 mm at pixel (320, 240)", then " of virtualcam://1" with a camera named.
std::string pickedPoint(int number, const cv::Vec3d& millimetres, cv::Point pixel, const std::string& camera = {});
// "points 1200 of virtualcam://0, 830 of virtualcam://1": a region's points of each camera.
std::string pointsOfCameras(const std::vector<std::pair<std::string, int>>& counts);
std::string distance(double millimetres);
// `noiseMillimetres`: the region's mean temporal deviation over `noiseFrames` frames, where known.
std::string region(const RegionFigures& millimetres, std::optional<double> noiseMillimetres, int noiseFrames);
std::string regionTooSparse(cv::Rect region);
std::string nothingPicked();
std::string measurementsCleared();
std::string noiseScale(double topMillimetres, int frames);  // `frames`: the most the deviations cover
// What lies under the pointer at an image pane's pixel.
// "Box: 600.2 x 500.1 x 700.0 mm, 210.1 L (17712 points, floor RMS 1.4 mm)", the box in millimetres.
std::string box(const OrientedBox& millimetres);
// ", ± 0.3 x 0.4 x 0.1 mm over 30 frames": each side's spread, with more than one frame.
std::string boxSpread(const BoxSpread& millimetres);
// Why no box was measured, and "No box: " with it.
std::string boxProblem(BoxProblem problem);
std::string noBox(BoxProblem problem);
std::string boxCleared();
// The end of --measure-box: each side's mean and spread over the frames it was found on.
std::string boxSummary(const BoxSpread& millimetres, int frames);
std::string noBoxInAnyFrame(int frames, BoxProblem lastProblem);
// "Frame 12: ", before a frame's box line.
std::string boxFrame(int number);
// --target-distance: the region's plane against the target's distance.
std::string depthError(double errorMillimetres, double targetMillimetres, std::optional<double> spreadMillimetres,
                       int frames);
std::string depthUnderPointer(cv::Point pixel, const cv::Vec3d& millimetres);
std::string noDepthUnderPointer(cv::Point pixel);
std::string colorUnderPointer(cv::Point pixel, cv::Vec3b rgb);
std::string infraredUnderPointer(cv::Point pixel, int value);
}  // namespace message
