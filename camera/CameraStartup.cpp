#include "CameraStartup.h"

#include "Intrinsics.h"
#include "OniProperties.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

StartNote settingNote(StartStep step, CameraSetting setting)
{
    StartNote note{step, {}};
    note.setting = setting;
    return note;
}

// A mode a recorder could have written: of a size and a rate a depth camera has.
bool plausibleRecordedMode(const OniVideoMode& mode)
{
    constexpr int largest = 16384;
    constexpr int fastest = 1000;
    return mode.resolutionX <= largest && mode.resolutionY <= largest && mode.fps > 0 && mode.fps <= fastest;
}

// One start-up of the streams: the steps, and what they share.
class StreamSetUp {
public:
    StreamSetUp(CameraDevice& device, const StartOptions& options, StartReport& report)
        : device_(device), options_(options), report_(report)
    {
    }

    bool run()
    {
        if (!settingsFitTheDevice() || !createDepthStream() || !createColorStream() || !createInfraredStream()) {
            return false;
        }
        applyEmitter();
        const auto& player = device_.player();
        if (options_.playEachFrameOnce && player && !player->playEachFrameOnce()) {
            report_.notes.push_back({StartStep::frameByFrameRefused, {}});
            return false;
        }
        return startStreams();
    }

private:
    // Settings a recording cannot take; false when one was asked for.
    bool settingsFitTheDevice();
    bool createDepthStream();
    bool createColorStream();
    // Where infrared is asked for, or a recording holds it without colour in use.
    bool createInfraredStream();
    // The mode the options ask for, of those the sensor offers; false when it cannot be had.
    bool chooseMode(const SensorStream& stream, OniSensorType sensor, const ModeRequest& request);
    void applyEmitter();
    void applyMirroring(const SensorStream& stream);
    // The settings asked for that the device lacks, noted; the colour camera's applied.
    void noteCameraSettings();
    void applyColorSettings();
    // Registration where the options ask for it and the device can; colour is in use then.
    void registerColor();
    bool startStreams();

    CameraDevice& device_;
    const StartOptions& options_;
    StartReport& report_;
    bool mirroringRefused_ = false;  // by a stream of the device
};

bool StreamSetUp::settingsFitTheDevice()
{
    if (!device_.player()) {
        return true;
    }
    // A recording plays what was recorded: its modes, and its frames as they were mirrored.
    const std::pair<bool, CameraSetting> asked[] = {
        {options_.depthMode.has_value(), CameraSetting::depthMode},
        {options_.colorMode.has_value(), CameraSetting::colorMode},
        {options_.infraredMode.has_value(), CameraSetting::infraredMode},
        {options_.emitter.has_value(), CameraSetting::emitter},
        {options_.mirroring.has_value(), CameraSetting::mirroring},
        {!options_.registration, CameraSetting::registration},
        {options_.autoExposure.has_value(), CameraSetting::autoExposure},
        {options_.autoWhiteBalance.has_value(), CameraSetting::autoWhiteBalance},
    };
    for (const auto& [given, setting] : asked) {
        if (given) {
            report_.notes.push_back(settingNote(StartStep::fixedByRecording, setting));
            return false;
        }
    }
    return true;
}

bool StreamSetUp::createDepthStream()
{
    SensorStream& stream = device_.depth();
    if (!stream.create(device_.handle(), ONI_SENSOR_DEPTH)) {
        report_.notes.push_back({StartStep::depthStreamNotCreated, {}});
        return false;
    }
    applyMirroring(stream);
    if (options_.depthMode && !chooseMode(stream, ONI_SENSOR_DEPTH, *options_.depthMode)) {
        return false;
    }
    const bool modeRead = device_.readDepthMode();
    // Everything downstream sizes its images from this mode.
    const OniVideoMode& mode = device_.depthVideoMode();
    const bool sized = modeRead && mode.resolutionX > 0 && mode.resolutionY > 0;
    // OpenNI2 2.2's file player answers for a stream whose file lacks its mode with what its
    // memory held: none of that is said as read.
    if (device_.player() && !(sized && plausibleRecordedMode(mode))) {
        report_.notes.push_back(
            {StartStep::invalidDepthVideoMode, "the recording holds no usable one for its depth stream"});
        return false;
    }
    report_.notes.push_back({StartStep::depthVideoModeRead, {}});
    if (!sized) {
        report_.notes.push_back({StartStep::invalidDepthVideoMode, {}});
        return false;
    }
    if (!device_.readFieldOfView()) {
        report_.notes.push_back({StartStep::fieldOfViewUnreadable, {}});
    } else if (const FieldOfView fov = device_.depthFieldOfView();
               !isFieldOfViewAngle(fov.horizontal) || !isFieldOfViewAngle(fov.vertical)) {
        StartNote note{StartStep::fieldOfViewNotAnAngle, {}};
        note.fieldOfView = fov;
        report_.notes.push_back(note);
    }
    return true;
}

