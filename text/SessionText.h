#pragma once

#include "FrameRates.h"
#include "FrameSource.h"
#include "InfraredImage.h"
#include "RecordingWatch.h"
#include "VideoMode.h"
#include "ViewSettings.h"

#include <cstdint>
#include <optional>
#include <string>

// What the viewing session says: of its keys' changes, its recordings and saved clouds, the camera's
// link, the frame figures and the view settings. Many are also the window's lines.
namespace message {
// The keys that change a running camera's settings: the window's line and the console's.
std::string mirroringNow(bool on);
std::string registrationNow(bool on);
std::string depthModeNow(const VideoMode& mode);
std::string cannotChange(const std::string& what, SettingChange change);
std::string recordingEndsForChange();
std::string infraredNow(InfraredChange change);
std::string emitterNow(bool on);
std::string emitterOffMark();  // the overlay's while it is off

std::string recordingTo(const std::string& file);
std::string recorded(const FinishedRecording& finished, const std::string& file);
std::string recordingStopped(const RecordingFault& fault, const FinishedRecording& finished, const std::string& file);
std::string cannotRecord(const std::string& file, const std::string& reason);
std::string saved(int points, const std::string& file);
// "frame 12 of 46, 00:00.367 of 00:01.500": a recording's frame (from 1) and its time.
std::string playbackPosition(int frame, int frames, std::uint64_t sinceFirst, std::uint64_t length);
// "speed 1/4", "speed 2x", "as fast as it can"; and the console's line when it changes.
std::string speedName(float speed);
std::string playbackSpeed(float speed);  // "Playing speed 1/2", "Playing at normal speed"
// A move in a recording that could not be made, while recording it or not.
std::string cannotMove(bool recording);
std::string savedFrame(const std::vector<std::string>& files);  // "Saved the frame to A, B, C"
std::string cannotSave(const std::string& file, const std::string& reason);
std::string cannotWriteFrameReport(const std::string& file);

// Also the window's status lines.
std::string cameraDisconnected();
std::string cameraReconnected();
std::string cameraQuiet(long seconds);
std::string framesAgain();

std::string frameFigures(const std::optional<FrameRates>& rates, const std::string& renderer);

// The window's line of the view settings: the filters that are on and, when `withRangeAndColor`,
// the range and the colouring (`byDepth`: the false colour of depth).
// Coloured by infrared (`infrared` given), the line always says what its grey stretches over.
std::string viewSettings(const ViewSettings& settings, bool byDepth, bool withRangeAndColor,
                         std::optional<InfraredSpan> infrared = std::nullopt);
std::string cannotWriteSettings(const std::string& file, const std::string& reason);
}  // namespace message
