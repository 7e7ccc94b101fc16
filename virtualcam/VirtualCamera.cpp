// The virtual camera: an OpenNI2 device driver with one device or more, each with a depth sensor,
// a colour sensor and an infrared sensor, whose frames come from the built-in scene or a recorded sequence.

#include "EventLog.h"
#include "OniDriver.h"
#include "SceneImages.h"
#include "Settings.h"
#include "VirtualStream.h"

#include <PS1080.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace virtualcam {

namespace {

// Last resort for the depth size: prepare() takes these when neither the settings nor a recorded
// sequence gives one. Colour and infrared without a size of their own follow the depth size, so
// they end up here too.
constexpr int defaultWidth = 640;
constexpr int defaultHeight = 480;

// The switch lists the formats without a default, so a compiler that checks enum switches can
// point out one added later. rgb888 leaves by the last return, which also serves a value outside
// the enum.
OniPixelFormat pixelFormatOf(ColorFormat format)
{
    switch (format) {
    case ColorFormat::yuv422:
        return ONI_PIXEL_FORMAT_YUV422;
    case ColorFormat::yuyv:
        return ONI_PIXEL_FORMAT_YUYV;
    case ColorFormat::gray8:
        return ONI_PIXEL_FORMAT_GRAY8;
    case ColorFormat::jpeg:
        return ONI_PIXEL_FORMAT_JPEG;
    case ColorFormat::rgb888:
        break;
    }
    return ONI_PIXEL_FORMAT_RGB888;
}

// The modes of each sensor, the first being the one it starts in.
struct SensorModes {
    std::vector<OniVideoMode> depth;
    std::vector<OniVideoMode> color;
    std::vector<OniVideoMode> infrared;
};

// An integer property as PS1080 devices take it: 1, 2, 4 or 8 bytes.
std::optional<std::uint64_t> integerOf(const void* data, int dataSize)
{
    // This also bounds the copy below: no accepted size is larger than the eight bytes of `value`.
    if (data == nullptr || (dataSize != 1 && dataSize != 2 && dataSize != 4 && dataSize != 8)) {
        return std::nullopt;
    }
    // Zeroed first, because a short copy fills just the low bytes: a single byte 1 must come out
    // as 1. Nothing is sign-extended, so a four-byte -1 becomes 4294967295, which still counts as
    // on for the emitter.
    std::uint64_t value = 0;
    std::memcpy(&value, data, static_cast<std::size_t>(dataSize));  // little-endian
    return value;
}

// An opened device. It keeps its own copy of the settings and modes and makes the streams, handing
// each the same shared pictures, log, plug and state. That shared state is how an emitter switched
// here reaches frames written on a stream's thread.
class VirtualDevice : public oni::driver::DeviceBase {
public:
    VirtualDevice(const Settings& settings, SensorModes modes, std::shared_ptr<const SceneImages> source,
                  std::shared_ptr<EventLog> log, std::shared_ptr<Plug> plug)
        : settings_(settings),
          modes_(std::move(modes)),
          parts_{std::move(source), std::move(log), std::move(plug),
                 std::make_shared<DeviceState>(settings.infraredWithColor)},
          log_(parts_.log)
    {
        // The entries hold raw pointers into the vectors of modes_, which therefore must not
        // change once they are listed here.
        sensors_.push_back({ONI_SENSOR_DEPTH, static_cast<int>(modes_.depth.size()), modes_.depth.data()});
        // A sensor left out of this list is also refused by createStream, so the two conditions
        // have to stay alike.
        if (!settings_.colorAbsent) {
            sensors_.push_back({ONI_SENSOR_COLOR, static_cast<int>(modes_.color.size()), modes_.color.data()});
        }
        if (!settings_.infraredAbsent) {
            sensors_.push_back({ONI_SENSOR_IR, static_cast<int>(modes_.infrared.size()), modes_.infrared.data()});
        }
    }

    // The list stays the device's property; the pointer is good for as long as the device lives.
    OniStatus getSensorInfoList(OniSensorInfo** sensorInfos, int* numSensors) override
    {
        *sensorInfos = sensors_.data();
        *numSensors = static_cast<int>(sensors_.size());
        return ONI_STATUS_OK;
    }