bool StreamSetUp::createColorStream()
{
    SensorStream& stream = device_.color();
    if (!stream.create(device_.handle(), ONI_SENSOR_COLOR)) {
        report_.notes.push_back({StartStep::colorStreamNotCreated, {}});
        if (options_.colorMode) {
            report_.notes.push_back(settingNote(StartStep::colorModeNotOffered, CameraSetting::colorMode));
            return false;
        }
        noteCameraSettings();
        return true;
    }
    applyMirroring(stream);
    if (options_.colorMode && !chooseMode(stream, ONI_SENSOR_COLOR, *options_.colorMode)) {
        return false;
    }
    noteCameraSettings();
    registerColor();
    return true;
}

bool StreamSetUp::createInfraredStream()
{
    // The mode is kept when infrared is switched off, for when it is switched on again.
    const bool asked = options_.infrared;
    if (!asked && !device_.player()) {
        return true;
    }
    SensorStream& stream = device_.infrared();
    if (!stream.create(device_.handle(), ONI_SENSOR_IR)) {
        if (asked && options_.infraredMode) {
            report_.notes.push_back(settingNote(StartStep::infraredModeNotOffered, CameraSetting::infraredMode));
            return false;
        }
        if (asked) {
            report_.notes.push_back({StartStep::noInfraredSensor, {}});
        }
        return true;
    }
    applyMirroring(stream);
    if (asked && options_.infraredMode && !chooseMode(stream, ONI_SENSOR_IR, *options_.infraredMode)) {
        return false;
    }
    // 16-bit grey is what infrared frames are read as; another format is none to show.
    OniVideoMode mode{};
    if (!videoModeOf(stream.handle(), mode) || mode.pixelFormat != ONI_PIXEL_FORMAT_GRAY16) {
        stream.destroy();
        if (asked) {
            report_.notes.push_back({StartStep::noInfraredSensor, {}});
        }
        return true;
    }
    // A recording shows its infrared when asked, or when that is all it has besides depth.
    device_.useInfrared(asked || !device_.colorInUse());
    return true;
}

void StreamSetUp::applyEmitter()
{
    if (options_.emitter && !setEmitterState(device_.handle(), *options_.emitter)) {
        report_.notes.push_back(settingNote(StartStep::settingUnsupported, CameraSetting::emitter));
    }
}

bool StreamSetUp::chooseMode(const SensorStream& stream, OniSensorType sensor, const ModeRequest& request)
{
    struct Steps {
        StartStep notOffered;
        StartStep refused;
        CameraSetting setting;
    };
    const Steps steps =
        sensor == ONI_SENSOR_DEPTH
            ? Steps{StartStep::depthModeNotOffered, StartStep::depthModeRefused, CameraSetting::depthMode}
        : sensor == ONI_SENSOR_COLOR
            ? Steps{StartStep::colorModeNotOffered, StartStep::colorModeRefused, CameraSetting::colorMode}
            : Steps{StartStep::infraredModeNotOffered, StartStep::infraredModeRefused, CameraSetting::infraredMode};
    StartNote note = settingNote(steps.notOffered, steps.setting);
    const std::vector<OniVideoMode> offered = offeredModes(device_.handle(), sensor);
    note.modes = toVideoModes(offered);
    const auto chosen = std::find_if(offered.begin(), offered.end(),
                                     [&](const OniVideoMode& mode) { return matches(request, toVideoMode(mode)); });
    if (chosen == offered.end()) {
        report_.notes.push_back(std::move(note));
        return false;
    }
    if (!setVideoMode(stream.handle(), *chosen)) {
        note.step = steps.refused;
        note.modes = {toVideoMode(*chosen)};
        report_.notes.push_back(std::move(note));
        return false;
    }
    return true;
}

// Off unless asked for, on each stream as it is made: a depth camera is no mirror.
void StreamSetUp::applyMirroring(const SensorStream& stream)
{
    const bool on = options_.mirroring.value_or(false);
    mirroringRefused_ = !setBoolProperty(stream.handle(), ONI_STREAM_PROPERTY_MIRRORING, on) || mirroringRefused_;
    device_.noteMirroring(on && !mirroringRefused_);
}

void StreamSetUp::noteCameraSettings()
{
    if (options_.mirroring && mirroringRefused_) {
        report_.notes.push_back(settingNote(StartStep::settingUnsupported, CameraSetting::mirroring));
    }
    applyColorSettings();
}

