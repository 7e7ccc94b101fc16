// The virtual camera: an OpenNI2 device driver with one device, a depth sensor and a colour
// sensor, whose frames come from the built-in scene or a recorded sequence.

#include "EventLog.h"
#include "OniDriver.h"
#include "SceneImages.h"
#include "Settings.h"
#include "VirtualStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace virtualcam {

namespace {

constexpr const char* deviceUri = "virtualcam://0";
constexpr int defaultWidth = 640;
constexpr int defaultHeight = 480;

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

class VirtualDevice : public oni::driver::DeviceBase {
public:
    VirtualDevice(const Settings& settings, std::vector<OniVideoMode> depthModes, std::vector<OniVideoMode> colorModes,
                  std::shared_ptr<const SceneImages> source, std::shared_ptr<EventLog> log, std::shared_ptr<Plug> plug)
        : settings_(settings),
          depthModes_(std::move(depthModes)),
          colorModes_(std::move(colorModes)),
          source_(std::move(source)),
          log_(std::move(log)),
          plug_(std::move(plug))
    {
        sensors_[0] = {ONI_SENSOR_DEPTH, static_cast<int>(depthModes_.size()), depthModes_.data()};
        sensors_[1] = {ONI_SENSOR_COLOR, static_cast<int>(colorModes_.size()), colorModes_.data()};
    }

    OniStatus getSensorInfoList(OniSensorInfo** sensorInfos, int* numSensors) override
    {
        *sensorInfos = sensors_;
        *numSensors = settings_.colorAbsent ? 1 : 2;
        return ONI_STATUS_OK;
    }

    oni::driver::StreamBase* createStream(OniSensorType type) override
    {
        const bool depth = type == ONI_SENSOR_DEPTH;
        const bool color = type == ONI_SENSOR_COLOR && !settings_.colorAbsent;
        const bool fails = (depth && settings_.failDepthCreate) || (color && settings_.failColorCreate);
        if ((!depth && !color) || fails) {
            log_->write(std::string("device create-stream ") + sensorName(type) + " failed");
            return nullptr;
        }
        log_->write(std::string("device create-stream ") + sensorName(type));
        return new VirtualStream(type, depth ? depthModes_ : colorModes_, settings_, source_, log_, plug_);
    }

    void destroyStream(oni::driver::StreamBase* stream) override
    {
        auto* ours = static_cast<VirtualStream*>(stream);
        if (ours != nullptr) {
            log_->write(std::string("device destroy-stream ") + ours->name());
        }
        delete ours;
    }

    OniStatus setProperty(int propertyId, const void* data, int dataSize) override
    {
        log_->write("device set-property " + std::to_string(propertyId) + " " + describePropertyValue(data, dataSize));
        if (propertyId != ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION) {
            return ONI_STATUS_NOT_SUPPORTED;
        }
        if (data == nullptr || dataSize != static_cast<int>(sizeof(OniImageRegistrationMode))) {
            return ONI_STATUS_BAD_PARAMETER;
        }
        OniImageRegistrationMode mode = ONI_IMAGE_REGISTRATION_OFF;
        std::memcpy(&mode, data, sizeof mode);
        if (!isImageRegistrationModeSupported(mode)) {
            return ONI_STATUS_NOT_SUPPORTED;
        }
        if (settings_.registration == Registration::fails) {
            return ONI_STATUS_ERROR;
        }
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
            if (*dataSize < static_cast<int>(sizeof registration_)) {
                return ONI_STATUS_BAD_PARAMETER;
            }
            std::memcpy(data, &registration_, sizeof registration_);
            *dataSize = sizeof registration_;
            return ONI_STATUS_OK;
        case ONI_DEVICE_PROPERTY_SERIAL_NUMBER: {
            const char serial[] = "virtualcam-0";
            if (*dataSize < static_cast<int>(sizeof serial)) {
                return ONI_STATUS_BAD_PARAMETER;
            }
            std::memcpy(data, serial, sizeof serial);
            *dataSize = sizeof serial;
            return ONI_STATUS_OK;
        }
        default:
            return ONI_STATUS_NOT_SUPPORTED;
        }
    }

    OniBool isPropertySupported(int propertyId) override
    {
        return propertyId == ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION || propertyId == ONI_DEVICE_PROPERTY_SERIAL_NUMBER;
    }

    OniBool isImageRegistrationModeSupported(OniImageRegistrationMode mode) override
    {
        if (mode == ONI_IMAGE_REGISTRATION_OFF) {
            return TRUE;
        }
        return mode == ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR && settings_.registration != Registration::unsupported;
    }

private:
    const Settings settings_;
    std::vector<OniVideoMode> depthModes_;  // the first is the one a stream starts in
    std::vector<OniVideoMode> colorModes_;
    OniSensorInfo sensors_[2];
    const std::shared_ptr<const SceneImages> source_;
    const std::shared_ptr<EventLog> log_;
    const std::shared_ptr<Plug> plug_;
    OniImageRegistrationMode registration_ = ONI_IMAGE_REGISTRATION_OFF;
};

class VirtualDriver : public oni::driver::DriverBase {
public:
    explicit VirtualDriver(OniDriverServices* services) : DriverBase(services) {}

