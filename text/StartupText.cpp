/*
 * Turns what the start-up found into sentences and writes them out. startNote picks the text for
 * one note by its step and hands the steps of camera settings to settingNote, which names the
 * option and lists modes through VideoModeText. printStartReport sends each text out as an error
 * or as a plain line, as isError sorts the step, while printStartUsageError looks for the first
 * usage error and adds the usage text. Nothing is kept between calls, so they may come in any
 * order.
 */
#include "StartupText.h"

#include "Console.h"
#include "Join.h"
#include "SessionText.h"
#include "UsageText.h"
#include "VideoModeText.h"

#include <opencv2/core/utility.hpp>

#include <vector>

namespace {

// Lists the steps that are only news, so a step added later counts as an error until it is named
// here.
bool isError(StartStep step)
{
    return step != StartStep::depthVideoModeRead && step != StartStep::recordingEndsEarly
           && step != StartStep::settingUnsupported && step != StartStep::infraredInsteadOfColor
           && step != StartStep::noInfraredSensor;
}

std::string modeList(const std::vector<VideoMode>& modes)
{
    std::vector<std::string> texts;
    for (const VideoMode& mode : modes) {
        texts.push_back(modeText(mode));
    }
    return join(texts, ", ");
}

std::string sensorWord(CameraSetting setting)
{
    // Any setting but the two named comes out as infrared, so only the three mode settings belong
    // here.
    return setting == CameraSetting::depthMode ? "depth" : setting == CameraSetting::colorMode ? "colour" : "infrared";
}

// The note of a camera setting asked for; nothing for the steps before them.
std::string settingNote(const StartNote& note)
{
    const std::string option = message::settingOption(note.setting);
    switch (note.step) {
    case StartStep::fixedByRecording:
        return "ERROR: " + option + " cannot apply to a recording: it plays as it was recorded";
    case StartStep::depthModeNotOffered:
    case StartStep::colorModeNotOffered:
    case StartStep::infraredModeNotOffered:
        // An empty list is how a note tells of a sensor that is absent, which needs another
        // sentence than a mode outside the list.
        if (note.modes.empty()) {
            return "ERROR: " + option + ": the device has no " + sensorWord(note.setting) + " camera";
        }
        return "ERROR: " + option + ": the device's " + sensorWord(note.setting) + " modes are " + modeList(note.modes);
    case StartStep::depthModeRefused:
    case StartStep::colorModeRefused:
    case StartStep::infraredModeRefused:
        return "ERROR: The device refused the " + sensorWord(note.setting) + " mode " + modeList(note.modes);
    case StartStep::settingUnsupported:
        return "The device does not support " + option + "; going on without it";
    // startNote passes on only steps that have a case above; a new setting step needs one in both
    // switches, or its message is empty.
    default:
        return "";
    }
}

std::string depthModeLine(const VideoMode& mode)
{
    // depthUnitName is empty for a format without a unit, and the line then ends after "Unit is ".
    return cv::format("Depth VideoMode: %d x %d @ %d FPS, Unit is ", mode.width, mode.height, mode.fps)
           + depthUnitName(mode.format);
}

}  // namespace

void printStartReport(std::ostream& out, const StartReport& report, const VideoMode& depthMode)
{
    for (const StartNote& note : report.notes) {
        const std::string text = message::startNote(note, depthMode, report.device);
        // The step alone decides this; the text's own ERROR prefix is not looked at.
        if (isError(note.step)) {
            printError(out, text);
        } else {
            printLine(out, text);
        }
    }
}

bool printStartUsageError(std::ostream& err, const StartReport& report, const std::string& usage)
{
    for (const StartNote& note : report.notes) {
        if (isUsageError(note.step)) {
            // An empty mode will do here, as startNote reads the mode for depthVideoModeRead
            // alone.
            printError(err, message::startNote(note, {}, report.device));
            err << usage;
            // Notes after the first usage error are not looked at, so the usage text appears once.
            return true;
        }
    }
    return false;
}

namespace message {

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
        return "After initialization: " + note.detail;
    case StartStep::deviceNotOpened:
        return "ERROR: Cannot open device: " + note.detail;
    case StartStep::recordingRefused:
        return "ERROR: Cannot play " + device + ": " + note.detail;
    case StartStep::depthStreamNotCreated:
        return "ERROR: Cannot create depth stream on device";
    case StartStep::depthVideoModeRead:
        return depthModeLine(depthMode);
    case StartStep::invalidDepthVideoMode:
        // Without a detail the colon goes too, so the line does not end in a dangling mark.
        return "ERROR: Invalid depth video mode" + (note.detail.empty() ? std::string() : ": " + note.detail);
    case StartStep::fieldOfViewUnreadable:
        return "ERROR: Cannot read the depth field of view: every point lies on the camera's axis (X = Y = 0), "
               "the frustum marker is flat and no file claims intrinsics";
    case StartStep::fieldOfViewNotAnAngle:
        // The angles are kept in radians and shown in degrees: 3.5 radians prints as 200.535.
        return cv::format("ERROR: The depth field of view, %.3f x %.3f degrees, is not an angle between 0 and 180 "
                          "degrees: the points are not where the camera saw them, the frustum marker is flat and no "
                          "file claims intrinsics",
                          note.fieldOfView.horizontal * 180.0 / CV_PI, note.fieldOfView.vertical * 180.0 / CV_PI);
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
    case StartStep::infraredInsteadOfColor:
        return message::infraredNow(InfraredChange::insteadOfColor);
    case StartStep::infraredStreamNotStarted:
        return "ERROR: Cannot start infrared stream on device";
    case StartStep::noInfraredSensor:
        return "The device has no infrared camera; going on without it";
    case StartStep::fixedByRecording:
    case StartStep::depthModeNotOffered:
    case StartStep::colorModeNotOffered:
    case StartStep::infraredModeNotOffered:
    case StartStep::depthModeRefused:
    case StartStep::colorModeRefused:
    case StartStep::infraredModeRefused:
    case StartStep::settingUnsupported:
        return settingNote(note);
    }
    // Every step named above returns, so this is for a value without a case. With no default in
    // the switch, a compiler can warn of a step left out.
    return cv::format("ERROR: Start-up step %d", static_cast<int>(note.step));
}

std::string endsEarly(const std::string& file, int frames)
{
    // The name is joined on outside cv::format, so a percent sign in it is printed as it stands.
    return file + cv::format(" ends early; it holds %d whole frames", frames);
}

std::string noDisplay(const std::string& displayName)
{
    return "ERROR: Cannot connect to the X display DISPLAY='" + displayName + "'";
}

std::string unexpected(const std::string& what)
{
    return "ERROR: " + what;
}

}  // namespace message