void StreamSetUp::applyColorSettings()
{
    const std::pair<const std::optional<bool>&, CameraSetting> asked[] = {
        {options_.autoExposure, CameraSetting::autoExposure},
        {options_.autoWhiteBalance, CameraSetting::autoWhiteBalance},
    };
    const SensorStream& color = device_.color();
    for (const auto& [value, setting] : asked) {
        if (!value) {
            continue;
        }
        const int property = setting == CameraSetting::autoExposure ? ONI_STREAM_PROPERTY_AUTO_EXPOSURE
                                                                    : ONI_STREAM_PROPERTY_AUTO_WHITE_BALANCE;
        if (!color || !setBoolProperty(color.handle(), property, *value)) {
            report_.notes.push_back(settingNote(StartStep::settingUnsupported, setting));
        }
    }
}

void StreamSetUp::registerColor()
{
    // A recording keeps no registration setting, but colour frames of the depth size were
    // registered when it was made.
    if (device_.player()) {
        OniVideoMode colorMode{};
        const OniVideoMode& depthMode = device_.depthVideoMode();
        const bool registered = options_.registration && videoModeOf(device_.color().handle(), colorMode)
                                && colorMode.resolutionX == depthMode.resolutionX
                                && colorMode.resolutionY == depthMode.resolutionY;
        device_.useColor(registered);
        if (registered || !options_.registration) {
            return;
        }
    }
    if (!options_.registration) {
        return;
    }
    if (!oniDeviceIsImageRegistrationModeSupported(device_.handle(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR)) {
        report_.notes.push_back({StartStep::registrationUnsupported, {}});
        return;
    }
    if (!setRegistrationMode(device_.handle(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR)) {
        report_.notes.push_back({StartStep::registrationRefused, {}});
        return;
    }
    device_.useColor(true);
}

bool StreamSetUp::startStreams()
{
    std::optional<Sensor> refused = device_.startStreams();
    if (refused == Sensor::infrared && device_.colorInUse()) {
        // A PS1080-class device streams infrared or colour, not both: infrared was asked for. Its
        // infrared sees from the depth camera's place, so depth is no longer moved to colour's.
        device_.color().stop();
        device_.useColor(false);
        setRegistrationMode(device_.handle(), ONI_IMAGE_REGISTRATION_OFF);
        if (device_.infrared().start()) {
            report_.notes.push_back({StartStep::infraredInsteadOfColor, {}});
            refused.reset();
        }
    }
    if (!refused && options_.playEachFrameOnce && device_.player()) {
        device_.startUnusedStreams();
    }
    if (refused == Sensor::depth) {
        report_.notes.push_back({StartStep::depthStreamNotStarted, {}});
    } else if (refused == Sensor::color) {
        report_.notes.push_back({StartStep::colorStreamNotStarted, {}});
    } else if (refused == Sensor::infrared) {
        report_.notes.push_back({StartStep::infraredStreamNotStarted, {}});
    }
    return !refused;
}

// A device given as a recording's file name.
bool namesARecording(const std::string& device)
{
    const std::string ending = ".oni";
    if (device.size() < ending.size()) {
        return false;
    }
    std::string end = device.substr(device.size() - ending.size());
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    return end == ending;
}

// Why the library would not play a recording, in its words where it gave any.
std::string reasonOf(const std::string& libraryError)
{
    // OpenNI2's extended error starts with a tab, or is empty.
    const auto first = libraryError.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "the file player gave no reason";
    }
    const auto last = libraryError.find_last_not_of(" \t\r\n");
    return "the file player refused it (" + libraryError.substr(first, last - first + 1) + ")";
}

}  // namespace

bool isUsageError(StartStep step)
{
    return step == StartStep::fixedByRecording || step == StartStep::depthModeNotOffered
           || step == StartStep::colorModeNotOffered || step == StartStep::infraredModeNotOffered;
}

bool openDevice(CameraDevice& device, const std::string& uri, StartReport& report)
{
    // The file player keeps the file it opened open, so a mended copy's name goes as soon as the
    // device is open: nothing of it is left behind, not even by a crash.
    PlayableFile playable{uri, {}};
    std::error_code error;
    const bool file = !uri.empty() && std::filesystem::exists(uri, error);
    if (file) {
        auto checked = playableFile(uri, report);
        if (!checked) {
            return false;
        }
        playable = std::move(*checked);
    } else if (namesARecording(uri)) {
        // Said as the recording's reader says it, not in the library's words for a device.
        report.notes.push_back({StartStep::recordingUnreadable, error ? error.message() : std::strerror(ENOENT)});
        return false;
    }
    std::string libraryError;
    if (!device.open(playable.path, libraryError)) {
        if (file) {
            report.notes.push_back({StartStep::recordingRefused, reasonOf(libraryError)});
        } else {
            report.notes.push_back({StartStep::deviceNotOpened, libraryError});
        }
        return false;
    }
    return true;
}

bool setUpAndStart(CameraDevice& device, const StartOptions& options, StartReport& report)
{
    return StreamSetUp(device, options, report).run();
}
