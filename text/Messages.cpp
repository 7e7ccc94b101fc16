/*
 * Turns start-up notes, option errors, recordings, measurements and settings into the words the
 * user reads. The functions in `message` only build and return strings; the print functions before
 * them write to a stream the caller passes in. For a start-up report, each note goes through
 * message::startNote for its words and through isError for its spacing, so a new step has to be
 * considered in both. Nothing is remembered between calls, so a text depends only on its arguments
 * and on the helpers that name modes, formats and colour maps.
 */
#include "Messages.h"

#include "PointCloud.h"
#include "VideoModeText.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <csignal>
#include <iomanip>
#include <optional>
#include <sstream>

namespace {

// Names the size of one depth step for the "Unit is" part of the depth mode note; a format that is
// neither of the two gives an empty name.
const char* depthUnitName(PixelFormat format)
{
    switch (format) {
    case PixelFormat::depth1mm:
        return "1mm";
    case PixelFormat::depth100um:
        return "100um";
    default:
        return "";
    }
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

// Only these three steps are plain news. Any step not named here counts as an error, including one
// added later, which agrees with the ERROR text startNote falls back on.
bool isError(StartStep step)
{
    return step != StartStep::depthVideoModeRead && step != StartStep::recordingEndsEarly
           && step != StartStep::settingUnsupported;
}

std::string modeList(const std::vector<VideoMode>& modes)
{
    std::string list;
    for (const VideoMode& mode : modes) {
        // The separator goes before each item but the first, so there is no trailing comma; an
        // empty list gives an empty string.
        list += (list.empty() ? "" : ", ") + modeText(mode);
    }
    return list;
}

// Every setting except depthMode yields "colour", so this fits only notes about the depth or
// colour mode.
const char* sensorWord(CameraSetting setting)
{
    return setting == CameraSetting::depthMode ? "depth" : "colour";
}

}  // namespace

void printLine(std::ostream& out, const std::string& text)
{
    out << text << std::endl;
}

// The empty line sets the error apart from what comes next, such as the usage text in
// printStartUsageError.
void printError(std::ostream& out, const std::string& text)
{
    out << text << std::endl << std::endl;
}

// Keeps the order in which the report holds its notes, errors and news mixed. `depthMode` is
// needed for one note only, the one that says which depth mode was read.
void printStartReport(std::ostream& out, const StartReport& report, const VideoMode& depthMode)
{
    for (const StartNote& note : report.notes) {
        const std::string text = message::startNote(note, depthMode, report.device);
        if (isError(note.step)) {
            printError(out, text);
        } else {
            printLine(out, text);
        }
    }
}

// Prints the first usage error with the usage text after it and stops there, so further usage
// errors stay unprinted. False means that nothing was written, which leaves the caller free to
// report the notes in another way.
bool printStartUsageError(std::ostream& err, const StartReport& report, const std::string& usage)
{
    for (const StartNote& note : report.notes) {
        if (isUsageError(note.step)) {
            // An empty mode is enough here, since startNote reads it only for depthVideoModeRead.
            printError(err, message::startNote(note, {}, report.device));
            err << usage;
            return true;
        }
    }
    return false;
}

namespace message {

// Which fields of the note count depends on its step: `detail` holds a reason, `frames` a count,
// `setting` the option concerned and `modes` a list of video modes. Whoever makes a note must fill
// in the fields its case reads.
std::string startNote(const StartNote& note, const VideoMode& depthMode, const std::string& device)
{
    switch (note.step) {
    case StartStep::notARecording:
        return "ERROR: " + device + " is not an OpenNI2 recording";
    case StartStep::recordingUnreadable:
        return "ERROR: Cannot read " + device + ": " + note.detail;
    case StartStep::recordingEndsEarly:
        return endsEarly(device, note.frames);
    case StartStep::recordingNotMended:
        return "ERROR: Cannot play " + device + ", which ends early: " + note.detail;
    case StartStep::libraryNotInitialized:
        // Has no ERROR prefix, yet isError counts this step as an error, so printStartReport still
        // puts an empty line after it.
        return "After initialization: " + note.detail;
    case StartStep::deviceNotOpened:
        return "ERROR: Cannot open device: " + note.detail;
    case StartStep::depthStreamNotCreated:
        return "ERROR: Cannot create depth stream on device";
    case StartStep::depthVideoModeRead: {
        std::ostringstream line;
        line << "Depth VideoMode: " << depthMode.width << " x " << depthMode.height << " @ " << depthMode.fps
             << " FPS, Unit is " << depthUnitName(depthMode.format);
        return line.str();
    }
    case StartStep::invalidDepthVideoMode:
        return "ERROR: Invalid depth video mode";
    case StartStep::fieldOfViewUnreadable:
        return "ERROR: Cannot read the depth field of view; the frustum marker is flat";
    case StartStep::colorStreamNotCreated:
        return "ERROR: Cannot create color stream on device";
    case StartStep::registrationUnsupported:
        return "ERROR: ImageRegistration mode is not supported";
    case StartStep::registrationRefused:
        return "ERROR: Failed to set imageRegistration mode";
    case StartStep::frameByFrameRefused:
        return "ERROR: Cannot play the recording frame by frame";
    case StartStep::depthStreamNotStarted:
        return "ERROR: Cannot start depth stream on device";
    case StartStep::colorStreamNotStarted:
        return "ERROR: Cannot start color stream on device";
    case StartStep::fixedByRecording:
        return "ERROR: " + settingOption(note.setting) + " cannot apply to a recording: it plays as it was recorded";
    case StartStep::depthModeNotOffered:
    case StartStep::colorModeNotOffered:
        // An empty list is taken to mean that the device lacks this sensor; otherwise the list
        // shows what the user may choose from. The words depth and colour come from note.setting
        // and not from the step, so the two must agree.
        if (note.modes.empty()) {
            return std::string("ERROR: ") + settingOption(note.setting) + ": the device has no "
                   + sensorWord(note.setting) + " camera";
        }
        return "ERROR: " + settingOption(note.setting) + ": the device's " + sensorWord(note.setting) + " modes are "
               + modeList(note.modes);
    case StartStep::depthModeRefused:
    case StartStep::colorModeRefused:
        // Here `modes` is read as the mode that was refused, not as the modes on offer. The
        // explicit std::string is needed because sensorWord returns a char pointer, and two
        // pointers cannot be joined with +.
        return std::string("ERROR: The device refused the ") + sensorWord(note.setting) + " mode "
               + modeList(note.modes);
    case StartStep::settingUnsupported:
        return "The device does not support " + settingOption(note.setting) + "; going on without it";
    }
    // Reached by a step value that has no case above; its number still tells which step it was.
    return "ERROR: Start-up step " + std::to_string(static_cast<int>(note.step));
}

std::string endsEarly(const std::string& file, int frames)
{
    return file + " ends early; it holds " + std::to_string(frames) + " whole frames";
}

std::string noDisplay(const std::string& displayName)
{
    // The quotes keep an empty name visible, as DISPLAY=''.
    return "ERROR: Cannot connect to the X display DISPLAY='" + displayName + "'";
}

// Adds the prefix that mustBe, givenOnce, notTogether and onlyWith leave out: with
// mustBe("--decimate") the result is "ERROR: --decimate must be 2 or 4".
std::string usageError(const std::string& error)
{
    return "ERROR: " + error;
}

// Looks up what an option's value has to look like, or gives nullopt for an option without an
// entry. These are words only and no value is checked here, so a limit changed where options are
// parsed has to be changed here too.
std::optional<std::string> ruleOf(const std::string& option)
{
    const std::string onOrOff = "on or off";
    const std::string mode = "a video mode WxH@FPS (for example 320x240@60), optionally followed by :FORMAT ("
                             + pixelFormatNames() + "), as --list shows the device's modes";
    // Each rule is worded to follow "must be" in mustBe, even the ones that begin with "followed
    // by".
    const std::pair<const char*, std::string> rules[] = {
        {"--frames", "a whole number of at least 1"},
        {"--save-ply", "followed by a folder"},
        {"--repair", "followed by a file"},
        {"--frame-report", "followed by a file"},
        {"--depth-mode", mode},
        {"--color-mode", mode},
        {"--mirror", onOrOff},
        {"--auto-exposure", onOrOff},
        {"--auto-white-balance", onOrOff},
        {"--range", "a range of metres NEAR:FAR with near below far (either may be left out: 0.5:, :2.5)"},
        {"--colormap", "one of jet, turbo, viridis, gray"},
        {"--color-by", "camera or depth"},
        {"--decimate", "2 or 4"},
        {"--fill-holes", "a whole number from 1 to 64"},
    };
    for (const auto& [name, rule] : rules) {
        // Compares the characters, since `option` is a std::string; the match must be exact,
        // dashes included.
        if (option == name) {
            return rule;
        }
    }
    return std::nullopt;
}

std::string mustBe(const std::string& option)
{
    // An option without a rule still gets a full sentence: "... must be followed by a value".
    return option + " must be " + ruleOf(option).value_or("followed by a value");
}

std::string givenOnce(const std::string& option)
{
    return option + " may be given only once";
}

std::string notTogether(const std::string& option, const std::string& other)
{
    return option + " and " + other + " cannot be used together";
}

std::string onlyWith(const std::string& option, const std::string& needed)
{
    return option + " can only be used with " + needed;
}

// Gives the option a user would type for a setting, so that a note from the device can be traced
// to the command line. Registration maps to its negative form, --no-registration.
std::string settingOption(CameraSetting setting)
{
    switch (setting) {
    case CameraSetting::depthMode:
        return "--depth-mode";
    case CameraSetting::colorMode:
        return "--color-mode";
    case CameraSetting::mirroring:
        return "--mirror";
    case CameraSetting::registration:
        return "--no-registration";
    case CameraSetting::autoExposure:
        return "--auto-exposure";
    case CameraSetting::autoWhiteBalance:
        return "--auto-white-balance";
    }
    return "a setting";
}

std::string unexpected(const std::string& what)
{
    return "ERROR: " + what;
}

std::string keyHelpHeading()
{
    return "The viewer's own keys:";
}

std::string windowKeysHeading()
{
    return "Keys in the window, beside viz's own (h there lists both):";
}

std::string noDevice()
{
    return "No device found";
}

std::string deviceLine(const DeviceEntry& device)
{
    std::ostringstream line;
    // std::hex and the fill character last for the rest of the stream, but std::setw holds for one
    // output only and is therefore repeated. An id of 0x45e prints as 045e. The stream is local,
    // so the caller's stream keeps its own number format.
    line << device.uri << '\t' << device.name << '\t' << device.vendor << '\t' << std::hex << std::setfill('0')
         << std::setw(4) << device.usbVendorId << ':' << std::setw(4) << device.usbProductId;
    return line.str();
}

std::vector<std::string> modeLines(const DeviceEntry& device)
{
    // The error is tested first because a device that could not be opened would otherwise look
    // like one without modes. A device that opened but has no depth or colour modes gives an empty
    // vector.
    if (!device.openError.empty()) {
        return {"  modes unknown: the device cannot be opened: " + device.openError};
    }
    std::vector<std::string> lines;
    for (const VideoMode& mode : device.depthModes) {
        lines.push_back("  depth " + modeText(mode));
    }
    for (const VideoMode& mode : device.colorModes) {
        lines.push_back("  color " + modeText(mode));
    }
    return lines;
}

std::string mirroringNow(bool on)
{
    return std::string("Mirroring ") + (on ? "on" : "off");
}

std::string registrationNow(bool on)
{
    return on ? "Registration on: coloured by the colour camera" : "Registration off: coloured by depth";
}

std::string depthModeNow(const VideoMode& mode)
{
    return "Depth mode " + modeText(mode);
}

// Every value other than `unsupported` reads as a refusal, so call this only after a change has
// failed. A device that lacks the ability is not reported as an ERROR, in line with
// settingUnsupported at start-up.
std::string cannotChange(const std::string& what, SettingChange change)
{
    return change == SettingChange::unsupported ? "The device cannot change " + what
                                                : "ERROR: The device refused to change " + what;
}

std::string recordingEndsForChange()
{
    return "The recording is finished first: its file keeps one mode";
}

std::string recordingTo(const std::string& file)
{
    return "Recording to " + file;
}

std::string recorded(const FinishedRecording& finished, const std::string& file)
{
    // The count must be tested before it is read below. Without it the text says that the file
    // cannot be read back, and `complete` is not looked at.
    if (!finished.depthFrames) {
        return "Recorded to " + file + ", but its frames cannot be counted: the file cannot be read back";
    }
    const std::string line = "Recorded " + std::to_string(*finished.depthFrames) + " frames to " + file;
    return finished.complete ? line : line + ", without the ending the recorder could not write";
}

// Joins two independent facts: why the recording stopped, from `fault`, and what the file still
// holds, from `finished`. The file may be unreadable whatever the reason was.
std::string recordingStopped(const RecordingFault& fault, const FinishedRecording& finished, const std::string& file)
{
    std::string reason;
    if (fault.kind == RecordingFault::Kind::diskNearlyFull) {
        std::ostringstream free;
        // freeBytes is read only for a nearly full disk. The cast comes before the division so
        // that the fraction survives: 1572864 bytes print as 1.5 MB.
        free << std::fixed << std::setprecision(1) << static_cast<double>(fault.freeBytes) / (1024.0 * 1024.0);
        reason = "the disk is nearly full (" + free.str() + " MB left)";
    } else {
        reason = "nothing more could be written to the file";
    }
    const std::string held =
        finished.depthFrames ? "holds " + std::to_string(*finished.depthFrames) + " frames" : "cannot be read back";
    return "ERROR: Recording stopped: " + reason + "; " + file + " " + held;
}

std::string cannotRecord(const std::string& file, const std::string& reason)
{
    return "ERROR: Cannot record to " + file + ": " + reason;
}

std::string saved(int points, const std::string& file)
{
    return "Saved " + std::to_string(points) + " points to " + file;
}

std::string cannotSave(const std::string& file, const std::string& reason)
{
    return "ERROR: Cannot save the cloud to " + file + ": " + reason;
}

namespace {

// Rounds to a set number of decimals, where std::to_string would print six for a double. A small
// negative value keeps its sign: -0.04 with one decimal gives -0.0. Declared midway through the
// file, so only the functions below can use it.
std::string fixed(double value, int decimals)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

std::string pixelText(cv::Point pixel)
{
    return "(" + std::to_string(pixel.x) + ", " + std::to_string(pixel.y) + ")";
}

}  // namespace

std::string pickedPoint(int number, const cv::Vec3d& millimetres, cv::Point pixel)
{
    return "Point " + std::to_string(number) + ": X " + fixed(millimetres[0], 1) + " Y " + fixed(millimetres[1], 1)
           + " Z " + fixed(millimetres[2], 1) + " mm at pixel " + pixelText(pixel);
}

std::string distance(double millimetres)
{
    // The test uses the unrounded value, so 999.96 still takes the short form and prints "1000.0
    // mm". Metres get three decimals to keep whole millimetres visible: 1500 gives "1.500 m
    // (1500.0 mm)".
    if (millimetres >= 1000.0) {
        return "Distance: " + fixed(millimetres / 1000.0, 3) + " m (" + fixed(millimetres, 1) + " mm)";
    }
    return "Distance: " + fixed(millimetres, 1) + " mm";
}

std::string region(const RegionFigures& millimetres, std::optional<double> noiseMillimetres, int noiseFrames)
{
    // The rectangle is in pixels, unlike the distance and RMS beside it; tl() is its top left
    // corner.
    const cv::Rect& r = millimetres.region;
    std::string text = "Region " + std::to_string(r.width) + " x " + std::to_string(r.height) + " at pixel "
                       + pixelText(r.tl()) + ": plane " + fixed(millimetres.distance, 1) + " mm away, "
                       + fixed(millimetres.angleDegrees, 1) + " deg from square on, RMS " + fixed(millimetres.rms, 2)
                       + " mm, fill " + fixed(millimetres.fillRate * 100.0, 1) + " %";
    // Noise is optional, and noiseFrames has a meaning only when it is present.
    if (noiseMillimetres) {
        text +=
            ", temporal noise " + fixed(*noiseMillimetres, 2) + " mm over " + std::to_string(noiseFrames) + " frames";
    }
    return text;
}

std::string regionTooSparse(cv::Rect region)
{
    return "Region " + std::to_string(region.width) + " x " + std::to_string(region.height) + " at pixel "
           + pixelText(region.tl()) + ": too few points for a plane";
}

std::string nothingPicked()
{
    return "No point of the cloud under the pointer";
}

std::string measurementsCleared()
{
    return "Measurements cleared";
}

std::string frameFigures(const std::optional<FrameRates>& figures)
{
    // An empty optional means there are no rates yet, which is kept apart from rates that are
    // truly zero.
    if (!figures) {
        return "Frames: too few shown yet";
    }
    // The share is a fraction and is shown as a percentage: 3 frames passed over with a share of
    // 0.25 read "3 (25.0 %)". Ages are rounded to whole milliseconds.
    return "Frames: camera " + fixed(figures->cameraFps, 1) + " fps, shown " + fixed(figures->shownFps, 1)
           + " fps, passed over " + std::to_string(figures->passedOver) + " ("
           + fixed(figures->passedOverShare * 100.0, 1) + " %), age " + fixed(figures->meanAgeMs, 0) + " ms (at most "
           + fixed(figures->maxAgeMs, 0) + " ms)";
}

std::string noiseScale(double topMillimetres, int frames)
{
    return "Depth noise over up to " + std::to_string(frames) + " frames: blue 0 to red " + fixed(topMillimetres, 1)
           + " mm";
}

std::string cannotWriteFrameReport(const std::string& file)
{
    return "ERROR: Cannot write the frame report to " + file;
}

std::string cameraDisconnected()
{
    return "Camera disconnected - waiting for it";
}

std::string cameraReconnected()
{
    return "Camera reconnected";
}

std::string cameraQuiet(long seconds)
{
    return "No frames from the camera for " + std::to_string(seconds) + " s";
}

std::string framesAgain()
{
    return "Frames from the camera again";
}

std::string cameraNeedsFrames()
{
    return "ERROR: A camera needs --frames N";
}

std::string cannotWriteTo(const std::string& folder, const std::string& reason)
{
    return "ERROR: Cannot write to " + folder + ": " + reason;
}

std::string noFrameCame(int seconds, int written, int total)
{
    return "ERROR: No frame came for " + std::to_string(seconds) + " seconds after frame " + std::to_string(written)
           + " of " + std::to_string(total);
}

std::string cannotTellFrames()
{
    return "ERROR: Cannot tell how many frames the recording holds";
}

std::string progress(int frame, int total)
{
    return "frame " + std::to_string(frame) + " of " + std::to_string(total);
}

std::string repaired(const std::string& file, int frames, const std::string& copy)
{
    return "Repaired " + file + ": " + std::to_string(frames) + " whole frames in " + copy;
}

std::string nothingToRepair(const std::string& file, int frames)
{
    return file + " is complete (" + std::to_string(frames) + " frames); nothing to repair";
}

std::string cannotRepair(const std::string& copy, const std::string& reason)
{
    return "ERROR: Cannot write " + copy + ": " + reason;
}

std::string stoppedBySignal(int signal, int written, int total, const std::string& folder)
{
    // signalName returns a char pointer here, so the text has to start as a std::string for + to
    // join them.
    return std::string("Stopped by ") + signalName(signal) + " after writing " + std::to_string(written) + " of "
           + std::to_string(total) + " files to " + folder;
}

// Collects the settings in force as separate parts and joins them at the end, so any of them can
// be absent without leaving a stray separator. `byDepth` matters only together with
// `withRangeAndColor`. Without that flag and with the filters off, the result is an empty string.
std::string viewSettings(const ViewSettings& settings, bool byDepth, bool withRangeAndColor)
{
    std::vector<std::string> parts;
    if (withRangeAndColor) {
        const DepthRange& range = settings.range;
        char text[64];
        // A far limit that is not finite stands for a range open at the far end, which would
        // otherwise print as "inf". snprintf cuts the text off at the size of the buffer instead
        // of writing past it.
        if (std::isfinite(range.farMetres)) {
            std::snprintf(text, sizeof text, "range %.2f to %.2f m", range.nearMetres, range.farMetres);
        } else {
            std::snprintf(text, sizeof text, "range from %.2f m", range.nearMetres);
        }
        parts.emplace_back(text);
        parts.push_back(byDepth ? std::string("colour: depth, ") + colorMapName(settings.colorMap)
                                : std::string("colour: camera"));
    }
    // A decimation of 1 changes nothing and is left out, just as 0 pixels means no hole filling.
    if (settings.decimation > 1) {
        parts.push_back("decimation " + std::to_string(settings.decimation));
    }
    if (settings.temporal) {
        parts.emplace_back("temporal smoothing");
    }
    if (settings.holeFillPixels > 0) {
        parts.push_back("hole filling " + std::to_string(settings.holeFillPixels) + " px");
    }
    std::string line;
    for (const std::string& part : parts) {
        // A range of 0.5 to 2.5 with camera colours and decimation 2 gives "range 0.50 to 2.50 m |
        // colour: camera | decimation 2".
        line += (line.empty() ? "" : " | ") + part;
    }
    return line;
}

std::string cannotWriteSettings(const std::string& file, const std::string& reason)
{
    return "ERROR: Cannot write the view settings to " + file + ": " + reason;
}

std::string settingsApplied(const std::string& file)
{
    return "Using the view settings of " + file;
}

std::string settingsUnreadable(const std::string& file, const std::string& reason)
{
    return "ERROR: Cannot use the view settings of " + file + ": " + reason
           + " (--ignore-settings converts without them)";
}

}  // namespace message
