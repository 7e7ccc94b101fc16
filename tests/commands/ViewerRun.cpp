/*
 * Starts the viewer as a child process, drives it with keys sent to its window, and judges the
 * outcome from its console output and captures of the window. The recording helpers build on each
 * other: startViewer makes the environment and command line, startViewerWindow adds the window,
 * startRecordingWithKey begins a recording, and recordWithKey ends it and parses what was printed.
 * The picture helpers all work on captures: pictureStats sorts pixels into background and
 * foreground, changedShare compares two captures, and the waitFor functions repeat one of these
 * until a deadline. A wait that runs out reports no test failure itself but returns an empty
 * result or the last one seen, so the caller has to check it.
 */
#include "ViewerRun.h"

#include "ControlPanel.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <iomanip>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::unique_ptr<ChildProcess> startViewer(const Environment& settings, const fs::path& workingDir,
                                          const std::vector<std::string>& arguments)
{
    Environment env = settings;
    bool libraryPathGiven = false;
    for (const auto& setting : settings) {
        libraryPathGiven = libraryPathGiven || setting.first == "LD_LIBRARY_PATH";
    }
    // A library path among the settings wins; the default is added only when the caller gave none.
    if (!libraryPathGiven) {
        env.emplace_back("LD_LIBRARY_PATH", DCV_OPENNI2_DIR);
    }
    std::vector<std::string> argv{DCV_VIEWER};
    if (!workingDir.empty()) {
        // The shell takes "sh" as $0 and the folder as $1, so a folder name with spaces is never
        // parsed as shell code. After the shift, "$@" is the viewer and whatever arguments are
        // appended below. The exec puts the viewer in the shell's place, so the exit code is the
        // viewer's own; if cd fails, the viewer is not started.
        argv = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", workingDir.string(), DCV_VIEWER};
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(argv, env);
}

WindowedRun startViewerWindow(const Environment& settings, const fs::path& workingDir,
                              std::chrono::milliseconds timeout, const std::vector<std::string>& arguments)
{
    return startWindowedRun([&] { return startViewer(settings, workingDir, arguments); }, "Point Cloud", timeout);
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the struct's bytes.
void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<StopCase> stopWays()
{
    return {StopCase{"q", [](WindowId w) { sendKey(w, "q"); }}, StopCase{"e", [](WindowId w) { sendKey(w, "e"); }},
            StopCase{"closeButton", [](WindowId w) { sendDeleteWindow(w); }}};
}

fs::path recordedSequence(const std::string& name)
{
    return fs::path(DCV_RGBD_DIR) / name;
}

std::vector<std::string> inFolder(const std::vector<std::string>& arguments, const fs::path& folder)
{
    const std::string placeholder = "{folder}";
    std::vector<std::string> replaced;
    // Taken by value because the copy is edited. Only the first placeholder of an argument is
    // replaced: with the folder /tmp/a, "{folder}/x.ply" becomes "/tmp/a/x.ply".
    for (std::string argument : arguments) {
        const auto at = argument.find(placeholder);
        if (at != std::string::npos) {
            argument.replace(at, placeholder.size(), folder.string());
        }
        replaced.push_back(argument);
    }
    return replaced;
}

std::unique_ptr<ChildProcess> startViewerWithoutDisplay(const Environment& settings,
                                                        const std::vector<std::string>& arguments)
{
    Environment env = settings;
    env.emplace_back("LD_LIBRARY_PATH", DCV_OPENNI2_DIR);
    // env -u drops both variables from the inherited environment, which adding settings could not
    // do, and then runs the viewer.
    std::vector<std::string> argv{"env", "-u", "DISPLAY", "-u", "XAUTHORITY", DCV_VIEWER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(argv, env);
}

WindowedRun startRecordingWithKey(const fs::path& folder, const Environment& settings,
                                  const std::vector<std::string>& arguments)
{
    WindowedRun run = startViewerWindow(settings, folder, std::chrono::seconds(30), arguments);
    if (!run.window) {
        // ADD_FAILURE rather than an ASSERT, since GoogleTest's fatal assertions only compile in
        // functions returning void. The caller must still check run.window before using it.
        ADD_FAILURE() << "no window; stdout: " << run.process->out() << ", stderr: " << run.process->err();
        return run;
    }
    EXPECT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "v");
    EXPECT_TRUE(run.process->waitForOut("Recording to ", 10s)) << run.process->out();
    return run;
}

KeyRecording recordWithKey(const fs::path& folder, const Environment& settings, const std::string& modeLine,
                           const std::vector<std::string>& arguments, std::chrono::milliseconds length)
{
    WindowedRun run = startRecordingWithKey(folder, settings, arguments);
    if (!run.window) {
        return {};
    }
    // The time counts from the "Recording to" line, not from the key press, so the number of
    // frames recorded is only roughly set by `length`.
    std::this_thread::sleep_for(length);
    sendKey(*run.window, "v");
    // The summary line has to be out before q is sent, so that stopping the recording and quitting
    // stay separate steps.
    EXPECT_TRUE(run.process->waitForOut(" frames to ", 20s)) << run.process->out();
    sendKey(*run.window, "q");
    EXPECT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->err(), "");

    const std::string out = run.process->out();
    std::smatch match;
    // The match covers the whole output, so one extra line fails it. `modeLine` becomes part of
    // the pattern, where regex characters would act as such. The count must start with 1 to 9, so
    // a recording of zero frames is refused too.
    const std::regex lines(modeLine
                           + "Recording to (recording-\\d{8}-\\d{6}\\.oni)\nRecorded ([1-9]\\d*) frames to (\\S+)\n");
    if (!std::regex_match(out, match, lines)) {
        ADD_FAILURE() << "unexpected output: " << out;
        return {};
    }
    EXPECT_EQ(match[1].str(), match[3].str());
    // The viewer ran in `folder` and printed a bare file name, so the folder is put in front here.
    const fs::path file = folder / match[1].str();
    EXPECT_TRUE(fs::exists(file)) << file;
    return {file, std::stoi(match[2].str())};
}

std::vector<std::string> numberedFiles(int count)
{
    std::vector<std::string> names;
    for (int k = 1; k <= count; ++k) {
        std::ostringstream name;
        // setw holds only for the next item written, so it stands directly before the number: 2
        // gives frame-000002.ply.
        name << "frame-" << std::setw(6) << std::setfill('0') << k << ".ply";
        names.push_back(name.str());
    }
    return names;
}

std::string progressLines(int count, int total)
{
    // A line is due when k * 20 / all, in whole numbers, rises. Of 40 frames, frame 2 gives 1
    // after 0 and is shown, while frame 3 gives 1 again and is not. With 20 frames or fewer, every
    // frame is shown. A count of 0 never enters the loop, so nothing is divided by zero.
    const long all = total == 0 ? count : total;
    std::string lines;
    for (int k = 1; k <= count; ++k) {
        // The first and the last frame, and the first past each twentieth of the way.
        const bool shown = k == 1 || k == all || k * 20 / all != (k - 1) * 20 / all;
        if (shown) {
            lines += "frame " + std::to_string(k) + " of " + std::to_string(all) + "\n";
        }
    }
    return lines;
}

namespace {

// Keeps the top five bits of each channel, giving an index from 0 to 32767. For example (255, 8,
// 7) falls in 31 * 1024 + 1 * 32 + 0 = 31776.
int binOf(cv::Vec3b bgr)
{
    return (bgr[0] >> 3) * 1024 + (bgr[1] >> 3) * 32 + (bgr[2] >> 3);
}

}  // namespace

void Palette::add(cv::Vec3b bgr)
{
    // Each colour also claims its neighbouring bins, so that a shift of a level or two still matches.
    for (int db = -1; db <= 1; ++db) {
        for (int dg = -1; dg <= 1; ++dg) {
            for (int dr = -1; dr <= 1; ++dr) {
                const int b = (bgr[0] >> 3) + db;
                const int g = (bgr[1] >> 3) + dg;
                const int r = (bgr[2] >> 3) + dr;
                // Without these bounds a green or red bin of -1 or 32 would land in a bin of an
                // unrelated colour, and a blue one outside the vector.
                if (b >= 0 && b < 32 && g >= 0 && g < 32 && r >= 0 && r < 32) {
                    bins[static_cast<size_t>(b * 1024 + g * 32 + r)] = true;
                }
            }
        }
    }
}

void Palette::add(const cv::Mat& bgrImage)
{
    // The rows are read as three bytes per pixel below, so another image type must not get
    // through.
    CV_Assert(bgrImage.type() == CV_8UC3);
    for (int row = 0; row < bgrImage.rows; ++row) {
        const auto* pixel = bgrImage.ptr<cv::Vec3b>(row);
        for (int column = 0; column < bgrImage.cols; ++column) {
            // A colour whose bin is already claimed is skipped, and so does not add its own
            // neighbours.
            if (!holds(pixel[column])) {
                add(pixel[column]);
            }
        }
    }
}

bool Palette::holds(cv::Vec3b bgr) const
{
    return bins[static_cast<size_t>(binOf(bgr))];
}

Palette jetPalette()
{
    // One pixel for each of the 256 grey levels, so the mapped row holds every colour of the jet
    // map.
    cv::Mat ramp(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) {
        ramp.at<uchar>(0, i) = static_cast<uchar>(i);
    }
    cv::Mat colors;
    cv::applyColorMap(ramp, colors, cv::COLORMAP_JET);
    Palette palette;
    palette.add(colors);
    return palette;
}

cv::Mat captureAfter(WindowId window, std::chrono::milliseconds settle)
{
    std::this_thread::sleep_for(settle);
    return captureWindow(window);
}

double changedShare(const cv::Mat& before, const cv::Mat& after)
{
    // Captures that cannot be compared count as wholly changed, so waitForStill does not take an
    // empty or resized picture for a settled one.
    if (before.empty() || before.size() != after.size()) {
        return 1.0;
    }
    cv::Mat difference;
    cv::absdiff(before, after, difference);
    cv::Mat channels[3];
    cv::split(difference, channels);
    // A pixel is judged by its most changed channel: differences of (3, 9, 0) count as a change,
    // (8, 8, 8) do not.
    cv::Mat largest = cv::max(channels[0], cv::max(channels[1], channels[2]));
    return static_cast<double>(cv::countNonZero(largest > 8)) / static_cast<double>(largest.total());
}

namespace {

// The viewer's default background: a vertical gradient from near black at the top to a light
// blue at the bottom.
cv::Vec3b backgroundAt(int row, int height)
{
    const cv::Vec3d top(2, 1, 1);
    const cv::Vec3d bottom(240, 120, 120);
    // Runs from 0 in the top row to 1 in the bottom one; halfway down, blue is 2 + 238 * 0.5 =
    // 121. A height of 1 would otherwise divide by zero.
    const double t = height > 1 ? static_cast<double>(row) / (height - 1) : 0.0;
    const cv::Vec3d color = top + (bottom - top) * t;
    return cv::Vec3b(cv::saturate_cast<uchar>(color[0]), cv::saturate_cast<uchar>(color[1]),
                     cv::saturate_cast<uchar>(color[2]));
}

bool near(cv::Vec3b a, cv::Vec3b b, int tolerance)
{
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

}  // namespace

// `height` must be that of the whole window, because the gradient spans all of it; pictureStats
// therefore passes capture.rows even though it scans fewer rows.
bool isBackground(cv::Vec3b pixel, int row, int height)
{
    return near(pixel, backgroundAt(row, height), 6);
}

PictureStats pictureStats(const cv::Mat& capture, const Palette& palette)
{
    PictureStats stats;
    if (capture.empty()) {
        return stats;
    }
    long foreground = 0;
    long inPalette = 0;
    const cv::Vec3b white(255, 255, 255);
    // A recording's timeline takes the window's bottom rows; the panel's tab a place at its left edge.
    const int rows = std::max(0, capture.rows - timelineRows);
    const cv::Rect tab = panelTab(capture.size());
    for (int row = 0; row < rows; ++row) {
        const auto* pixel = capture.ptr<cv::Vec3b>(row);
        for (int column = 0; column < capture.cols; ++column) {
            if (isBackground(pixel[column], row, capture.rows) || near(pixel[column], white, 16)
                || tab.contains({column, row})) {
                continue;
            }
            ++foreground;
            inPalette += palette.holds(pixel[column]) ? 1 : 0;
        }
    }
    // Divided by all pixels of the capture, including the timeline rows and tab that were skipped,
    // so a full picture stays below 1.
    stats.foreground = static_cast<double>(foreground) / static_cast<double>(capture.total());
    stats.inPalette = foreground > 0 ? static_cast<double>(inPalette) / static_cast<double>(foreground) : 0.0;
    return stats;
}

cv::Mat waitForCloud(WindowId window, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // An empty palette will do, as only the foreground share is looked at.
    const Palette none;
    do {
        cv::Mat picture = captureAfter(window, std::chrono::milliseconds(500));
        if (pictureStats(picture, none).foreground > 0.02) {
            // One more frame's time, so that a picture still being drawn is complete.
            return captureAfter(window, std::chrono::milliseconds(500));
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

double waitForChange(WindowId window, const cv::Mat& reference, double share, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    double changed = 0.0;
    // The body runs before the deadline is checked, so at least one capture is compared even with
    // a timeout of zero.
    do {
        changed = changedShare(reference, captureAfter(window, std::chrono::milliseconds(500)));
    } while (changed <= share && std::chrono::steady_clock::now() < deadline);
    return changed;
}

cv::Mat waitForStill(WindowId window, double share, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    cv::Mat previous = captureAfter(window, std::chrono::milliseconds(500));
    while (true) {
        cv::Mat current = captureAfter(window, std::chrono::milliseconds(500));
        // Each capture is compared with the one just before it, not with the first. At the
        // deadline the latest capture is returned even if the picture is still changing.
        if (changedShare(previous, current) <= share || std::chrono::steady_clock::now() >= deadline) {
            return current;
        }
        previous = current;
    }
}

// The next console line after `from` that starts with `prefix`, waited for.
std::string waitForLine(const ChildProcess& process, std::size_t from, const std::string& prefix,
                        std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = process.out();
        for (std::size_t at = out.find(prefix, from); at != std::string::npos; at = out.find(prefix, at + 1)) {
            const std::size_t end = out.find('\n', at);
            // The prefix counts only at the start of a line, and only once the line's end has
            // arrived, so a half-written line is read again on the next round. The line is
            // returned without its line end.
            if ((at == 0 || out[at - 1] == '\n') && end != std::string::npos) {
                return out.substr(at, end - at);
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    return "";
}
