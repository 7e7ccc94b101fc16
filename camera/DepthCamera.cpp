/*
 * Runs a camera or a played recording from opening to closing, passing most calls on to the member
 * of Impl that does the work. start() initialises the library if it is not yet held, then shares
 * openAndStart() with reopen(), which repeats it from the kept URI and settings. Depth, colour and
 * infrared reads come from the device until a first successful seek() fills `moved`; after that
 * they and the speed go there, and recording and infrared switching are refused. releaseDevice()
 * empties `moved`, so a reopened recording plays through the library's player again.
 */
#include "DepthCamera.h"

#include "CameraDevice.h"
#include "CameraInternals.h"
#include "CameraRecorder.h"
#include "CameraStartup.h"
#include "DeviceWatch.h"
#include "LiveSettings.h"
#include "OniHandles.h"
#include "OniProperties.h"
#include "RecordedPlayback.h"

// Declared in order of acquisition, so that their destructors release them in reverse.
struct DepthCamera::Impl {
    OniLibrary library;
    DeviceWatch watch;
    CameraDevice device;
    CameraRecorder recorder;
    // Holds the start-up options too: openAndStart() and startRecording() read them from here, so
    // they outlast a released device.
    LiveSettings settings;
    // Once the user moved in a recording, its frames come from its file instead of the player.
    std::optional<RecordedPlayback> moved;
};

DepthCamera::DepthCamera() : impl_(std::make_unique<Impl>()) {}

CameraDevice& DepthCamera::device()
{
    return impl_->device;
}

DepthCamera::~DepthCamera()
{
    // The recorder needs the device, and both still exist here: the members of Impl go only after
    // this body.
    finishRecording();
    // Gives up the hold on the library, so that destroying the member does not shut it down;
    // close() is the way to do that.
    impl_->library.release();
}

StartReport DepthCamera::start(const std::string& uri, StartOptions options)
{
    // Kept beyond this call: reopen() opens it again, and seek() reads the recording's file by it.
    requestedUri_ = uri;
    impl_->settings = LiveSettings(std::move(options));
    StartReport report;
    report.device = uri;
    // A second start() finds the library held and goes straight to the device.
    if (!impl_->library) {
        std::string error;
        impl_->library = OniLibrary::initialize(error);
        if (!impl_->library) {
            report.notes.push_back({StartStep::libraryNotInitialized, error});
            return report;
        }
    }
    report.started = openAndStart(report);
    return report;
}

bool DepthCamera::openAndStart(StartReport& report)
{
    CameraDevice& device = impl_->device;
    if (!openDevice(device, requestedUri_, report)) {
        return false;
    }
    // Reached only with an open device, so a failed reopen() leaves the earlier watch as it was.
    // The second argument is true when no device was named: any device connected then counts as
    // the return.
    if (!device.uri().empty()) {
        impl_->watch.watch(device.uri(), requestedUri_.empty());
    }
    const bool started = setUpAndStart(device, impl_->settings.options(), report);
    // Told of a failed start as well, since the report holds the notes up to the step that failed.
    impl_->settings.noteStart(report);
    return started;
}

bool DepthCamera::deviceLost() const
{
    return impl_->watch.lost();
}

bool DepthCamera::deviceCameBack()
{
    return impl_->watch.cameBack();
}

void DepthCamera::releaseDevice()
{
    // Before the device closes, as finishing the file works on its streams.
    finishRecording();
    impl_->moved.reset();
    impl_->device.close();
}

bool DepthCamera::reopen()
{
    releaseDevice();
    // Stays local: the caller learns only whether the start-up went through.
    StartReport report;
    const bool started = openAndStart(report);
    if (!started) {
        // A start-up can fail with the device open and some streams made; clearing them lets the
        // next try begin from nothing.
        releaseDevice();
    }
    return started;
}

void DepthCamera::close()
{
    releaseDevice();
    impl_->watch.stop();
    impl_->library.shutdown();
}

bool DepthCamera::isPlayback() const
{
    return impl_->device.player().has_value();
}

bool DepthCamera::setPlaybackSpeed(float speed)
{
    if (impl_->moved) {
        impl_->moved->setSpeed(speed);
        return true;
    }
    const auto& player = impl_->device.player();
    return player && player->setSpeed(speed);
}

float DepthCamera::playbackSpeed() const
{
    if (impl_->moved) {
        return impl_->moved->speed();
    }
    const auto& player = impl_->device.player();
    return player ? player->speed() : 1.0f;
}

bool DepthCamera::seek(int position)
{
    if (!impl_->moved) {
        if (!isPlayback() || recording()) {
            return false;
        }
        // Opened before the player is touched, so a file that cannot be read leaves playback
        // running as it was.
        auto frames = RecordedFrames::open(requestedUri_);
        if (!frames) {
            return false;
        }
        // Read before the player is set to -1, which playbackSpeed() would otherwise return. A
        // recording playing at 2.0 goes on at 2.0 after the move.
        const float speed = playbackSpeed();
        // The player waits, a frame only when one is read, and none is read from it again.
        impl_->device.player()->setSpeed(-1.0f);
        impl_->moved.emplace(std::move(*frames), speed);
    }
    impl_->moved->seek(position);
    return true;
}

