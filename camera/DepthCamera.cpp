#include "DepthCamera.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <thread>

namespace {

// OpenNI2 2.2's file player (PlayerDevice::MainLoop in Drivers/OniFile) walks its list of
// streams without the lock that destroying a stream takes, so closing a recording that had
// played to its end crashed now and then (1 to 3 closes in 24 to 60). With both streams stopped
// and its loop given this long to see it before either is destroyed, none of 50 closes under
// load did. To be removed with a file player that locks its list.
void letThePlayerSeeItsStreamsStop(OniStreamHandle depth, OniStreamHandle color)
{
    for (OniStreamHandle stream : {depth, color}) {
        if (stream != nullptr) {
            oniStreamStop(stream);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

template <typename Watch>
bool isWatched(const OniDeviceInfo* info, const Watch& watch)
{
    return info != nullptr && watch.uri == info->uri;
}

bool setBoolProperty(OniStreamHandle stream, int propertyId, bool on)
{
    const OniBool value = on ? TRUE : FALSE;
    return oniStreamSetProperty(stream, propertyId, &value, sizeof value) == ONI_STATUS_OK;
}

bool setVideoMode(OniStreamHandle stream, const OniVideoMode& mode)
{
    return oniStreamSetProperty(stream, ONI_STREAM_PROPERTY_VIDEO_MODE, &mode, sizeof mode) == ONI_STATUS_OK;
}

bool setRegistrationMode(OniDeviceHandle device, OniImageRegistrationMode mode)
{
    const int value = mode;
    return oniDeviceSetProperty(device, ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION, &value, sizeof value) == ONI_STATUS_OK;
}

// Nothing when the stream does not have the property.
std::optional<float> readFloatProperty(OniStreamHandle stream, int propertyId)
{
    float value = 0.0f;
    int size = sizeof value;
    if (oniStreamGetProperty(stream, propertyId, &value, &size) != ONI_STATUS_OK) {
        return std::nullopt;
    }
    return value;
}

// The stream's next frame, or nothing when none arrives within the wait.
OniFrameRef readNextFrame(OniStreamHandle stream, int waitMs)
{
    int readyIndex = -1;
    if (oniWaitForAnyStream(&stream, 1, &readyIndex, waitMs) != ONI_STATUS_OK) {
        return {};
    }
    OniFrame* frame = nullptr;
    if (oniStreamReadFrame(stream, &frame) != ONI_STATUS_OK) {
        return {};
    }
    return OniFrameRef(frame);
}

// An image header over the frame's pixels, or nothing when the frame's data cannot hold the
// rows it claims. Rows padded beyond their pixels keep the frame's stride as the image's step.
std::optional<cv::Mat> pixelView(const OniFrame& frame, int type)
{
    if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || frame.dataSize <= 0) {
        return std::nullopt;
    }
    const auto packedRow = static_cast<std::size_t>(frame.width) * CV_ELEM_SIZE(type);
    auto step = packedRow;
    if (frame.stride > 0 && static_cast<std::size_t>(frame.stride) > packedRow) {
        step = static_cast<std::size_t>(frame.stride);
    }
    if (step % CV_ELEM_SIZE1(type) != 0) {
        return std::nullopt;
    }
    const auto needed = step * static_cast<std::size_t>(frame.height - 1) + packedRow;
    if (static_cast<std::size_t>(frame.dataSize) < needed) {
        return std::nullopt;
    }
    return cv::Mat(frame.height, frame.width, type, frame.data, step);
}

// A truncated JPEG still decodes (with its missing rows grey), so only whole images are accepted:
// start-of-image first, and an end-of-image marker, which entropy-coded data never contains.
bool isWholeJpeg(const unsigned char* bytes, std::size_t size)
{
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return false;
    }
    for (auto end = size; end >= 4; --end) {
        if (bytes[end - 2] == 0xFF && bytes[end - 1] == 0xD9) {
            return true;
        }
    }
    return false;
}

bool videoModeOf(OniStreamHandle stream, OniVideoMode& mode)
{
    int size = static_cast<int>(sizeof(OniVideoMode));
    return oniStreamGetProperty(stream, ONI_STREAM_PROPERTY_VIDEO_MODE, &mode, &size) == ONI_STATUS_OK;
}

// The frames a recording's stream holds, as the file driver says; nothing when it does not.
std::optional<int> framesInRecording(OniStreamHandle stream)
{
    int frames = -1;
    int size = sizeof frames;
    if (oniStreamGetProperty(stream, ONI_STREAM_PROPERTY_NUMBER_OF_FRAMES, &frames, &size) != ONI_STATUS_OK
        || frames < 0) {
        return std::nullopt;
    }
    return frames;
}

VideoMode toVideoMode(const OniVideoMode& mode)
{
    return {mode.resolutionX, mode.resolutionY, mode.fps, static_cast<PixelFormat>(mode.pixelFormat)};
}

std::vector<VideoMode> toVideoModes(const std::vector<OniVideoMode>& modes)
{
    std::vector<VideoMode> converted;
    for (const OniVideoMode& mode : modes) {
        converted.push_back(toVideoMode(mode));
    }
    return converted;
}

}  // namespace

DepthCamera::DepthCamera() = default;

VideoMode DepthCamera::depthMode() const
{
    return toVideoMode(depthVideoMode_);
}

DepthCamera::~DepthCamera()
{
    finishRecording();
}

StartReport DepthCamera::start(const std::string& uri, StartOptions options)
{
    requestedUri_ = uri;
    options_ = options;
    StartReport report;
    report.device = uri;
    if (oniInitialize(ONI_API_VERSION) != ONI_STATUS_OK) {
        report.notes.push_back({StartStep::libraryNotInitialized, oniGetExtendedError()});
        return report;
    }
    initialized_ = true;
    report.started = openAndStart(report);
    return report;
}

bool isUsageError(StartStep step)
{
    return step == StartStep::fixedByRecording || step == StartStep::depthModeNotOffered
           || step == StartStep::colorModeNotOffered;
}

std::vector<OniVideoMode> offeredModes(OniDeviceHandle device, OniSensorType sensor)
{
    const OniSensorInfo* info = device != nullptr ? oniDeviceGetSensorInfo(device, sensor) : nullptr;
    if (info == nullptr || info->pSupportedVideoModes == nullptr || info->numSupportedVideoModes <= 0) {
        return {};
    }
    return {info->pSupportedVideoModes, info->pSupportedVideoModes + info->numSupportedVideoModes};
}

bool DepthCamera::openAndStart(StartReport& report)
{
    if (!openDevice(report) || !settingsFitTheDevice(report) || !createDepthStream(report)
        || !createColorStream(report)) {
        return false;
    }
    // Before the streams start, or the player hands on its first frames at the recorded pace.
    if (options_.playEachFrameOnce && playback_ && !playEachFrameOnce()) {
        report.notes.push_back({StartStep::frameByFrameRefused, {}});
        return false;
    }
    return startStreams(report);
}

std::optional<StartNote> refusalOf(const RecordingCheck& check)
{
    switch (check.state) {
    case RecordingCheck::State::unreadable:
        if (check.error != EISDIR) {
            return StartNote{StartStep::recordingUnreadable, std::strerror(check.error)};
        }
        return StartNote{StartStep::notARecording, {}};
    case RecordingCheck::State::notRecording:
        return StartNote{StartStep::notARecording, {}};
    case RecordingCheck::State::endsEarly:
        if (check.depthFrames == 0) {
            return StartNote{StartStep::recordingNotMended, "it holds no whole frame"};
        }
        return std::nullopt;
    case RecordingCheck::State::complete:
        return std::nullopt;
    }
    return StartNote{StartStep::notARecording, {}};
}

// OpenNI2 2.2's file player trusts every size and count a file holds, so a path is read here
// first, and a recording that ends early is played through a copy given the ending it lacks.
std::optional<DepthCamera::PlayableFile> DepthCamera::playableFile(StartReport& report) const
{
    const RecordingCheck check = checkRecording(requestedUri_);
    if (auto refusal = refusalOf(check)) {
        report.notes.push_back(std::move(*refusal));
        return std::nullopt;
    }
    if (check.state == RecordingCheck::State::complete) {
        return PlayableFile{requestedUri_, {}};
    }
    TemporaryFile copy = TemporaryFile::named(".oni");
    const MendResult mended = mendRecording(requestedUri_, copy.path().string());
    if (mended.state != MendResult::State::written) {
        const bool unwritten = mended.state == MendResult::State::cannotWrite;
        report.notes.push_back(
            {StartStep::recordingNotMended, unwritten ? std::strerror(mended.error) : "it holds no whole frame"});
        return std::nullopt;
    }
    report.notes.push_back({StartStep::recordingEndsEarly, {}, check.depthFrames});
    const std::string path = copy.path().string();
    return PlayableFile{path, std::move(copy)};
}

bool DepthCamera::openDevice(StartReport& report)
{
    // The file player keeps the file it opened open, so a mended copy's name goes as soon as the
    // device is open: nothing of it is left behind, not even by a crash.
    PlayableFile playable{requestedUri_, {}};
    std::error_code error;
    if (!requestedUri_.empty() && std::filesystem::exists(requestedUri_, error)) {
        auto checked = playableFile(report);
        if (!checked) {
            return false;
        }
        playable = std::move(*checked);
    }
    const std::string& file = playable.path;
    OniDeviceHandle device = nullptr;
    if (oniDeviceOpen(file.empty() ? nullptr : file.c_str(), &device) != ONI_STATUS_OK) {
        report.notes.push_back({StartStep::deviceNotOpened, oniGetExtendedError()});
        return false;
    }
    device_ = OniDevice(device);
    OniDeviceInfo info{};
    deviceName_ = oniDeviceGetInfo(device, &info) == ONI_STATUS_OK ? info.name : "";
    watchDevice(device);
    // Only OpenNI2's file driver offers playback speed and repeat.
    playback_ = oniDeviceIsPropertySupported(device, ONI_DEVICE_PROPERTY_PLAYBACK_SPEED)
                && oniDeviceIsPropertySupported(device, ONI_DEVICE_PROPERTY_PLAYBACK_REPEAT_ENABLED);
    return true;
}

void DepthCamera::watchDevice(OniDeviceHandle device)
{
    OniDeviceInfo info{};
    if (oniDeviceGetInfo(device, &info) != ONI_STATUS_OK) {
        return;
    }
    callbacks_.reset();
    watch_ = std::make_unique<DeviceWatch>();
    watch_->uri = info.uri;
    watch_->anyDevice = requestedUri_.empty();
    OniCallbackHandle handle = nullptr;
    OniDeviceCallbacks table{};
    table.deviceConnected = [](const OniDeviceInfo* connected, void* cookie) {
        auto& watch = *static_cast<DeviceWatch*>(cookie);
        if (watch.anyDevice || isWatched(connected, watch)) {
            watch.cameBack = true;
        }
    };
    table.deviceDisconnected = [](const OniDeviceInfo* gone, void* cookie) {
        auto& watch = *static_cast<DeviceWatch*>(cookie);
        if (isWatched(gone, watch)) {
            watch.lost = true;
        }
    };
    table.deviceStateChanged = [](const OniDeviceInfo* changed, OniDeviceState state, void* cookie) {
        auto& watch = *static_cast<DeviceWatch*>(cookie);
        if (!isWatched(changed, watch)) {
            return;
        }
        if (state == ONI_DEVICE_STATE_ERROR) {
            watch.lost = true;
        } else if (state == ONI_DEVICE_STATE_OK) {
            watch.cameBack = true;
        }
    };
    if (oniRegisterDeviceCallbacks(&table, watch_.get(), &handle) == ONI_STATUS_OK) {
        callbacks_ = OniDeviceCallbackRegistration(handle);
    }
}

bool DepthCamera::settingsFitTheDevice(StartReport& report)
{
    if (!playback_) {
        return true;
    }
    // A recording plays what was recorded: its modes, and its frames as they were mirrored.
    const std::pair<bool, CameraSetting> asked[] = {
        {options_.depthMode.has_value(), CameraSetting::depthMode},
        {options_.colorMode.has_value(), CameraSetting::colorMode},
        {options_.mirroring.has_value(), CameraSetting::mirroring},
        {!options_.registration, CameraSetting::registration},
        {options_.autoExposure.has_value(), CameraSetting::autoExposure},
        {options_.autoWhiteBalance.has_value(), CameraSetting::autoWhiteBalance},
    };
    for (const auto& [given, setting] : asked) {
        if (given) {
            StartNote note{StartStep::fixedByRecording, {}};
            note.setting = setting;
            report.notes.push_back(std::move(note));
            return false;
        }
    }
    return true;
}

bool DepthCamera::chooseMode(OniStreamHandle stream, OniSensorType sensor, const ModeRequest& request,
                             StartReport& report)
{
    const bool depth = sensor == ONI_SENSOR_DEPTH;
    StartNote note{depth ? StartStep::depthModeNotOffered : StartStep::colorModeNotOffered, {}};
    note.setting = depth ? CameraSetting::depthMode : CameraSetting::colorMode;
    const std::vector<OniVideoMode> offered = offeredModes(device_.get(), sensor);
    note.modes = toVideoModes(offered);
    const auto chosen = std::find_if(offered.begin(), offered.end(),
                                     [&](const OniVideoMode& mode) { return matches(request, toVideoMode(mode)); });
    if (chosen == offered.end()) {
        report.notes.push_back(std::move(note));
        return false;
    }
    if (stream == nullptr || !setVideoMode(stream, *chosen)) {
        note.step = depth ? StartStep::depthModeRefused : StartStep::colorModeRefused;
        note.modes = {toVideoMode(*chosen)};
        report.notes.push_back(std::move(note));
        return false;
    }
    return true;
}

// Off unless asked for, on each stream as it is made: a depth camera is no mirror.
void DepthCamera::applyMirroring(OniStreamHandle stream)
{
    const bool on = options_.mirroring.value_or(false);
    mirroringFailed_ = !setBoolProperty(stream, ONI_STREAM_PROPERTY_MIRRORING, on) || mirroringFailed_;
    mirroring_ = on && !mirroringFailed_;
}

void DepthCamera::applyColorSettings(StartReport& report)
{
    const std::pair<const std::optional<bool>&, CameraSetting> asked[] = {
        {options_.autoExposure, CameraSetting::autoExposure},
        {options_.autoWhiteBalance, CameraSetting::autoWhiteBalance},
    };
    for (const auto& [value, setting] : asked) {
        if (!value) {
            continue;
        }
        const int property = setting == CameraSetting::autoExposure ? ONI_STREAM_PROPERTY_AUTO_EXPOSURE
                                                                    : ONI_STREAM_PROPERTY_AUTO_WHITE_BALANCE;
        if (!colorStream_ || !setBoolProperty(colorStream_.get(), property, *value)) {
            StartNote note{StartStep::settingUnsupported, {}};
            note.setting = setting;
            report.notes.push_back(std::move(note));
        }
    }
}

void DepthCamera::readFieldOfView(StartReport* report)
{
    // Without a field of view the frustum marker collapses to a line; the start-up goes on.
    const auto horizontal = readFloatProperty(depthStream_.get(), ONI_STREAM_PROPERTY_HORIZONTAL_FOV);
    const auto vertical = readFloatProperty(depthStream_.get(), ONI_STREAM_PROPERTY_VERTICAL_FOV);
    depthFov_.horizontal = horizontal.value_or(0.0f);
    depthFov_.vertical = vertical.value_or(0.0f);
    if ((!horizontal || !vertical) && report != nullptr) {
        report->notes.push_back({StartStep::fieldOfViewUnreadable, {}});
    }
}

bool DepthCamera::createDepthStream(StartReport& report)
{
    OniStreamHandle stream = nullptr;
    if (!device_ || oniDeviceCreateStream(device_.get(), ONI_SENSOR_DEPTH, &stream) != ONI_STATUS_OK) {
        report.notes.push_back({StartStep::depthStreamNotCreated, {}});
        return false;
    }
    depthStream_ = OniStream(stream);
    mirroringFailed_ = false;
    applyMirroring(stream);
    if (options_.depthMode && !chooseMode(stream, ONI_SENSOR_DEPTH, *options_.depthMode, report)) {
        return false;
    }

    depthVideoMode_ = OniVideoMode{};
    const bool modeRead = videoModeOf(stream, depthVideoMode_);
    report.notes.push_back({StartStep::depthVideoModeRead, {}});
    // Everything downstream sizes its images from this mode.
    if (!modeRead || depthVideoMode_.resolutionX <= 0 || depthVideoMode_.resolutionY <= 0) {
        report.notes.push_back({StartStep::invalidDepthVideoMode, {}});
        return false;
    }
    readFieldOfView(&report);
    return true;
}

bool DepthCamera::createColorStream(StartReport& report)
{
    OniStreamHandle stream = nullptr;
    if (!device_ || oniDeviceCreateStream(device_.get(), ONI_SENSOR_COLOR, &stream) != ONI_STATUS_OK) {
        report.notes.push_back({StartStep::colorStreamNotCreated, {}});
        if (options_.colorMode) {
            StartNote note{StartStep::colorModeNotOffered, {}};
            note.setting = CameraSetting::colorMode;
            report.notes.push_back(std::move(note));
            return false;
        }
        noteCameraSettings(report);
        return true;
    }
    colorStream_ = OniStream(stream);
    applyMirroring(stream);
    if (options_.colorMode && !chooseMode(stream, ONI_SENSOR_COLOR, *options_.colorMode, report)) {
        return false;
    }
    noteCameraSettings(report);
    registerColor(report);
    return true;
}

void DepthCamera::noteCameraSettings(StartReport& report)
{
    if (options_.mirroring && mirroringFailed_) {
        StartNote note{StartStep::settingUnsupported, {}};
        note.setting = CameraSetting::mirroring;
        report.notes.push_back(std::move(note));
    }
    applyColorSettings(report);
}

bool DepthCamera::registerColor(StartReport& report)
{
    // A recording keeps no registration setting, but colour frames of the depth size were
    // registered when it was made.
    OniVideoMode colorMode{};
    if (playback_) {
        colorEnabled_ = options_.registration && videoModeOf(colorStream_.get(), colorMode)
                        && colorMode.resolutionX == depthVideoMode_.resolutionX
                        && colorMode.resolutionY == depthVideoMode_.resolutionY;
        if (colorEnabled_ || !options_.registration) {
            return colorEnabled_;
        }
    }
    if (!options_.registration) {
        return false;
    }
    if (!oniDeviceIsImageRegistrationModeSupported(device_.get(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR)) {
        report.notes.push_back({StartStep::registrationUnsupported, {}});
        return false;
    }
    if (!setRegistrationMode(device_.get(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR)) {
        report.notes.push_back({StartStep::registrationRefused, {}});
        return false;
    }
    colorEnabled_ = true;
    return true;
}

bool DepthCamera::startStreams(StartReport& report)
{
    if (!depthStream_ || oniStreamStart(depthStream_.get()) != ONI_STATUS_OK) {
        report.notes.push_back({StartStep::depthStreamNotStarted, {}});
        return false;
    }
    if (colorEnabled_ && oniStreamStart(colorStream_.get()) != ONI_STATUS_OK) {
        report.notes.push_back({StartStep::colorStreamNotStarted, {}});
        return false;
    }
    streaming_ = true;
    return true;
}

SettingChange DepthCamera::setMirroring(bool on)
{
    if (playback_ || !depthStream_) {
        return SettingChange::unsupported;
    }
    for (OniStreamHandle stream : {depthStream_.get(), colorStream_.get()}) {
        if (stream != nullptr && !setBoolProperty(stream, ONI_STREAM_PROPERTY_MIRRORING, on)) {
            // Both streams alike, or registered colour lands on the wrong points.
            setBoolProperty(depthStream_.get(), ONI_STREAM_PROPERTY_MIRRORING, mirroring_);
            return SettingChange::unsupported;
        }
    }
    mirroring_ = on;
    options_.mirroring = on;
    return SettingChange::done;
}

SettingChange DepthCamera::setRegistration(bool on)
{
    if (playback_ || !colorStream_ || recorder_) {
        return SettingChange::unsupported;
    }
    if (on == colorEnabled_) {
        return SettingChange::done;
    }
    if (!on) {
        oniStreamStop(colorStream_.get());
        setRegistrationMode(device_.get(), ONI_IMAGE_REGISTRATION_OFF);
        colorEnabled_ = false;
        options_.registration = false;
        return SettingChange::done;
    }
    if (!oniDeviceIsImageRegistrationModeSupported(device_.get(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR)) {
        return SettingChange::unsupported;
    }
    if (!setRegistrationMode(device_.get(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR)) {
        return SettingChange::failed;
    }
    if (streaming_ && oniStreamStart(colorStream_.get()) != ONI_STATUS_OK) {
        setRegistrationMode(device_.get(), ONI_IMAGE_REGISTRATION_OFF);
        return SettingChange::failed;
    }
    colorEnabled_ = true;
    options_.registration = true;
    return SettingChange::done;
}

bool DepthCamera::offersOtherDepthModes() const
{
    return !playback_ && depthStream_ && offeredModes(device_.get(), ONI_SENSOR_DEPTH).size() > 1;
}

SettingChange DepthCamera::nextDepthMode()
{
    const std::vector<OniVideoMode> modes = offeredModes(device_.get(), ONI_SENSOR_DEPTH);
    if (playback_ || !depthStream_ || recorder_ || modes.size() < 2) {
        return SettingChange::unsupported;
    }
    const OniVideoMode current = depthVideoMode_;
    const auto at = std::find_if(modes.begin(), modes.end(), [&](const OniVideoMode& mode) {
        return toVideoMode(mode) == toVideoMode(current);
    });
    const OniVideoMode next = at == modes.end() || at + 1 == modes.end() ? modes.front() : *(at + 1);

    // Most devices take a new mode only while the stream is stopped.
    oniStreamStop(depthStream_.get());
    if (colorEnabled_) {
        oniStreamStop(colorStream_.get());
    }
    streaming_ = false;
    const bool changed = setVideoMode(depthStream_.get(), next);
    if (!changed) {
        setVideoMode(depthStream_.get(), current);
    }
    depthVideoMode_ = OniVideoMode{};
    videoModeOf(depthStream_.get(), depthVideoMode_);
    readFieldOfView(nullptr);
    if (oniStreamStart(depthStream_.get()) != ONI_STATUS_OK
        || (colorEnabled_ && oniStreamStart(colorStream_.get()) != ONI_STATUS_OK)) {
        return SettingChange::failed;
    }
    streaming_ = true;
    if (!changed) {
        return SettingChange::failed;
    }
    options_.depthMode = ModeRequest{next.resolutionX, next.resolutionY, next.fps, static_cast<PixelFormat>(next.pixelFormat)};
    return SettingChange::done;
}

std::optional<DepthCamera::FrameImage> DepthCamera::readDepth(int waitMs)
{
    if (!depthStream_) {
        return std::nullopt;
    }
    auto frame = readNextFrame(depthStream_.get(), waitMs);
    if (!frame) {
        return std::nullopt;
    }
    auto image = pixelView(*frame.get(), CV_16UC1);
    if (!image) {
        return std::nullopt;
    }
    const std::uint64_t timestamp = frame.get()->timestamp;
    const int frameIndex = frame.get()->frameIndex;
    depthFrame_ = std::move(frame);
    if (recordingWatch_) {
        recordingWatch_->frameRecorded();
    }
    return FrameImage{*image, timestamp, frameIndex};
}

std::optional<DepthCamera::FrameImage> DepthCamera::readColor(int waitMs)
{
    if (!colorEnabled_) {
        return std::nullopt;
    }
    auto frame = readNextFrame(colorStream_.get(), waitMs);
    if (!frame) {
        return std::nullopt;
    }
    auto image = colorImageOf(*frame.get());
    if (image) {
        colorFrame_ = std::move(frame);
    }
    return image;
}

std::optional<DepthCamera::FrameImage> DepthCamera::colorImageOf(const OniFrame& frame)
{
    const auto convert = [&](int sourceType, int code) -> std::optional<FrameImage> {
        auto source = pixelView(frame, sourceType);
        if (!source) {
            return std::nullopt;
        }
        cv::cvtColor(*source, convertedColor_, code);
        return FrameImage{convertedColor_, frame.timestamp, frame.frameIndex};
    };

    switch (frame.videoMode.pixelFormat) {
    case ONI_PIXEL_FORMAT_RGB888: {
        auto view = pixelView(frame, CV_8UC3);
        if (!view) {
            return std::nullopt;
        }
        return FrameImage{*view, frame.timestamp, frame.frameIndex};
    }
    case ONI_PIXEL_FORMAT_YUV422:
    case ONI_PIXEL_FORMAT_YUYV:
        // Two pixels share one chroma pair, so a row holds whole pairs only.
        if (frame.width % 2 != 0) {
            return std::nullopt;
        }
        return convert(CV_8UC2, frame.videoMode.pixelFormat == ONI_PIXEL_FORMAT_YUV422 ? cv::COLOR_YUV2RGB_UYVY
                                                                                       : cv::COLOR_YUV2RGB_YUYV);
    case ONI_PIXEL_FORMAT_GRAY8:
        return convert(CV_8UC1, cv::COLOR_GRAY2RGB);
    case ONI_PIXEL_FORMAT_JPEG: {
        if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || frame.dataSize <= 0
            || !isWholeJpeg(static_cast<const unsigned char*>(frame.data), static_cast<std::size_t>(frame.dataSize))) {
            return std::nullopt;
        }
        const cv::Mat encoded(1, frame.dataSize, CV_8UC1, frame.data);
        const cv::Mat decoded = cv::imdecode(encoded, cv::IMREAD_COLOR);
        if (decoded.empty()) {
            return std::nullopt;
        }
        cv::cvtColor(decoded, convertedColor_, cv::COLOR_BGR2RGB);
        return FrameImage{convertedColor_, frame.timestamp, frame.frameIndex};
    }
    default:
        return std::nullopt;
    }
}

bool DepthCamera::setPlaybackSpeed(float speed)
{
    return playback_
           && oniDeviceSetProperty(device_.get(), ONI_DEVICE_PROPERTY_PLAYBACK_SPEED, &speed, sizeof speed)
                  == ONI_STATUS_OK;
}

float DepthCamera::playbackSpeed() const
{
    float speed = 1.0f;
    int size = sizeof speed;
    if (playback_) {
        oniDeviceGetProperty(device_.get(), ONI_DEVICE_PROPERTY_PLAYBACK_SPEED, &speed, &size);
    }
    return speed;
}

bool DepthCamera::playEachFrameOnce()
{
    const OniBool repeat = FALSE;
    return setPlaybackSpeed(-1.0f)
           && oniDeviceSetProperty(device_.get(), ONI_DEVICE_PROPERTY_PLAYBACK_REPEAT_ENABLED, &repeat, sizeof repeat)
                  == ONI_STATUS_OK;
}

std::optional<int> DepthCamera::recordedFrames(Sensor sensor) const
{
    const OniStreamHandle stream = sensor == Sensor::depth ? depthStream_.get() : colorStream_.get();
    if (!playback_ || !stream || (sensor == Sensor::color && !colorEnabled_)) {
        return std::nullopt;
    }
    return framesInRecording(stream);
}

std::optional<DepthCamera::Sensor> DepthCamera::waitForFrame(int timeoutMs)
{
    if (!depthStream_) {
        return std::nullopt;
    }
    // Waiting on both at once: a player going frame by frame hands on the next frame of the file,
    // whichever stream it belongs to, each time a wait finds none.
    OniStreamHandle streams[] = {depthStream_.get(), colorStream_.get()};
    const int count = colorEnabled_ ? 2 : 1;
    int readyIndex = -1;
    if (oniWaitForAnyStream(streams, count, &readyIndex, timeoutMs) != ONI_STATUS_OK || readyIndex < 0
        || readyIndex >= count) {
        return std::nullopt;
    }
    return readyIndex == 0 ? Sensor::depth : Sensor::color;
}

std::string DepthCamera::startRecording(const std::string& path)
{
    if (!depthStream_) {
        return "no depth stream";
    }
    // OpenNI2 crashes on a recorder whose file cannot be created, so that is tried here first.
    if (!std::ofstream(path, std::ios::binary)) {
        return std::strerror(errno);
    }
    OniRecorderHandle handle = nullptr;
    if (oniCreateRecorder(path.c_str(), &handle) != ONI_STATUS_OK) {
        return oniGetExtendedError();
    }
    OniRecorder recorder(handle);
    const OniBool lossyColor = options_.compressColorRecordings ? TRUE : FALSE;
    if (oniRecorderAttachStream(handle, depthStream_.get(), FALSE) != ONI_STATUS_OK
        || (colorEnabled_ && oniRecorderAttachStream(handle, colorStream_.get(), lossyColor) != ONI_STATUS_OK)
        || oniRecorderStart(handle) != ONI_STATUS_OK) {
        return oniGetExtendedError();
    }
    recorder_ = std::move(recorder);
    recordingPath_ = path;
    recordingWatch_.emplace(path, RecordingWatch::Clock::now());
    return {};
}

std::optional<RecordingFault> DepthCamera::recordingFault()
{
    if (!recordingWatch_) {
        return std::nullopt;
    }
    return recordingWatch_->check(RecordingWatch::Clock::now());
}

FinishedRecording DepthCamera::stopRecording()
{
    if (!recorder_) {
        return {};
    }
    const bool wasStreaming = streaming_;
    finishRecording();
    if (wasStreaming) {
        // A stopped stream keeps its settings. One that will not start again gives failed reads,
        // as a camera that stalls does.
        oniStreamStart(depthStream_.get());
        if (colorEnabled_) {
            oniStreamStart(colorStream_.get());
        }
        streaming_ = true;
    }
    // Read without the file player, which trusts what a damaged file says.
    const RecordingCheck check = checkRecording(recordingPath_);
    FinishedRecording finished;
    finished.complete = check.state == RecordingCheck::State::complete;
    if (finished.complete || check.state == RecordingCheck::State::endsEarly) {
        finished.depthFrames = check.depthFrames;
    }
    return finished;
}

// OpenNI2 2.2 destroys a recorder holding its list of streams and then takes each stream's list
// of recorders, while a frame being delivered holds the stream's list and waits for the
// recorder's (Recorder::~Recorder against VideoStream::stream_NewFrame). With a driver that
// delivers on a thread of its own, a frame arriving just then hangs both threads for good. A
// stopped stream takes in no frames and its driver has ended its delivery, so the streams stop
// first.
void DepthCamera::finishRecording()
{
    if (!recorder_) {
        return;
    }
    oniRecorderStop(recorder_.get());
    if (depthStream_) {
        oniStreamStop(depthStream_.get());
    }
    if (colorStream_ && colorEnabled_) {
        oniStreamStop(colorStream_.get());
    }
    streaming_ = false;
    recorder_.reset();
    recordingWatch_.reset();
}

bool DepthCamera::reopen()
{
    releaseDevice();
    StartReport report;
    const bool started = openAndStart(report);
    if (!started) {
        releaseDevice();
    }
    return started;
}

double DepthCamera::depthMillimetresPerUnit() const
{
    return depthVideoMode_.pixelFormat == ONI_PIXEL_FORMAT_DEPTH_100_UM ? 0.1 : 1.0;
}

void DepthCamera::close()
{
    releaseDevice();
    callbacks_.reset();
    watch_.reset();
    if (initialized_) {
        initialized_ = false;
        oniShutdown();
    }
}

void DepthCamera::releaseDevice()
{
    finishRecording();
    // Frames go back while their streams exist, and nothing is left for after the shutdown.
    colorFrame_.reset();
    depthFrame_.reset();
    if (playback_) {
        letThePlayerSeeItsStreamsStop(depthStream_.get(), colorEnabled_ ? colorStream_.get() : nullptr);
    }
    if (depthStream_) {
        oniStreamStop(depthStream_.get());
        depthStream_.reset();
    }
    if (colorStream_) {
        if (colorEnabled_) {
            oniStreamStop(colorStream_.get());
        }
        colorStream_.reset();
    }
    streaming_ = false;
    colorEnabled_ = false;
    playback_ = false;
    mirroring_ = false;
    device_.reset();
}

DeviceList reachableDevices()
{
    DeviceList list;
    if (oniInitialize(ONI_API_VERSION) != ONI_STATUS_OK) {
        list.libraryError = oniGetExtendedError();
        return list;
    }
    list.libraryStarted = true;
    std::vector<DeviceEntry>& entries = list.devices;
    OniDeviceInfo* devices = nullptr;
    int count = 0;
    if (oniGetDeviceList(&devices, &count) == ONI_STATUS_OK) {
        for (int i = 0; i < count; ++i) {
            DeviceEntry entry{devices[i].uri, devices[i].name, devices[i].vendor, devices[i].usbVendorId,
                              devices[i].usbProductId};
            OniDeviceHandle handle = nullptr;
            if (oniDeviceOpen(devices[i].uri, &handle) == ONI_STATUS_OK) {
                const OniDevice device(handle);
                entry.depthModes = toVideoModes(offeredModes(handle, ONI_SENSOR_DEPTH));
                entry.colorModes = toVideoModes(offeredModes(handle, ONI_SENSOR_COLOR));
            } else {
                entry.openError = oniGetExtendedError();
            }
            entries.push_back(std::move(entry));
        }
        oniReleaseDeviceList(devices);
    }
    oniShutdown();
    return list;
}
