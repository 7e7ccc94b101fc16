#pragma once

#include "DepthCamera.h"
#include "FrameFigures.h"
#include "Measurement.h"

#include <ostream>
#include <string>

// Every text the program prints, word for word, and the two ways it prints them.

// A line, flushed at once: a viewer killed later still leaves it in a log.
void printLine(std::ostream& out, const std::string& text);
// An error, with the empty line that follows every error message.
void printError(std::ostream& out, const std::string& text);

// What the start-up found, in order: the video-mode line and each note that has a message.
void printStartReport(std::ostream& out, const StartReport& report, const OniVideoMode& depthMode);

namespace message {
std::string startNote(const StartNote& note, const OniVideoMode& depthMode, const std::string& device);
std::string endsEarly(const std::string& file, int frames);
std::string noDisplay(const std::string& displayName);
std::string usageError(const std::string& error);
std::string unexpected(const std::string& what);  // an exception of the image library or its viewer
std::string keyHelpHeading();                     // above the viewer's own keys, after viz's help
std::string windowKeysHeading();                  // above them in --help

std::string noDevice();
std::string deviceLine(const DeviceEntry& device);

std::string recordingTo(const std::string& file);
std::string recorded(const FinishedRecording& finished, const std::string& file);
std::string recordingStopped(const RecordingFault& fault, const FinishedRecording& finished, const std::string& file);
std::string cannotRecord(const std::string& file, const std::string& reason);
std::string saved(int points, const std::string& file);
std::string cannotSave(const std::string& file, const std::string& reason);
std::string cannotWriteFrameReport(const std::string& file);
// Also the window's status lines.
std::string cameraDisconnected();
std::string cameraReconnected();
std::string cameraQuiet(long seconds);
std::string framesAgain();

// Measurements, in millimetres; also the window's readouts and the comments of a saved cloud.
std::string pickedPoint(int number, const cv::Vec3d& millimetres, cv::Point pixel);
std::string distance(double millimetres);
// `noiseMillimetres`: the region's mean temporal deviation over `noiseFrames` frames, where known.
std::string region(const RegionFigures& millimetres, std::optional<double> noiseMillimetres, int noiseFrames);
std::string regionTooSparse(cv::Rect region);
std::string nothingPicked();
std::string measurementsCleared();
std::string frameFigures(const std::optional<FrameFigures::Figures>& figures);
std::string noiseScale(double topMillimetres, int frames);  // `frames`: the most the deviations cover

std::string cameraNeedsFrames();
std::string cannotWriteTo(const std::string& folder, const std::string& reason);
std::string noFrameCame(int seconds, int written, int total);
std::string cannotTellFrames();
std::string progress(int frame, int total);
std::string repaired(const std::string& file, int frames, const std::string& copy);
std::string nothingToRepair(const std::string& file, int frames);
std::string cannotRepair(const std::string& copy, const std::string& reason);
std::string stoppedBySignal(int signal, int written, int total, const std::string& folder);
}  // namespace message