std::optional<int> DepthCamera::recordedFrames(Sensor sensor) const
{
    const CameraDevice& device = impl_->device;
    const SensorStream& stream = sensor == Sensor::depth   ? device.depth()
                                 : sensor == Sensor::color ? device.color()
                                                           : device.infrared();
    const bool inUse =
        sensor == Sensor::depth || (sensor == Sensor::color ? device.colorInUse() : device.infraredInUse());
    // A stream can exist without being in use, such as colour after infrared took its place; its
    // frames are not counted.
    if (!device.player() || !stream || !inUse) {
        return std::nullopt;
    }
    return framesInRecording(stream.handle());
}

std::string DepthCamera::startRecording(const std::string& path)
{
    if (impl_->moved) {
        return "a recording that was moved in plays from its file, no longer through the library's file player, "
               "whose frames the recorder needs";
    }
    return impl_->recorder.start(path, impl_->device, impl_->settings.options().compressColorRecordings);
}

FinishedRecording DepthCamera::stopRecording()
{
    return impl_->recorder.stop(impl_->device);
}

bool DepthCamera::recording() const
{
    return impl_->recorder.recording();
}

std::optional<RecordingFault> DepthCamera::recordingFault()
{
    return impl_->recorder.fault();
}

// Also called when nothing is being recorded, by releaseDevice() and the destructor; what the file
// holds is not reported, unlike in stopRecording().
void DepthCamera::finishRecording()
{
    impl_->recorder.finish(impl_->device);
}

std::optional<FrameImage> DepthCamera::readDepth(int waitMs)
{
    if (impl_->moved) {
        return impl_->moved->readDepth(waitMs);
    }
    auto frame = impl_->device.readDepth(waitMs);
    if (frame) {
        // Told once for each depth frame that arrived; a read that timed out does not count, nor
        // do colour and infrared reads.
        impl_->recorder.frameRecorded();
    }
    return frame;
}

std::optional<FrameImage> DepthCamera::readColor(int waitMs)
{
    if (impl_->moved) {
        // Takes no wait, so `waitMs` has no effect once the recording was moved in.
        return colorEnabled() ? impl_->moved->readColor() : std::nullopt;
    }
    return impl_->device.readColor(waitMs);
}

bool DepthCamera::infraredEnabled() const
{
    return impl_->device.infraredInUse();
}

std::optional<FrameImage> DepthCamera::readInfrared(int waitMs)
{
    if (impl_->moved) {
        return infraredEnabled() ? impl_->moved->readInfrared() : std::nullopt;
    }
    return impl_->device.readInfrared(waitMs);
}

std::optional<Sensor> DepthCamera::waitForFrame(int timeoutMs)
{
    return impl_->device.waitForFrame(timeoutMs);
}

cv::Point3f DepthCamera::convertDepthToWorld(float depthX, float depthY, float depthZ) const
{
    return impl_->device.convertDepthToWorld(depthX, depthY, depthZ);
}

bool DepthCamera::mirroring() const
{
    return impl_->device.mirroring();
}

SettingChange DepthCamera::setMirroring(bool on)
{
    return impl_->settings.setMirroring(impl_->device, on);
}

SettingChange DepthCamera::setRegistration(bool on)
{
    // Refused before the settings are reached, so the streams being recorded keep their form.
    if (recording()) {
        return SettingChange::unsupported;
    }
    return impl_->settings.setRegistration(impl_->device, on);
}

SettingChange DepthCamera::nextDepthMode()
{
    if (recording()) {
        return SettingChange::unsupported;
    }
    return impl_->settings.nextDepthMode(impl_->device);
}

bool DepthCamera::offersOtherDepthModes() const
{
    return LiveSettings::offersOtherDepthModes(impl_->device);
}

bool DepthCamera::offersRegistrationChange() const
{
    return LiveSettings::offersRegistrationChange(impl_->device);
}

bool DepthCamera::offersInfraredChange() const
{
    // The same condition as in setInfrared(), so a switch is not offered that would be refused
    // after a seek.
    return !impl_->moved && LiveSettings::offersInfraredChange(impl_->device);
}

InfraredChange DepthCamera::setInfrared(bool on)
{
    if (recording() || impl_->moved) {
        return InfraredChange::unsupported;
    }
    return impl_->settings.setInfrared(impl_->device, on);
}

std::optional<bool> DepthCamera::emitterOn() const
{
    // A recording has no emitter to ask, so the state is unknown rather than off.
    return impl_->device.player() ? std::nullopt : emitterState(impl_->device.handle());
}

SettingChange DepthCamera::setEmitter(bool on)
{
    return impl_->settings.setEmitter(impl_->device, on);
}

VideoMode DepthCamera::depthMode() const
{
    return impl_->device.depthMode();
}

FieldOfView DepthCamera::depthFieldOfView() const
{
    return impl_->device.depthFieldOfView();
}

bool DepthCamera::deviceOpen() const
{
    return impl_->device.isOpen();
}

bool DepthCamera::colorEnabled() const
{
    return impl_->device.colorInUse();
}

const std::string& DepthCamera::deviceName() const
{
    return impl_->device.name();
}

std::string DepthCamera::deviceUri() const
{
    // Asked of the watch, which releaseDevice() leaves running, and not of the device that it
    // closes.
    return impl_->watch.uri();
}

double DepthCamera::depthMillimetresPerUnit() const
{
    return impl_->device.depthMillimetresPerUnit();
}

OniStreamHandle CameraInternals::depthStream(const DepthCamera& camera)
{
    // The handle still belongs to the device's depth stream, so it must not be used after
    // releaseDevice().
    return camera.impl_->device.depth().handle();
}