    oni::driver::StreamBase* createStream(OniSensorType type) override
    {
        // An absent sensor leaves its flag false, so it is refused in the same way as a sensor
        // type the driver does not know.
        const bool depth = type == ONI_SENSOR_DEPTH;
        const bool color = type == ONI_SENSOR_COLOR && !settings_.colorAbsent;
        const bool infrared = type == ONI_SENSOR_IR && !settings_.infraredAbsent;
        const bool fails = (depth && settings_.failDepthCreate) || (color && settings_.failColorCreate);
        if ((!depth && !color && !infrared) || fails) {
            log_->write(std::string("device create-stream ") + sensorName(type) + " failed");
            return nullptr;
        }
        log_->write(std::string("device create-stream ") + sensorName(type));
        // The stream takes the modes and the parts by value. The copied parts still point to the
        // same log, plug, pictures and state, so streams of one device see each other's changes
        // there.
        const std::vector<OniVideoMode>& modes = depth ? modes_.depth : color ? modes_.color : modes_.infrared;
        return new VirtualStream(type, modes, settings_, parts_);
    }

    void destroyStream(oni::driver::StreamBase* stream) override
    {
        // The cast holds because createStream hands out nothing but VirtualStream objects.
        auto* ours = static_cast<VirtualStream*>(stream);
        // The name has to be read before the stream is deleted. A null stream is passed over here,
        // and deleting null does nothing.
        if (ours != nullptr) {
            log_->write(std::string("device destroy-stream ") + ours->name());
        }
        delete ours;
    }

    OniStatus setProperty(int propertyId, const void* data, int dataSize) override
    {
        // Written ahead of the checks, so that refused calls show in the log as well.
        log_->write("device set-property " + std::to_string(propertyId) + " " + describePropertyValue(data, dataSize));
        // Without emitter support the property falls through to the next test and is refused like
        // an unknown one.
        if (propertyId == XN_MODULE_PROPERTY_EMITTER_STATE && settings_.emitterSupported) {
            const auto on = integerOf(data, dataSize);
            if (!on) {
                return ONI_STATUS_BAD_PARAMETER;
            }
            // Any value but zero switches it on. The streams ask for this state while they write a
            // depth or infrared frame, so a change shows without a restart.
            parts_.state->setEmitter(*on != 0);
            return ONI_STATUS_OK;
        }
        if (propertyId != ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION) {
            return ONI_STATUS_NOT_SUPPORTED;
        }
        if (data == nullptr || dataSize != static_cast<int>(sizeof(OniImageRegistrationMode))) {
            return ONI_STATUS_BAD_PARAMETER;
        }
        OniImageRegistrationMode mode = ONI_IMAGE_REGISTRATION_OFF;
        std::memcpy(&mode, data, sizeof mode);
        // Asked before the failure setting: an unsupported mode is answered as such even when
        // registration is set to fail. With that setting the supported modes, off included, end in
        // the error below.
        if (!isImageRegistrationModeSupported(mode)) {
            return ONI_STATUS_NOT_SUPPORTED;
        }
        if (settings_.registration == Registration::fails) {
            return ONI_STATUS_ERROR;
        }
        // Reached once all checks have passed, so a refused call leaves the earlier mode to be
        // read back.
        registration_ = mode;
        return ONI_STATUS_OK;
    }

    OniStatus getProperty(int propertyId, void* data, int* dataSize) override
    {
        log_->write("device get-property " + std::to_string(propertyId));
        if (data == nullptr || dataSize == nullptr) {
            return ONI_STATUS_BAD_PARAMETER;
        }
        switch (propertyId) {
        case ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION:
            // A larger buffer is welcome; the size actually used is written back.
            if (*dataSize < static_cast<int>(sizeof registration_)) {
                return ONI_STATUS_BAD_PARAMETER;
            }
            std::memcpy(data, &registration_, sizeof registration_);
            *dataSize = sizeof registration_;
            return ONI_STATUS_OK;
        case ONI_DEVICE_PROPERTY_SERIAL_NUMBER: {
            const char serial[] = "virtualcam-0";
            // sizeof counts the closing zero, so the caller needs 13 bytes for these 12
            // characters.
            if (*dataSize < static_cast<int>(sizeof serial)) {
                return ONI_STATUS_BAD_PARAMETER;
            }
            std::memcpy(data, serial, sizeof serial);
            *dataSize = sizeof serial;
            return ONI_STATUS_OK;
        }
        case XN_MODULE_PROPERTY_EMITTER_STATE: {
            if (!settings_.emitterSupported) {
                return ONI_STATUS_NOT_SUPPORTED;
            }
            // Called for its check of the size alone; the number it reads from the caller's buffer
            // is dropped.
            if (!integerOf(data, *dataSize)) {
                return ONI_STATUS_BAD_PARAMETER;
            }
            // In the size asked for, as PS1080's driver answers.
            const std::uint64_t on = parts_.state->emitterOn() ? 1 : 0;
            // Copies the low bytes of the 64-bit value, which on a little-endian machine hold the
            // 0 or 1 whichever of the four sizes was asked for. *dataSize is already right and
            // stays as it is.
            std::memcpy(data, &on, static_cast<std::size_t>(*dataSize));
            return ONI_STATUS_OK;
        }
        default:
            return ONI_STATUS_NOT_SUPPORTED;
        }
    }

