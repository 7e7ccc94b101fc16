#pragma once

#include "ChildProcess.h"
#include "TestFiles.h"
#include "XRetry.h"
#include "XWindow.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Runs of the built viewer against the virtual camera, and what a test reads off its window.

// The viewer with these VIRTUALCAM_* settings and command-line arguments, seeing only the
// virtual camera; it runs in `workingDir` when one is given.
std::unique_ptr<ChildProcess> startViewer(const Environment& settings, const std::filesystem::path& workingDir = {},
                                          const std::vector<std::string>& arguments = {});
// The same, waiting for its window (empty when none appeared within `timeout`).
WindowedRun startViewerWindow(const Environment& settings, const std::filesystem::path& workingDir = {},
                              std::chrono::milliseconds timeout = std::chrono::seconds(30),
                              const std::vector<std::string>& arguments = {});

// A window is there, or the run's exit and output say why not.
#define ASSERT_WINDOW(run)                                                                                             \
    ASSERT_TRUE((run).window) << "no window; exit " << (run).process->exitCode()                                       \
                              << ", stdout: " << (run).process->out() << ", stderr: " << (run).process->err()

// The ways a user stops the viewer: its keys q and e, and the window's close button.
struct StopCase {
    const char* name;
    std::function<void(WindowId)> stop;
};
void PrintTo(const StopCase& c, std::ostream* os);
std::vector<StopCase> stopWays();

std::filesystem::path recordedSequence(const std::string& name);  // folder of shared RGB-D frames

// The arguments with "{folder}" in each replaced by `folder`.
std::vector<std::string> inFolder(const std::vector<std::string>& arguments, const std::filesystem::path& folder);

// The viewer with these settings and arguments as started without any X display.
std::unique_ptr<ChildProcess> startViewerWithoutDisplay(const Environment& settings,
                                                        const std::vector<std::string>& arguments);

// The viewer with `settings` in `folder`, its cloud drawn and recording after the record key; a
// failure on the way is the calling test's, and the run is given back as it is.
WindowedRun startRecordingWithKey(const std::filesystem::path& folder, const Environment& settings,
                                  const std::vector<std::string>& arguments = {});

struct KeyRecording {
    std::filesystem::path file;  // empty after a failure, which the calling test is told of
    int frames = 0;              // depth frames in it, as the viewer reported
};
// About `length` (a second) of the virtual camera, run with `settings`, recorded with the record
// key in `folder`. `modeLine` is the video-mode line the viewer prints first, with its line end.
KeyRecording recordWithKey(const std::filesystem::path& folder, const Environment& settings,
                           const std::string& modeLine, const std::vector<std::string>& arguments = {},
                           std::chrono::milliseconds length = std::chrono::seconds(1));

// What --save-ply writes for `count` frames: its files, and its progress lines when not on a
// terminal (the first and the last frame, and one each 5 per cent of the way).
std::vector<std::string> numberedFiles(int count);
std::string progressLines(int count, int total = 0);  // total 0: count

// A set of colours, compared coarsely: the renderer may shift a channel by a few levels.
class Palette {
public:
    void add(const cv::Mat& bgrImage);
    void add(cv::Vec3b bgr);
    bool holds(cv::Vec3b bgr) const;

private:
    std::vector<bool> bins = std::vector<bool>(32 * 32 * 32, false);
};

Palette jetPalette();

struct PictureStats {
    double foreground = 0.0;  // share of the window's pixels that are not the background
    double inPalette = 0.0;   // share of the foreground pixels whose colour the palette holds
};
// The window's bottom rows, where a recording's timeline is drawn.
constexpr int timelineRows = 12;
// The background is what the viewer clears the window to; the frustum marker's white and the
// timeline's rows are left out.
PictureStats pictureStats(const cv::Mat& capture, const Palette& palette);

// The next console line after `from` that starts with `prefix`, waited for; empty when none came.
std::string waitForLine(const ChildProcess& process, std::size_t from, const std::string& prefix,
                        std::chrono::milliseconds timeout = std::chrono::seconds(15));

// A capture taken after `settle`.
cv::Mat captureAfter(WindowId window, std::chrono::milliseconds settle);
// The window's picture once a cloud is drawn on it: the first render of a process can take
// seconds with software OpenGL on a busy machine, and the window is mapped before it ends.
// Empty when no cloud appeared within `timeout`.
cv::Mat waitForCloud(WindowId window, std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Captures every half second until more than `share` of the picture differs from `reference`,
// and gives the share last seen. The window may take a few frames to work through its input.
double waitForChange(WindowId window, const cv::Mat& reference, double share, std::chrono::milliseconds timeout);
// Captures every half second until two in a row differ by at most `share`, and gives the last:
// a key takes effect only once the window has worked through the frame it is drawing.
cv::Mat waitForStill(WindowId window, double share, std::chrono::milliseconds timeout);
// Share of pixels that differ by more than a few levels between two captures of one window.
double changedShare(const cv::Mat& before, const cv::Mat& after);

// True for a pixel of the viewer's own background at this row of a window this high.
bool isBackground(cv::Vec3b pixel, int row, int height);
