#pragma once

#include "FrameSource.h"
#include "InfraredImage.h"
#include "PointCloud.h"
#include "SessionClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

// A frame read from the source and made into the cloud the window shows. Everything in it has
// pixels of its own, so it outlives the source's next read.
struct ReadyFrame {
    cv::Mat depth;
    cv::Mat color;                // blue-green-red, the newest colour (or infrared) frame's; empty without either
    cv::Mat infrared;             // the newest infrared frame's 16-bit values, when infrared is on; `color` is its grey
    InfraredSpan infraredSpan;    // what that grey stretches over
    CloudFrame cloud;             // as the view settings have it
    std::uint64_t timestamp = 0;  // of the depth frame, in microseconds on the device's clock
    int frameIndex = -1;          // the device's count of the depth frame; -1: not told
    int place = -1;               // among a recording's depth frames, where the source tells it
    std::chrono::steady_clock::time_point arrivedAt;
};

// Reads the source's frames and makes their clouds: in the caller's turn, or on a worker thread
// while the window draws the previous one. The worker hands the newest frame over through a
// one-slot mailbox; a frame not taken before the next is ready is passed over and counted.
// The worker is the only one to touch the source while it runs: read() stops it first, and
// anything else that touches the source (recording, playback pace, closing the device) stops it
// before, or forget()s.
// The worker is one thread for the feed's life, waiting while stopped, because OpenNI2 2.2's
// library (Debian's libOpenNI2 2.2.0.33) looks, on a thread's first wait for frames, at every
// thread that ever waited, with pthread_kill(id, 0): an id of a thread that has ended and been
// joined is then undefined, and crashed the viewer once the ended threads' memory was reused.
// end() joins it, before the device is closed.
class FrameFeed {
public:
    using Clock = SessionClock;

    // `now` stamps each frame's arrival, on the worker's thread too.
    explicit FrameFeed(FrameSource& source, Now now = Clock::now);
    ~FrameFeed();
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

    // What a read makes a cloud of: a new depth frame or a new colour frame with the newest of the
    // other, or only a new depth frame (a step through a paused recording reads no colour without it).
    enum class Needs { anyNewFrame, newDepth };

    // On the caller's thread, the worker stopped first (it stays stopped): the next depth frame and the next frame of
    // the second image (infrared when it is on, else colour, where there is any), each waited for up to `waitMs`.
    // Nothing when what it needs did not come, or no cloud can be made yet (no depth so far, or
    // a second image in use and none so far).
    std::optional<ReadyFrame> read(int waitMs, Needs needs = Needs::anyNewFrame);

    void start();  // a no-op while it runs
    // The worker waits, touching the source no more, once this returns; a no-op when stopped.
    void stop();
    bool running() const;
    // Stops and joins the worker for good; a later start() makes a new one.
    void end();
    // The newest frame the worker made that was not taken yet, waiting up to `waitMs` for one.
    std::optional<ReadyFrame> take(int waitMs);

    // What the clouds made from now on show; from any thread.
    void setSettings(const ViewSettings& settings);

    // While nothing is to be shown (a paused camera), frames are read and dropped without a cloud:
    // reads give nothing, but the depth frames still count as read.
    void dropFrames(bool drop) { dropping_ = drop; }

    // A recording moved elsewhere: the frames before are not smoothed into those after.
    void forgetPast() { temporal_ = {}; }

    // Stops, and lets go of the images over the source's frames, which go with its device.
    void forget();

    // Depth frames read so far, by either way.
    long depthFramesRead() const { return depthFramesRead_.load(); }
    // Frames the worker made that were replaced by a newer one before they were taken.
    long passedOver() const;

private:
    void work();
    // One read, on whichever thread is the one reading.
    std::optional<ReadyFrame> readOnce(int waitMs, Needs needs);
    void holdDepth(const FrameImage& depth);
    // While frames are dropped: the second image read and none made.
    void skipSecondImage(int waitMs, bool infrared, bool color);
    // Whether a new frame of the second image came.
    bool takeSecondImage(int waitMs, bool infrared, bool color);
    // setSettings() may change them on another thread meanwhile.
    ViewSettings lockedSettings() const;
    // Copies the held images, which are over the source's frames, into a frame of pixels of its own.
    ReadyFrame assembleFrame(bool infrared, bool color, const ViewSettings& settings, Clock::time_point arrivedAt);

    FrameSource& source_;
    Now now_;
    cv::Mat depthImage_;                // over the source's held frame
    std::uint64_t depthTimestamp_ = 0;  // of the held depth frame
    int depthIndex_ = -1;
    int depthPlace_ = -1;
    cv::Mat colorImage_;     // blue-green-red
    cv::Mat infraredImage_;  // over the source's held frame
    std::atomic<long> depthFramesRead_{0};
    std::atomic<bool> dropping_{false};
    TemporalState temporal_;  // of whichever thread reads

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<ReadyFrame> mailbox_;
    ViewSettings settings_;
    long passedOver_ = 0;
    bool reading_ = false;  // asked to read: cleared by stop(), while the worker waits
    bool waiting_ = true;   // the worker waits and touches nothing
    bool ending_ = false;
    std::thread worker_;
};