    OniBool isPropertySupported(int propertyId) override
    {
        // Has to agree with what getProperty answers, the emitter's condition included.
        return propertyId == ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION || propertyId == ONI_DEVICE_PROPERTY_SERIAL_NUMBER
               || (propertyId == XN_MODULE_PROPERTY_EMITTER_STATE && settings_.emitterSupported);
    }

    OniBool isImageRegistrationModeSupported(OniImageRegistrationMode mode) override
    {
        // Off is supported whatever the settings say, so a caller can ask for it even where
        // registration is unsupported.
        if (mode == ONI_IMAGE_REGISTRATION_OFF) {
            return TRUE;
        }
        return mode == ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR && settings_.registration != Registration::unsupported;
    }

private:
    const Settings settings_;
    // Declared before sensors_ and left alone after the constructor, since sensors_ points into
    // it.
    SensorModes modes_;
    std::vector<OniSensorInfo> sensors_;  // over the modes
    // Must stay ahead of log_, which is initialised from it: members are initialised in the order
    // of their declaration.
    const DeviceParts parts_;
    const std::shared_ptr<EventLog> log_;
    OniImageRegistrationMode registration_ = ONI_IMAGE_REGISTRATION_OFF;
};

// One device the driver offers: its settings, what it shows, its cable, and why it cannot be
// opened, if it cannot.
struct DeviceSlot {
    // As prepare() leaves them: the field of view may have been replaced by that of the recorded
    // sequence.
    Settings settings;
    std::shared_ptr<const SceneImages> source;
    SensorModes modes;
    // Its address goes to the library when the device is announced and again when the plug
    // changes, so a slot must not move in memory.
    OniDeviceInfo info{};
    // Empty for a device that can be opened. When it is set, source, modes and plug may be
    // missing, so it has to be tested before they are used.
    std::string error;
    std::shared_ptr<Plug> plug;  // none when the device cannot be opened
};

// The start mode, then the others asked for, each once.
std::vector<OniVideoMode> modesOf(OniPixelFormat format, FrameSize size, int fps, const std::vector<ModeSize>& others)
{
    // The result has at least this one mode, which VirtualStream relies on when it takes the
    // first. The pixel format is left out of the comparison below because all modes here share it.
    // Starting with 640 x 480 at 30, the others 320 x 240 at 30, 640 x 480 at 30 and 320 x 240 at
    // 30 add a single mode.
    std::vector<OniVideoMode> modes{{format, size.width, size.height, fps}};
    for (const ModeSize& other : others) {
        const OniVideoMode mode{format, other.size.width, other.size.height, other.fps};
        if (std::none_of(modes.begin(), modes.end(), [&](const OniVideoMode& known) {
                return known.resolutionX == mode.resolutionX && known.resolutionY == mode.resolutionY
                       && known.fps == mode.fps;
            })) {
            modes.push_back(mode);
        }
    }
    return modes;
}

// The pictures of the device's settings; nothing, with the reason in `error`, when there are none.
std::shared_ptr<const SceneImages> imagesOf(Settings& settings, std::string& error)
{
    // No sequence means the built-in scene, seen from the pose and with the field of view of the
    // settings.
    if (settings.sequence.empty()) {
        return std::make_shared<const SceneImages>(settings.hfov, settings.vfov, settings.pose);
    }
    try {
        auto sequence = SceneImages::loadSequence(settings.sequence, settings.depthScale, error);
        if (!sequence) {
            return nullptr;
        }
        // An exported sequence's intrinsics are the camera's it was recorded with.
        if (const auto fov = sequence->recordedFieldOfView(); fov && !settings.fovGiven) {
            // Written into the caller's settings, so that the streams report the field of view the
            // pictures were taken with. One given explicitly wins.
            settings.hfov = (*fov)[0];
            settings.vfov = (*fov)[1];
        }
        return std::make_shared<const SceneImages>(std::move(*sequence));
    } catch (const std::exception& failure) {
        // OpenCV throws on files it cannot cope with; nothing may be thrown into the library.
        error = "VIRTUALCAM_SEQUENCE=" + settings.sequence + ": " + failure.what();
        // prepare() looks at `error` and not at the pointer, so a null result has to come with a
        // reason.
        return nullptr;
    }
}

// Prepares a slot for each device when the library starts, then announces them. Opening looks the
// slot up by its URI and builds a VirtualDevice from it. The plug of a slot reports later
// unplugging and replugging through the callback made in prepare().
class VirtualDriver : public oni::driver::DriverBase {
public:
    explicit VirtualDriver(OniDriverServices* services) : DriverBase(services) {}