    OniStatus initialize(oni::driver::DeviceConnectedCallback connected,
                         oni::driver::DeviceDisconnectedCallback disconnected,
                         oni::driver::DeviceStateChangedCallback stateChanged, void* cookie) override
    {
        const OniStatus status = DriverBase::initialize(connected, disconnected, stateChanged, cookie);
        if (status != ONI_STATUS_OK) {
            return status;
        }
        // Read here rather than at load time: each oniInitialize of a process comes here anew.
        auto [settings, error] = readSettings();
        settings_ = settings;
        log_ = std::make_shared<EventLog>(settings_.logPath);
        if (!settings_.logPath.empty() && !log_->isOpen()) {
            std::fprintf(stderr, "virtual camera: cannot append to VIRTUALCAM_LOG=%s\n", settings_.logPath.c_str());
        }
        log_->write("driver initialize");

        if (error.empty() && !settings_.sequence.empty()) {
            try {
                auto sequence = SceneImages::loadSequence(settings_.sequence, settings_.depthScale, error);
                if (sequence) {
                    // An exported sequence's intrinsics are the camera's it was recorded with.
                    if (const auto fov = sequence->recordedFieldOfView(); fov && !settings_.fovGiven) {
                        settings_.hfov = (*fov)[0];
                        settings_.vfov = (*fov)[1];
                    }
                    source_ = std::make_shared<const SceneImages>(std::move(*sequence));
                }
            } catch (const std::exception& failure) {
                // OpenCV throws on files it cannot cope with; nothing may be thrown into the library.
                error = "VIRTUALCAM_SEQUENCE=" + settings_.sequence + ": " + failure.what();
            }
        } else if (error.empty()) {
            source_ = std::make_shared<const SceneImages>(settings_.hfov, settings_.vfov);
        }
        if (!error.empty()) {
            // The library forgets whatever a driver reports during a successful oniInitialize,
            // so the device is announced and refuses to open, giving the reason where
            // oniDeviceOpen's caller looks for it. Anyone watching the terminal hears it now.
            std::fprintf(stderr, "virtual camera: %s\n", error.c_str());
            log_->write("driver error " + error);
            error_ = "virtual camera: " + error;
            announce();
            return ONI_STATUS_OK;
        }
        if (settings_.deviceAbsent) {
            return ONI_STATUS_OK;
        }

        const auto recorded = source_->recordedSize();
        const FrameSize depthSize =
            settings_.depthSize.value_or(recorded.value_or(FrameSize{defaultWidth, defaultHeight}));
        const FrameSize colorSize = settings_.colorSize.value_or(depthSize);
        depthModes_ = modesOf(static_cast<OniPixelFormat>(settings_.depthFormat), depthSize, settings_.depthModes);
        colorModes_ = modesOf(pixelFormatOf(settings_.colorFormat), colorSize, settings_.colorModes);
        plug_ = std::make_shared<Plug>(settings_.disconnectAfter, settings_.reconnectAfterMs, [this](bool plugged) {
            log_->write(plugged ? "device connected" : "device disconnected");
            if (plugged) {
                deviceConnected(&info_);
            } else {
                deviceDisconnected(&info_);
            }
        });
        announce();
        return ONI_STATUS_OK;
    }

    oni::driver::DeviceBase* deviceOpen(const char* uri, const char* /*mode*/) override
    {
        if (!announced_ || uri == nullptr || std::strcmp(uri, deviceUri) != 0) {
            return nullptr;
        }
        if (!error_.empty()) {
            getServices().errorLoggerAppend("%s", error_.c_str());
            return nullptr;
        }
        if (!plug_->connected()) {
            getServices().errorLoggerAppend("virtual camera: the device is unplugged");
            return nullptr;
        }
        log_->write("device open");
        plug_->deviceOpened();
        return new VirtualDevice(settings_, depthModes_, colorModes_, source_, log_, plug_);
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
        const bool here = announced_ && (!plug_ || plug_->connected());
        return here && uri != nullptr && std::strcmp(uri, deviceUri) == 0 ? ONI_STATUS_OK : ONI_STATUS_ERROR;
    }

    void shutdown() override
    {
        log_->write("driver shutdown");
        // Its notices go to the library, which is going away.
        if (plug_) {
            plug_->stop();
        }
        announced_ = false;
    }

private:
    void announce()
    {
        info_ = {};
        std::snprintf(info_.uri, sizeof info_.uri, "%s", deviceUri);
        std::snprintf(info_.vendor, sizeof info_.vendor, "%s", "depth-cloud-viewer");
        std::snprintf(info_.name, sizeof info_.name, "%s", "Virtual Camera");
        announced_ = true;
        deviceConnected(&info_);
    }

    // The start mode, then the others asked for, each once.
    std::vector<OniVideoMode> modesOf(OniPixelFormat format, FrameSize size, const std::vector<ModeSize>& others) const
    {
        std::vector<OniVideoMode> modes{{format, size.width, size.height, settings_.fps}};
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

    Settings settings_;
    std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
    std::shared_ptr<const SceneImages> source_;
    std::vector<OniVideoMode> depthModes_;
    std::vector<OniVideoMode> colorModes_;
    OniDeviceInfo info_{};
    std::string error_;           // why the device cannot be opened
    std::shared_ptr<Plug> plug_;  // none when the device cannot be opened
    bool announced_ = false;
};

}  // namespace

}  // namespace virtualcam

ONI_EXPORT_DRIVER(virtualcam::VirtualDriver)
