#pragma once

#include "DeviceList.h"
#include "FrameSource.h"
#include "RecordingFile.h"  // what refusalOf() judges
#include "StartReport.h"
#include "VideoMode.h"

#include <opencv2/core.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The program's only contact with the depth camera: the OpenNI2 library, a device (the first it
// finds, one by URI, or a .oni recording played as a device), its depth stream and, where the
// device registers depth to colour or is a recording, its colour stream. What speaks to the
// library is the camera's own, in the headers beside this one; nothing of OpenNI2 is seen here.
class DepthCamera final : public FrameSource {
public:
    using FrameImage = ::FrameImage;
    using Sensor = ::Sensor;

    // The longest a read waits for the stream's next frame: a camera that stalls or is unplugged
    // then gives failed reads instead of blocking the caller for ever.
    static constexpr int frameWaitTimeoutMs = 100;

    DepthCamera();
    // Without close() the library stays initialised; what the camera made goes in reverse order.
    ~DepthCamera() override;
    DepthCamera(const DepthCamera&) = delete;
    DepthCamera& operator=(const DepthCamera&) = delete;

    // Initialises the library, opens the device at `uri` (empty: the first device), creates and
    // configures its streams and starts them, in that order, stopping at the first fatal step.
    // What each step found comes back in the report, in order; nothing is printed.
    StartReport start(const std::string& uri = {}, StartOptions options = {});

    // The open device was unplugged, or failed, as the library's device callbacks told.
    bool deviceLost() const override;
    // True once after the device (when none was named: any device) was connected again.
    bool deviceCameBack() override;
    // The streams, the device and any recording go; the library stays, and so does the watch
    // for the device coming back.
    void releaseDevice() override;
    // After a loss: releases what is left and runs the start-up again for the same device (the
    // first one when none was named), with the same options. False when it cannot start yet.
    bool reopen() override;

    // A .oni recording played by OpenNI2's file driver rather than a live camera.
    bool isPlayback() const override;
    // Playback pace as a share of the recorded one; OpenNI2's -1 means a frame only when one is read.
    bool setPlaybackSpeed(float speed) override;
    float playbackSpeed() const override;
    // The next depth frame read is the recording's frame `position` (0: its first, kept within
    // it) and the colour frame the one recorded with it; it plays on from there. From the first
    // seek on, the frames are read from the file itself, and no recording of them can start.
    // False on a camera, while recording, or when the file cannot be read.
    // The library's own seek cannot be used: OpenNI2 2.2 (Device::invoke in Source/Core/
    // OniDevice.cpp) hands the file driver a pointer to a struct whose scope has ended, the
    // optimised build drops the stores to it, and the driver follows the garbage stream pointer.
    bool seek(int position) override;
    // The frames a recording's stream holds; nothing when unknown or not in use.
    std::optional<int> recordedFrames(Sensor sensor) const;

    // Records the depth stream losslessly, and the colour stream when colour is in use (compressed
    // when the start-up options say so), into `path`. Empty when recording; otherwise why the
    // file cannot be made.
    std::string startRecording(const std::string& path) override;
    // Finishes the file, and reads back what it holds.
    FinishedRecording stopRecording() override;
    bool recording() const override;
    std::optional<RecordingFault> recordingFault() override;

    // A failed read (no frame in time, or a frame that does not hold what it claims) yields
    // nothing and keeps the previously held frame and the image over it valid.
    // A paused recording hands out its next frame only when one is read, and only one at a time:
    // a step waits longer than a live frame would take, in one wait, so as not to ask twice.
    std::optional<FrameImage> readDepth(int waitMs = frameWaitTimeoutMs) override;
    // Red-green-blue, 8 bits per channel.
    std::optional<FrameImage> readColor(int waitMs = frameWaitTimeoutMs) override;
    bool infraredEnabled() const override;
    // 16 bits per pixel, as the sensor sends them.
    std::optional<FrameImage> readInfrared(int waitMs = frameWaitTimeoutMs) override;
    // Which stream in use holds the oldest frame not yet read, waiting up to `timeoutMs` for one;
    // nothing when none came. Frames of a recording played frame by frame then come in the file's order.
    std::optional<Sensor> waitForFrame(int timeoutMs);

    // The library's converter on the depth stream; zero without one. Clouds are made with the
    // pinhole model read off it, so this is not called per pixel.
    cv::Point3f convertDepthToWorld(float depthX, float depthY, float depthZ) const override;

    bool mirroring() const override;
    SettingChange setMirroring(bool on) override;
    SettingChange setRegistration(bool on) override;
    SettingChange nextDepthMode() override;
    bool offersOtherDepthModes() const override;
    bool offersRegistrationChange() const override;
    bool offersInfraredChange() const override;
    InfraredChange setInfrared(bool on) override;
    std::optional<bool> emitterOn() const override;
    SettingChange setEmitter(bool on) override;
    // As last read; they stay after the device goes.
    VideoMode depthMode() const override;
    FieldOfView depthFieldOfView() const override;

    void close();
    // A device was opened, whether or not the rest of the start-up went through.
    bool deviceOpen() const;

    bool colorEnabled() const override;
    // As the device reports it (a recording: the file player's name); empty before a device opened.
    const std::string& deviceName() const;
    // The open device's URI as the library gives it; empty before a device opened.
    std::string deviceUri() const;
    // As asked for at the start: a device URI, a recording's path, or empty for the first device.
    const std::string& requestedUri() const { return requestedUri_; }
    // What one step of a depth pixel measures: 0.1 for a 100 µm stream, 1 for a 1 mm one (and
    // for any other format, whose values are taken as millimetres).
    double depthMillimetresPerUnit() const override;

private:
    // The library, the device watch, the device, the recorder and the settings, in that order.
    struct Impl;
    // For measuring the library's own calls on the camera's streams next to the camera's.
    friend struct CameraInternals;
    // Several cameras' streams in one recorder (JointRecording.h).
    friend std::unique_ptr<class JointRecording> recordingTogether(const std::vector<DepthCamera*>& cameras,
                                                                   bool compressColor);
    class CameraDevice& device();

    // The start-up after the library's initialisation.
    bool openAndStart(StartReport& report);
    // Stops the recorder and the streams, then finishes the recording's file.
    void finishRecording();

    std::unique_ptr<Impl> impl_;
    std::string requestedUri_;  // empty: the first device
};
