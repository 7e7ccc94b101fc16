#pragma once

#include "FrameSource.h"
#include "LibraryFileName.h"
#include "OniHandles.h"
#include "PixelDecoding.h"
#include "Playback.h"
#include "SensorStream.h"
#include "VideoMode.h"

#include <optional>
#include <string>

// A device (a camera, or a recording played as one) with its depth stream and, where it has them,
// its colour stream, which is in use where depth is registered to it, and its infrared stream,
// in use when asked for. A read keeps the frame it
// returns until the next good one. The device's name, and the depth stream's mode and field of
// view, stay as last read after the device closes: what was shown of it is drawn and measured by them.
class CameraDevice {
public:
    // Opens `file` (empty: the first device); false, with the library's error text, when it cannot.
    bool open(const std::string& file, std::string& error);
    bool isOpen() const { return static_cast<bool>(device_); }
    OniDeviceHandle handle() const { return device_.get(); }
    // As the device reports them; empty when it does not.
    const std::string& name() const { return name_; }
    const std::string& uri() const { return uri_; }
    // The file driver's controls when the device plays a recording; nothing for a camera.
    const std::optional<FilePlayer>& player() const { return player_; }

    SensorStream& depth() { return depth_; }
    const SensorStream& depth() const { return depth_; }
    SensorStream& color() { return color_; }
    const SensorStream& color() const { return color_; }
    SensorStream& infrared() { return infrared_; }
    const SensorStream& infrared() const { return infrared_; }
    // In use, the colour stream is started, read and recorded with depth; otherwise it idles.
    bool colorInUse() const { return colorInUse_; }
    void useColor(bool on) { colorInUse_ = on; }
    // Likewise the infrared stream.
    bool infraredInUse() const { return infraredInUse_; }
    void useInfrared(bool on) { infraredInUse_ = on; }
    // Whether the streams mirror, as noted by what set them.
    bool mirroring() const { return mirroring_; }
    void noteMirroring(bool on) { mirroring_ = on; }

    // The depth stream's mode read again; false, with an empty mode, when it cannot be read.
    bool readDepthMode();
    // False when an angle cannot be read; it is then 0.
    bool readFieldOfView();
    const OniVideoMode& depthVideoMode() const { return depthMode_; }
    VideoMode depthMode() const;
    FieldOfView depthFieldOfView() const { return depthFov_; }
    // 0.1 for a 100 µm stream, 1 for any other (whose values are taken as millimetres).
    double depthMillimetresPerUnit() const;

    // The depth stream, then the colour and infrared streams in use; the first that would not start.
    std::optional<Sensor> startStreams();
    // The streams created but not in use, started too (a recording played frame by frame needs it).
    void startUnusedStreams();
    void stopStreams();

    std::optional<FrameImage> readDepth(int waitMs);
    std::optional<FrameImage> readColor(int waitMs);
    std::optional<FrameImage> readInfrared(int waitMs);
    std::optional<Sensor> waitForFrame(int timeoutMs);
    cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const;

    // The frames go back, the streams stop and go, depth first, and the device closes. Dropped
    // without this, the colour stream goes first, then the depth stream, then the device.
    void close();

private:
    // In order of acquisition, so that their destructors release them in reverse.
    LibraryFileName fileName_;  // the library's name of a recording, held until the device closes
    OniDevice device_;
    SensorStream depth_;
    SensorStream color_;
    SensorStream infrared_;
    std::optional<FilePlayer> player_;
    std::string name_;
    std::string uri_;
    bool colorInUse_ = false;
    bool infraredInUse_ = false;
    bool mirroring_ = false;
    OniVideoMode depthMode_{};
    FieldOfView depthFov_{};
    ColorDecoder colorDecoder_;
};