    OniStatus initialize(oni::driver::DeviceConnectedCallback connected,
                         oni::driver::DeviceDisconnectedCallback disconnected,
                         oni::driver::DeviceStateChangedCallback stateChanged, void* cookie) override
    {
        // Comes first because the base class keeps the callbacks, and deviceConnected() needs them
        // further down.
        const OniStatus status = DriverBase::initialize(connected, disconnected, stateChanged, cookie);
        if (status != ONI_STATUS_OK) {
            return status;
        }
        // Read here rather than at load time: each oniInitialize of a process comes here anew.
        const Settings common = readSettings(0).settings;
        // All devices share the log named by the settings of device 0. An error in those settings
        // is passed over here; prepare() reads them again and reports it.
        log_ = std::make_shared<EventLog>(common.logPath);
        // A log that cannot be written is worth a warning, but the camera works on without it.
        if (!common.logPath.empty() && !log_->isOpen()) {
            std::fprintf(stderr, "virtual camera: cannot append to VIRTUALCAM_LOG=%s\n", common.logPath.c_str());
        }
        log_->write("driver initialize");
        // How many there are is the one setting no device has of its own.
        const int devices = deviceCount();
        for (int index = 0; index < devices; ++index) {
            auto slot = std::make_unique<DeviceSlot>();
            // The slot is already at its final address here: its plug's callback keeps a pointer
            // to it, which survives the growth of slots_ because the vector holds pointers.
            if (prepare(*slot, index)) {
                slots_.push_back(std::move(slot));
            }
        }
        // A second pass, so that slots_ is complete and no longer growing when the library first
        // hears of a device and may ask for it.
        for (auto& slot : slots_) {
            announce(*slot);
        }
        return ONI_STATUS_OK;
    }

    oni::driver::DeviceBase* deviceOpen(const char* uri, const char* /*mode*/) override
    {
        DeviceSlot* slot = slotOf(uri);
        if (slot == nullptr) {
            return nullptr;
        }
        // Comes before the plug is touched, as a slot with an error has none.
        if (!slot->error.empty()) {
            // Passed as an argument and not as the format, since a path in the message may contain
            // percent signs.
            getServices().errorLoggerAppend("%s", slot->error.c_str());
            return nullptr;
        }
        if (!slot->plug->connected()) {
            getServices().errorLoggerAppend("virtual camera: the device is unplugged");
            return nullptr;
        }
        log_->write("device open");
        slot->plug->deviceOpened();
        // Settings and modes are copied into the device, while pictures, log and plug are shared
        // with the slot. A device opened again thus starts with registration off and a new state.
        return new VirtualDevice(slot->settings, slot->modes, slot->source, log_, slot->plug);
    }

    void deviceClose(oni::driver::DeviceBase* device) override
    {
        if (device != nullptr) {
            log_->write("device close");
        }
        delete static_cast<VirtualDevice*>(device);
    }

    OniStatus tryDevice(const char* uri) override
    {
        const DeviceSlot* slot = slotOf(uri);
        // A device without a plug has an error but counts as present, so that opening it can give
        // the reason. One that is unplugged does not.
        const bool here = slot != nullptr && (!slot->plug || slot->plug->connected());
        return here ? ONI_STATUS_OK : ONI_STATUS_ERROR;
    }

