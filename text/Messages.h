#pragma once

#include "DepthCamera.h"
#include "Measurement.h"
#include "ViewSettings.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Every text the program prints, word for word, and the two ways it prints them.

// A line, flushed at once: a viewer killed later still leaves it in a log.
void printLine(std::ostream& out, const std::string& text);
// An error, with the empty line that follows every error message.
void printError(std::ostream& out, const std::string& text);

// What the start-up found, in order: the video-mode line and each note that has a message.
void printStartReport(std::ostream& out, const StartReport& report, const VideoMode& depthMode);

// The start-up's usage error (a setting the device cannot take), when it found one: on `err`,
// followed by `usage`. True when there was one.
bool printStartUsageError(std::ostream& err, const StartReport& report, const std::string& usage);

namespace message {
std::string startNote(const StartNote& note, const VideoMode& depthMode, const std::string& device);
std::string endsEarly(const std::string& file, int frames);
std::string noDisplay(const std::string& displayName);
std::string usageError(const std::string& error);
// The rule an option's value follows, said in full: "--frames must be a whole number of at least 1".
// What the value of `option` must be, in words; nothing for an option without a rule of its own.
std::optional<std::string> ruleOf(const std::string& option);
std::string mustBe(const std::string& option);
std::string givenOnce(const std::string& option);
std::string notTogether(const std::string& option, const std::string& other);
std::string onlyWith(const std::string& option, const std::string& needed);
// A camera setting as its option names it.
std::string settingOption(CameraSetting setting);
std::string unexpected(const std::string& what);  // an exception of the image library or its viewer
std::string keyHelpHeading();                     // above the viewer's own keys, after viz's help
std::string windowKeysHeading();                  // above them in --help

std::string noDevice();
std::string deviceLine(const DeviceEntry& device);
// The lines under a device's line: one per video mode, or why none could be read.
std::vector<std::string> modeLines(const DeviceEntry& device);

// The keys that change a running camera's settings: the window's line and the console's.
std::string mirroringNow(bool on);
std::string registrationNow(bool on);
std::string depthModeNow(const VideoMode& mode);
std::string cannotChange(const std::string& what, SettingChange change);
std::string recordingEndsForChange();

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
// What the last frames shown say of the camera's pace and the viewer's.
struct FrameRates {
    double cameraFps = 0.0;        // frames the camera delivered per second of its own clock
    double shownFps = 0.0;         // frames presented per second
    long passedOver = 0;           // frames delivered but not shown
    double passedOverShare = 0.0;  // of the frames delivered, 0 to 1
    double meanAgeMs = 0.0;        // from a frame's arrival to its presentation
    double maxAgeMs = 0.0;
};
std::string frameFigures(const std::optional<FrameRates>& rates);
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

// The window's line of the view settings: the filters that are on and, when `withRangeAndColor`,
// the range and the colouring (`byDepth`: the false colour of depth).
std::string viewSettings(const ViewSettings& settings, bool byDepth, bool withRangeAndColor);
std::string cannotWriteSettings(const std::string& file, const std::string& reason);
std::string settingsApplied(const std::string& file);
std::string settingsUnreadable(const std::string& file, const std::string& reason);
}  // namespace message
