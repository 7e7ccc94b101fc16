#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the commands that write files print: --save-ply and --export (their progress, the settings file it uses,
// a stop by signal) and --repair.
namespace message {
std::string cameraNeedsFrames();
std::string cannotWriteTo(const std::string& folder, const std::string& reason);
std::string noFrameCame(int seconds, int written, int total);
// "Passed over frame 5 of 8: its depth cannot be read"
std::string passedOver(int frame, int total);
std::string cannotTellFrames();
std::string spanOfACamera();
std::string progress(int frame, int total);
// "[####......] frame 12 of 300, 28.5 frames/s, 0:10 left"; no time left when it is below 0.
std::string progressBar(int frame, int total, double framesPerSecond, double secondsLeft);
// "recording-20270104-101010.oni, 12.3 MB": a recording as it grows.
std::string recordingGrowing(const std::string& file, std::uintmax_t bytes);
std::string stoppedBySignal(int signal, int written, int total, const std::string& folder);
std::string exported(int frames, const std::string& format, const std::string& folder);
std::string cannotWriteFile(const std::string& file, const std::string& reason);
// "Listed 30 frames of 2 cameras taken together in DIR/frames.csv"
std::string listedTogether(int frames, int cameras, const std::string& file);
// Why an export's file could not be written.
std::string noFieldOfView();
std::string timestampNotAfter();
std::string settingsApplied(const std::string& file);
std::string settingsUnreadable(const std::string& file, const std::string& reason);

std::string repaired(const std::string& file, int frames, const std::string& copy);
std::string nothingToRepair(const std::string& file, int frames);
// "Wrote each camera of recording-X.oni to A, B", a recording of several cameras at once.
std::string repairedCameras(const std::string& file, const std::vector<std::string>& copies);
std::string cannotRepair(const std::string& copy, const std::string& reason);
}  // namespace message
