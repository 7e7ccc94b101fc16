/*
 * Opens an OpenNI2 device and runs its depth, colour and infrared streams, turning their frames
 * into images. Opening makes only the device, so a stream can still be empty when the methods here
 * run. The in-use flags decide which of the colour and infrared streams are started, waited on and
 * read, while depth is always part of it. waitForFrame() tells which sensor has a frame, and the
 * matching read fetches and decodes it. Closing undoes all this from the frames down to the
 * device.
 */
#include "CameraDevice.h"

#include "FilePlayerWorkaround.h"
#include "LibraryFileName.h"
#include "OniProperties.h"

bool CameraDevice::open(const std::string& file, std::string& error)
{
    LibraryFileName name = LibraryFileName::of(file, error);
    if (!error.empty()) {
        return false;
    }
    OniDeviceHandle device = nullptr;
    // A null name lets OpenNI2 choose the device itself.
    if (oniDeviceOpen(file.empty() ? nullptr : name.name().c_str(), &device) != ONI_STATUS_OK) {
        error = name.inUsersWords(oniGetExtendedError());
        return false;
    }
    // Members change only from here on, so a failed open leaves them as they were.
    fileName_ = std::move(name);
    device_ = OniDevice(device);
    OniDeviceInfo info{};
    // A device that gives no description still counts as opened.
    const bool described = oniDeviceGetInfo(device, &info) == ONI_STATUS_OK;
    name_ = described ? info.name : "";
    uri_ = described ? info.uri : "";
    player_ = FilePlayer::of(device);
    return true;
}

bool CameraDevice::readDepthMode()
{
    // Cleared first, since the mode outlives close() and a failed read would otherwise leave the
    // previous device's.
    depthMode_ = OniVideoMode{};
    return depth_ && videoModeOf(depth_.handle(), depthMode_);
}

bool CameraDevice::readFieldOfView()
{
    // Without a field of view the frustum marker collapses to a line; the camera goes on.
    const auto horizontal = readFloatProperty(depth_.handle(), ONI_STREAM_PROPERTY_HORIZONTAL_FOV);
    const auto vertical = readFloatProperty(depth_.handle(), ONI_STREAM_PROPERTY_VERTICAL_FOV);
    depthFov_.horizontal = horizontal.value_or(0.0f);
    depthFov_.vertical = vertical.value_or(0.0f);
    return horizontal && vertical;
}

VideoMode CameraDevice::depthMode() const
{
    return toVideoMode(depthMode_);
}

double CameraDevice::depthMillimetresPerUnit() const
{
    // A raw value of 12345 is 1234.5 mm in a 100 µm stream and 12345 mm otherwise.
    return depthMode_.pixelFormat == ONI_PIXEL_FORMAT_DEPTH_100_UM ? 0.1 : 1.0;
}

std::optional<Sensor> CameraDevice::startStreams()
{
    // A failure ends the sequence but leaves the streams before it running: when colour fails,
    // depth has already started.
    if (!depth_.start()) {
        return Sensor::depth;
    }
    if (colorInUse_ && !color_.start()) {
        return Sensor::color;
    }
    if (infraredInUse_ && !infrared_.start()) {
        return Sensor::infrared;
    }
    return std::nullopt;
}

void CameraDevice::startUnusedStreams()
{
    // See FilePlayerWorkaround.h: their frames are never read.
    for (SensorStream* stream : {&color_, &infrared_}) {
        // Run after startStreams(), this finds the streams in use already running and passes them
        // over. A failed start is ignored.
        if (*stream && !stream->running()) {
            stream->start();
        }
    }
}

void CameraDevice::stopStreams()
{
    depth_.stop();
    // Goes by what runs, not by the in-use flags, so streams from startUnusedStreams() stop too.
    if (color_.running()) {
        color_.stop();
    }
    if (infrared_.running()) {
        infrared_.stop();
    }
}

namespace {

// The stream's next frame as `imageOf` sees it, kept by the stream when it holds an image.
template <typename ImageOf>
std::optional<FrameImage> readKept(SensorStream& stream, int waitMs, ImageOf imageOf)
{
    OniFrameRef frame = stream.nextFrame(waitMs);
    if (!frame) {
        return std::nullopt;
    }
    auto image = imageOf(*frame.get());
    // A frame that gives no image is dropped here, and the one kept before it stays.
    if (image) {
        stream.keep(std::move(frame));
    }
    return image;
}

}  // namespace

std::optional<FrameImage> CameraDevice::readDepth(int waitMs)
{
    return readKept(depth_, waitMs, depthImageOf);
}

std::optional<FrameImage> CameraDevice::readColor(int waitMs)
{
    // The flag is asked, not running(), because a stream can run without being in use.
    if (!colorInUse_) {
        return std::nullopt;
    }
    return readKept(color_, waitMs, [this](const OniFrame& frame) { return colorDecoder_.imageOf(frame); });
}

std::optional<FrameImage> CameraDevice::readInfrared(int waitMs)
{
    if (!infraredInUse_) {
        return std::nullopt;
    }
    return readKept(infrared_, waitMs, infraredImageOf);
}

std::optional<Sensor> CameraDevice::waitForFrame(int timeoutMs)
{
    if (!depth_) {
        return std::nullopt;
    }
    // Waiting on all at once: a player going frame by frame hands on the next frame of the file,
    // whichever stream it belongs to, each time a wait finds none.
    OniStreamHandle streams[3] = {depth_.handle()};
    // Runs parallel to the handles. With infrared in use but not colour, count is 2 and index 1
    // means infrared.
    Sensor sensors[3] = {Sensor::depth};
    int count = 1;
    if (colorInUse_) {
        streams[count] = color_.handle();
        sensors[count++] = Sensor::color;
    }
    if (infraredInUse_) {
        streams[count] = infrared_.handle();
        sensors[count++] = Sensor::infrared;
    }
    int readyIndex = -1;
    // A timeout, a failure and an index outside the filled entries all come back as no sensor.
    if (oniWaitForAnyStream(streams, count, &readyIndex, timeoutMs) != ONI_STATUS_OK || readyIndex < 0
        || readyIndex >= count) {
        return std::nullopt;
    }
    return sensors[readyIndex];
}

cv::Point3f CameraDevice::convertDepthToWorld(float depthX, float depthY, float depthZ) const
{
    float worldX = 0.0f;
    float worldY = 0.0f;
    float worldZ = 0.0f;
    if (depth_) {
        oniCoordinateConverterDepthToWorld(depth_.handle(), depthX, depthY, depthZ, &worldX, &worldY, &worldZ);
    }
    return {worldX, worldY, worldZ};
}

void CameraDevice::close()
{
    // Frames go back while their streams exist, and nothing is left for after the shutdown.
    infrared_.releaseFrame();
    color_.releaseFrame();
    depth_.releaseFrame();
    // Must precede the destroy calls below, as it works on live stream handles; null stands for a
    // stream that is not running.
    if (player_) {
        letThePlayerSeeItsStreamsStop(depth_.handle(), color_.running() ? color_.handle() : nullptr,
                                      infrared_.running() ? infrared_.handle() : nullptr);
    }
    if (depth_) {
        depth_.stop();
        depth_.destroy();
    }
    if (color_) {
        if (color_.running()) {
            color_.stop();
        }
        color_.destroy();
    }
    if (infrared_) {
        if (infrared_.running()) {
            infrared_.stop();
        }
        infrared_.destroy();
    }
    // The next device opened starts with neither stream in use.
    colorInUse_ = false;
    infraredInUse_ = false;
    mirroring_ = false;
    player_.reset();
    uri_.clear();
    device_.reset();
    fileName_ = {};
}
