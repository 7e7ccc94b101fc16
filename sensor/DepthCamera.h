#pragma once

#include "OniHandles.h"

#include <OniCAPI.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The program's only contact with the depth camera: the OpenNI2 library, a device (the first it
// finds, one by URI, or a .oni recording played as a device), its depth stream and, where the
// device registers depth to colour or is a recording, its colour stream.
class DepthCamera {
public:
    struct FieldOfView {
        double horizontal = 0.0;
        double vertical = 0.0;
    };

    // An image over the pixels of the frame that the camera now holds; valid while it is held.
    struct FrameImage {
        cv::Mat image;
        std::uint64_t timestamp = 0;  // microseconds, on the device's clock
    };

    enum class Sensor { depth, color };

    // The longest a read waits for the stream's next frame: a camera that stalls or is unplugged
    // then gives failed reads instead of blocking the caller for ever.
    static constexpr int frameWaitTimeoutMs = 100;

    DepthCamera();
    ~DepthCamera();
    DepthCamera(const DepthCamera&) = delete;
    DepthCamera& operator=(const DepthCamera&) = delete;

    // The whole start-up for the device at `uri` (empty: the first device): the steps below in
    // their order, with their messages. False when a fatal step failed.
    bool startUp(const std::string& uri = {});

    // Start-up, in this order. Each returns false after printing its message; all but
    // createColorStream() are fatal then.
    bool initialize();
    bool openDevice(const char* uri = nullptr);
    bool createDepthStream();
    void createColorStream();
    bool start();

    // The open device was unplugged, or failed, as the library's device callbacks told. They
    // come on the library's threads and only set flags, which these read.
    bool deviceLost() const { return watch_ && watch_->lost; }
    // True once after the device (when none was named: any device) was connected again.
    bool deviceCameBack() { return watch_ && watch_->cameBack.exchange(false); }
    // The streams, the device and any recording go; the library stays, and so does the watch
    // for the device coming back.
    void releaseDevice();
    // After a loss: releases what is left and runs the start-up again for the same device (the
    // first one when none was named) without its messages. False when it cannot start yet.
    bool reopen();

    // A .oni recording played by OpenNI2's file driver rather than a live camera.
    bool isPlayback() const { return playback_; }
    // Playback pace as a share of the recorded one; OpenNI2's -1 means a frame only when one is read.
    bool setPlaybackSpeed(float speed);
    float playbackSpeed() const;
    // A recording played through once, a frame only when one is read, so that a slow reader
    // misses none. Before start(); false when not a recording or the player refuses.
    bool playEachFrameOnce();
    // The frames a recording's stream holds; -1 when unknown or not in use.
    int recordedFrames(Sensor sensor) const;

    // Records the depth stream, and the colour stream when colour is in use, losslessly into
    // `path`. False with `error` set when the file cannot be made.
    bool startRecording(const std::string& path, std::string& error);
    // Finishes the file; gives the number of depth frames in it, or -1 when it cannot be read back.
    int stopRecording();
    bool recording() const { return static_cast<bool>(recorder_); }

    // A failed read (no frame in time, or a frame that does not hold what it claims) yields
    // nothing and keeps the previously held frame and the image over it valid.
    // A paused recording hands out its next frame only when one is read, and only one at a time:
    // a step waits longer than a live frame would take, in one wait, so as not to ask twice.
    std::optional<FrameImage> readDepth(int waitMs = frameWaitTimeoutMs);
    std::optional<FrameImage> readColor(int waitMs = frameWaitTimeoutMs);  // red-green-blue, 8 bits per channel
    // Which stream in use holds the oldest frame not yet read, waiting up to `timeoutMs` for one;
    // nothing when none came. Frames of a recording played frame by frame then come in the file's order.
    std::optional<Sensor> waitForFrame(int timeoutMs);

    // Defined here so that the per-pixel loop of a cloud inlines it: it runs once per depth pixel.
    cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const
    {
        float worldX = 0.0f;
        float worldY = 0.0f;
        float worldZ = 0.0f;
        if (depthStream_) {
            oniCoordinateConverterDepthToWorld(depthStream_.get(), depthX, depthY, depthZ, &worldX, &worldY, &worldZ);
        }
        return {worldX, worldY, worldZ};
    }

    void close();

    bool colorEnabled() const { return colorEnabled_; }
    const OniVideoMode& depthVideoMode() const { return depthVideoMode_; }
    // What one step of a depth pixel measures: 0.1 for a 100 µm stream, 1 for a 1 mm one (and
    // for any other format, whose values are taken as millimetres).
    double depthMillimetresPerUnit() const;
    FieldOfView depthFov() const { return depthFov_; }
    // For measuring the library's converter on its own, next to ours.
    OniStreamHandle depthStreamHandle() const { return depthStream_.get(); }
    OniStreamHandle colorStreamHandle() const { return colorStream_.get(); }

private:
    // What the device callbacks set. Fixed apart from the flags while it is registered.
    struct DeviceWatch {
        std::string uri;
        bool anyDevice = false;
        std::atomic<bool> lost{false};
        std::atomic<bool> cameBack{false};
    };

    // Opens the requested device and starts its streams: the start-up after initialize().
    bool openAndStart();
    std::ostream& messages();  // the console, or nowhere while quiet
    void watchDevice(OniDeviceHandle device);
    std::optional<FrameImage> colorImageOf(const OniFrame& frame);
    // Stops the recorder and the streams, then finishes the recording's file.
    void finishRecording();

    // Declared in order of acquisition, so that their destructors release them in reverse.
    std::unique_ptr<DeviceWatch> watch_;
    OniDeviceCallbackRegistration callbacks_;
    OniDevice device_;
    OniStream depthStream_;
    OniStream colorStream_;
    OniFrameRef depthFrame_;
    OniFrameRef colorFrame_;
    OniRecorder recorder_;
    std::string recordingPath_;
    std::string requestedUri_;  // empty: the first device
    bool quiet_ = false;
    std::ostream silenced_{nullptr};

    // Pixels of the last colour frame that had to be converted to red-green-blue.
    cv::Mat convertedColor_;
    bool initialized_ = false;
    bool colorEnabled_ = false;
    bool playback_ = false;
    bool streaming_ = false;
    OniVideoMode depthVideoMode_{};
    FieldOfView depthFov_{};
};

// A device as OpenNI2 lists it.
struct DeviceEntry {
    std::string uri;
    std::string name;
    std::string vendor;
    int usbVendorId = 0;
    int usbProductId = 0;
};

// Every device OpenNI2 reaches; nothing (after the initialisation message) when the library
// cannot start.
std::optional<std::vector<DeviceEntry>> reachableDevices();