    void shutdown() override
    {
        log_->write("driver shutdown");
        // Their notices go to the library, which is going away.
        for (auto& slot : slots_) {
            if (slot->plug) {
                slot->plug->stop();
            }
        }
        // Comes after the plugs are stopped, since their callbacks hold plain pointers to these
        // slots and to the driver.
        slots_.clear();
    }

private:
    // Reads the device's settings and makes its pictures and modes; a device whose settings
    // make no sense is announced and refuses to open, giving the reason where oniDeviceOpen's
    // caller looks for it (the library forgets whatever a driver reports during a successful
    // oniInitialize). Anyone watching the terminal hears it now.
    // False for a device that is absent.
    bool prepare(DeviceSlot& slot, int index)
    {
        std::snprintf(slot.info.uri, sizeof slot.info.uri, "virtualcam://%d", index);
        std::snprintf(slot.info.vendor, sizeof slot.info.vendor, "%s", "depth-cloud-viewer");
        std::snprintf(slot.info.name, sizeof slot.info.name, "%s", "Virtual Camera");
        auto [settings, error] = readSettings(index);
        slot.settings = settings;
        slot.settings.index = index;
        // Absence counts only when the settings could be read; with an error the device is
        // announced so that the error can be told.
        if (error.empty() && settings.deviceAbsent) {
            return false;
        }
        if (error.empty()) {
            // Gets the slot's own settings and not the local copy, because it may change their
            // field of view.
            slot.source = imagesOf(slot.settings, error);
        }
        // Catches both kinds of failure, unreadable settings and unusable pictures. The slot is
        // then kept without modes and plug.
        if (!error.empty()) {
            std::fprintf(stderr, "virtual camera: %s\n", error.c_str());
            log_->write("driver error " + error);
            slot.error = "virtual camera: " + error;
            return true;
        }
        const Settings& s = slot.settings;
        const auto recorded = slot.source->recordedSize();
        // A size in the settings goes before the recorded one, and that before the default. A
        // sequence recorded at 320 x 240 with no sizes set gives all three sensors 320 x 240.
        const FrameSize depthSize = s.depthSize.value_or(recorded.value_or(FrameSize{defaultWidth, defaultHeight}));
        // The cast relies on the depth formats of the settings having the values of OpenNI2's own.
        slot.modes.depth = modesOf(static_cast<OniPixelFormat>(s.depthFormat), depthSize, s.fps, s.depthModes);
        slot.modes.color = modesOf(pixelFormatOf(s.colorFormat), s.colorSize.value_or(depthSize), s.fps, s.colorModes);
        slot.modes.infrared =
            modesOf(ONI_PIXEL_FORMAT_GRAY16, s.infraredSize.value_or(depthSize), s.fps, s.infraredModes);
        // A plain pointer is enough here: the slot stays put on the heap until shutdown() has
        // stopped the plug.
        DeviceSlot* where = &slot;
        slot.plug = std::make_shared<Plug>(s.disconnectAfter, s.reconnectAfterMs, [this, where](bool plugged) {
            log_->write(plugged ? "device connected" : "device disconnected");
            if (plugged) {
                deviceConnected(&where->info);
            } else {
                deviceDisconnected(&where->info);
            }
        });
        return true;
    }

    // VIRTUALCAM_DEVICES, or 1 when it is not a count (the first device then says why).
    static int deviceCount()
    {
        const char* text = std::getenv("VIRTUALCAM_DEVICES");
        if (text == nullptr) {
            return 1;
        }
        char* end = nullptr;
        const long count = std::strtol(text, &end, 10);
        // The whole text must be a number within the range: "3" gives 3, while "3x", "0" and an
        // empty text give 1.
        return *text != '\0' && *end == '\0' && count >= 1 && count <= maxDevices ? static_cast<int>(count) : 1;
    }

    void announce(DeviceSlot& slot) { deviceConnected(&slot.info); }

    DeviceSlot* slotOf(const char* uri) const
    {
        if (uri == nullptr) {
            return nullptr;
        }
        for (const auto& slot : slots_) {
            if (std::strcmp(uri, slot->info.uri) == 0) {
                return slot.get();
            }
        }
        return nullptr;
    }

    // Begins with a default log, so that there is one to write to even before initialize() has
    // run.
    std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
    std::vector<std::unique_ptr<DeviceSlot>> slots_;  // each where its plug's thread finds it
};

}  // namespace

}  // namespace virtualcam

// Defines the C functions the library looks up in the driver. It stands in this file because the
// class lies in an unnamed namespace and cannot be reached from another.
ONI_EXPORT_DRIVER(virtualcam::VirtualDriver)
