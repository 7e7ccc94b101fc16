#pragma once

#include "CloudAlignment.h"

#include <cstdint>
#include <string>
#include <vector>

// What a scene of several cameras says: which camera a line is about, their figures, their
// alignment and the file of where they stand.
namespace message {
std::string cameraPrefix(const std::string& camera);  // "[virtualcam://1] ", before each of its lines
std::string severalCamerasOnly();                     // a key of several cameras in a view of one
std::string noDevicesFound();
std::string cannotReadExtrinsics(const std::string& file, const std::string& reason);
std::string noPoseFor(const std::string& camera, const std::string& file);
std::string extrinsicsWritten(const std::string& file);
std::string cannotWriteExtrinsics(const std::string& file, const std::string& reason);
std::string cameraColors(bool own);
std::string cameraSelected(const std::string& camera);  // "camera: virtualcam://1"
// Where one of several recordings playing together is.
struct RecordingPlace {
    std::string file;  // its name, without the folder
    int frame = 0;     // from 1
    int frames = 0;
};
// "0:01.2 of 0:05.0, a.oni frame 37 of 150, b.oni frame 36 of 148": the time of the recording
// that leads (the longest) against its length, then each recording's frame.
std::string positionOfSeveral(std::uint64_t sinceFirst, std::uint64_t length,
                              const std::vector<RecordingPlace>& places);
// "Aligning virtualcam://1: frame 2 of 5, RMS 2.9 mm over 70 % of its points"
std::string aligning(const std::string& camera, int frame, int frames, const Alignment& alignment);
std::string aligned(const std::string& camera, const Alignment& alignment, const cv::Affine3d& moved);
std::string notAligned(const std::string& camera, const Alignment& alignment);
std::string alignmentNeedsFrames();
std::string noJointRecording();
std::string cameraGone(const std::string& camera);
std::string recordingEndsForLoss();
// The recording of several cameras could not be split into a file per camera.
std::string cannotSplit(const std::string& file, const std::string& reason);
std::string alignmentStopped();
// The figures of several cameras: each one's rate in their order, the window's, and how far apart
// the frames shown together came: "Frames: cameras 29.9 + gone fps, shown 30.1 fps, 4 ms apart".
struct CameraRate {
    std::string camera;
    double fps = 0.0;
    bool gone = false;
};
std::string rigFigures(const std::vector<CameraRate>& rates, double apartMs, double shownFps);
}  // namespace message
