#pragma once

#include "DeviceList.h"
#include "FrameSource.h"
#include "StartReport.h"
#include "OniHandles.h"
#include "RecordingFile.h"
#include "TemporaryFile.h"

#include <OniCAPI.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The program's only contact with the depth camera: the OpenNI2 library, a device (the first it
// finds, one by URI, or a .oni recording played as a device), its depth stream and, where the
// device registers depth to colour or is a recording, its colour stream.
class DepthCamera final : public FrameSource {
public:
    using FrameImage = ::FrameImage;

    enum class Sensor { depth, color };

    // The longest a read waits for the stream's next frame: a camera that stalls or is unplugged
    // then gives failed reads instead of blocking the caller for ever.
    static constexpr int frameWaitTimeoutMs = 100;

    DepthCamera();
    ~DepthCamera() override;
    DepthCamera(const DepthCamera&) = delete;
    DepthCamera& operator=(const DepthCamera&) = delete;

    // Initialises the library, opens the device at `uri` (empty: the first device), creates and
    // configures its streams and starts them, in that order, stopping at the first fatal step.
    // What each step found comes back in the report, in order; nothing is printed.
    StartReport start(const std::string& uri = {}, StartOptions options = {});

    // The open device was unplugged, or failed, as the library's device callbacks told. They
    // come on the library's threads and only set flags, which these read.
    bool deviceLost() const override { return watch_ && watch_->lost; }
    // True once after the device (when none was named: any device) was connected again.
    bool deviceCameBack() override { return watch_ && watch_->cameBack.exchange(false); }
    // The streams, the device and any recording go; the library stays, and so does the watch
    // for the device coming back.
    void releaseDevice() override;
    // After a loss: releases what is left and runs the start-up again for the same device (the
    // first one when none was named), with the same options. False when it cannot start yet.
    bool reopen() override;

    // A .oni recording played by OpenNI2's file driver rather than a live camera.
    bool isPlayback() const override { return playback_; }
    // Playback pace as a share of the recorded one; OpenNI2's -1 means a frame only when one is read.
    bool setPlaybackSpeed(float speed) override;
    float playbackSpeed() const override;
    // The frames a recording's stream holds; nothing when unknown or not in use.
    std::optional<int> recordedFrames(Sensor sensor) const;

    // Records the depth stream losslessly, and the colour stream when colour is in use (compressed
    // when the start-up options say so), into `path`. Empty when recording; otherwise why the
    // file cannot be made.
    std::string startRecording(const std::string& path) override;
    // Finishes the file, and reads back what it holds.
    FinishedRecording stopRecording() override;
    bool recording() const override { return static_cast<bool>(recorder_); }
    std::optional<RecordingFault> recordingFault() override;

    // A failed read (no frame in time, or a frame that does not hold what it claims) yields
    // nothing and keeps the previously held frame and the image over it valid.
    // A paused recording hands out its next frame only when one is read, and only one at a time:
    // a step waits longer than a live frame would take, in one wait, so as not to ask twice.
    std::optional<FrameImage> readDepth(int waitMs = frameWaitTimeoutMs) override;
    // Red-green-blue, 8 bits per channel.
    std::optional<FrameImage> readColor(int waitMs = frameWaitTimeoutMs) override;
    // Which stream in use holds the oldest frame not yet read, waiting up to `timeoutMs` for one;
    // nothing when none came. Frames of a recording played frame by frame then come in the file's order.
    std::optional<Sensor> waitForFrame(int timeoutMs);

    // Defined here so that the per-pixel loop of a cloud inlines it: it runs once per depth pixel.
    cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const override
    {
        float worldX = 0.0f;
        float worldY = 0.0f;
        float worldZ = 0.0f;
        if (depthStream_) {
            oniCoordinateConverterDepthToWorld(depthStream_.get(), depthX, depthY, depthZ, &worldX, &worldY, &worldZ);
        }
        return {worldX, worldY, worldZ};
    }

    bool mirroring() const override { return mirroring_; }
    SettingChange setMirroring(bool on) override;
    SettingChange setRegistration(bool on) override;
    SettingChange nextDepthMode() override;
    bool offersOtherDepthModes() const override;
    bool offersRegistrationChange() const override { return !playback_ && colorStream_; }
    VideoMode depthMode() const override;
    FieldOfView depthFieldOfView() const override { return depthFov_; }

    void close();
    // A device was opened, whether or not the rest of the start-up went through.
    bool deviceOpen() const { return static_cast<bool>(device_); }

    bool colorEnabled() const override { return colorEnabled_; }
    // As the device reports it (a recording: the file player's name); empty before a device opened.
    const std::string& deviceName() const { return deviceName_; }
    // The open device's URI as the library gives it; empty before a device opened.
    std::string deviceUri() const { return watch_ ? watch_->uri : std::string(); }
    // As asked for at the start: a device URI, a recording's path, or empty for the first device.
    const std::string& requestedUri() const { return requestedUri_; }
    // What one step of a depth pixel measures: 0.1 for a 100 µm stream, 1 for a 1 mm one (and
    // for any other format, whose values are taken as millimetres).
    double depthMillimetresPerUnit() const override;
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

    // The start-up after the library's initialisation; each step notes what it found in `report`.
    bool openAndStart(StartReport& report);
    bool openDevice(StartReport& report);
    // The file OpenNI2 is to open for a path that names a recording: itself, or a mended copy of
    // it; nothing when it cannot be played.
    struct PlayableFile {
        std::string path;
        TemporaryFile copy;  // when it is a mended copy
    };
    std::optional<PlayableFile> playableFile(StartReport& report) const;
    // Settings a recording cannot take; false when one was asked for.
    bool settingsFitTheDevice(StartReport& report);
    bool createDepthStream(StartReport& report);
    bool createColorStream(StartReport& report);
    // Registration where the options ask for it and the device can; true when colour is in use.
    bool registerColor(StartReport& report);
    // The mode the options ask for, of those the sensor offers; false when it cannot be had.
    bool chooseMode(OniStreamHandle stream, OniSensorType sensor, const ModeRequest& request, StartReport& report);
    void applyMirroring(OniStreamHandle stream);
    // The settings asked for that the device lacks, noted; the colour camera's applied.
    void noteCameraSettings(StartReport& report);
    void applyColorSettings(StartReport& report);
    // The depth stream's field of view; noted in `report`, when given, where it cannot be read.
    void readFieldOfView(StartReport* report);
    bool startStreams(StartReport& report);
    // A recording played through once, a frame only when one is read, so that a slow reader
    // misses none. Before the streams start; false when the player refuses.
    bool playEachFrameOnce();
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
    std::optional<RecordingWatch> recordingWatch_;
    std::string requestedUri_;  // empty: the first device
    std::string deviceName_;
    StartOptions options_;

    // Pixels of the last colour frame that had to be converted to red-green-blue.
    cv::Mat convertedColor_;
    bool initialized_ = false;
    bool colorEnabled_ = false;
    bool playback_ = false;
    bool streaming_ = false;
    bool mirroring_ = false;
    bool mirroringFailed_ = false;  // a stream of the device refused to be set
    OniVideoMode depthVideoMode_{};
    FieldOfView depthFov_{};
};

// The video modes a device offers for a sensor, in the order it lists them.
std::vector<OniVideoMode> offeredModes(OniDeviceHandle device, OniSensorType sensor);

// Why a checked file cannot be played as a recording: it is none (a folder included), cannot be
// read, or ends early without one whole frame. Nothing when it plays, as it is or mended.
std::optional<StartNote> refusalOf(const RecordingCheck& check);
