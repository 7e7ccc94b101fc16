/*
 * Runs one OpenNI2 camera stream without a camera: start() launches a thread that makes frames at
 * the mode's pace and hands them to the library until stop() or the destructor joins it. Each turn
 * of the thread stamps a frame, fills it through fillFrame(), raises it and sleeps until the next
 * is due. mutex_ guards running_, and wake_ cuts the thread's sleep short once that flag drops.
 * The mode and its layout are set only while running_ is false, so the thread reads them without
 * the lock.
 */
#include "VirtualStream.h"

#include "FrameLayout.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

namespace virtualcam {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds firstFrameDelay{20};

// Zero stands for no pace. The period stays a fraction of a second, and waitForFrame() rounds it
// to clock ticks only after multiplying by the frame's index, so rounding errors do not add up
// over a long run.
std::chrono::duration<double> framePeriod(int fps)
{
    return fps > 0 ? std::chrono::duration<double>(1.0 / fps) : std::chrono::duration<double>(0.0);
}

// In microseconds, as OpenNI2's frames have them. On the wall clock, the time of day as the frame
// is sent. Otherwise a paced stream's go by the frame's place, so that the producer's late
// wake-ups do not show in them; without a pace, the time since the start.
std::uint64_t frameTimestamp(int frameIndex, int fps, Clock::time_point started, FrameClock clock)
{
    if (clock == FrameClock::wall) {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    // Multiplying in 64 bits before dividing keeps the error under a microsecond at any index: at
    // 30 fps frame 1 is at 33333 and frame 3 at exactly 100000, where adding up rounded periods
    // would give 99999.
    return fps > 0 ? static_cast<std::uint64_t>(frameIndex) * 1000000u / static_cast<std::uint64_t>(fps)
                   : static_cast<std::uint64_t>(elapsed.count());
}

// The size of T is both the room the caller must offer and the size it is told it got, so T has to
// be the exact type OpenNI2 expects for the property. A larger buffer is accepted; one too small
// is left untouched, as is its size.
template <typename T>
OniStatus answer(const T& value, void* data, int* dataSize)
{
    if (data == nullptr || dataSize == nullptr || *dataSize < static_cast<int>(sizeof(T))) {
        return ONI_STATUS_BAD_PARAMETER;
    }
    std::memcpy(data, &value, sizeof(T));
    *dataSize = static_cast<int>(sizeof(T));
    return ONI_STATUS_OK;
}

}  // namespace

namespace {

// Only depth and colour have a shape in the settings; infrared frames are well formed.
FrameShape shapeOf(OniSensorType sensorType, const Settings& settings)
{
    switch (sensorType) {
    case ONI_SENSOR_DEPTH:
        return settings.depthFrame;
    case ONI_SENSOR_COLOR:
        return settings.colorFrame;
    default:
        return FrameShape::wellFormed;
    }
}

}  // namespace

// `modes` must not be empty, as its first becomes the current mode. The initialisers rely on the
// order of declaration in the class: mode_ reads modes_, not the parameter already moved from, and
// layout_ needs both mode_ and shape_.
VirtualStream::VirtualStream(OniSensorType sensorType, std::vector<OniVideoMode> modes, const Settings& settings,
                             DeviceParts parts)
    : sensorType_(sensorType),
      modes_(std::move(modes)),
      settings_(settings),
      shape_(shapeOf(sensorType, settings)),
      mode_(modes_.front()),
      layout_(layoutFor(mode_, shape_)),
      source_(std::move(parts.source)),
      log_(std::move(parts.log)),
      plug_(std::move(parts.plug)),
      state_(std::move(parts.state))
{
}

// The thread uses the members, so it has to end before they go; destroying a std::thread that is
// still joinable would also terminate the program.
VirtualStream::~VirtualStream()
{
    stopProducing();
}

// All four fields must match: where 640x480 is offered at 30 fps only, 640x480 at 60 is refused.
bool VirtualStream::offers(const OniVideoMode& mode) const
{
    return std::any_of(modes_.begin(), modes_.end(), [&](const OniVideoMode& offered) {
        return offered.pixelFormat == mode.pixelFormat && offered.resolutionX == mode.resolutionX
               && offered.resolutionY == mode.resolutionY && offered.fps == mode.fps;
    });
}

OniStatus VirtualStream::setProperty(int propertyId, const void* data, int dataSize)
{
    log_->write(std::string("stream ") + name() + " set-property " + std::to_string(propertyId) + " "
                + describePropertyValue(data, dataSize));
    if (data == nullptr) {
        return ONI_STATUS_BAD_PARAMETER;
    }
    switch (propertyId) {
    case ONI_STREAM_PROPERTY_MIRRORING:
    case ONI_STREAM_PROPERTY_AUTO_EXPOSURE:
    case ONI_STREAM_PROPERTY_AUTO_WHITE_BALANCE: {
        // Asked before the size is checked, so an infrared stream answers "not supported" for
        // exposure whatever the data.
        if (isPropertySupported(propertyId) == FALSE) {
            return ONI_STATUS_NOT_SUPPORTED;
        }
        if (dataSize != static_cast<int>(sizeof(OniBool))) {
            return ONI_STATUS_BAD_PARAMETER;
        }
        OniBool value = FALSE;
        std::memcpy(&value, data, sizeof value);
        std::atomic<bool>& setting = propertyId == ONI_STREAM_PROPERTY_MIRRORING       ? mirrored_
                                     : propertyId == ONI_STREAM_PROPERTY_AUTO_EXPOSURE ? autoExposure_
                                                                                       : autoWhiteBalance_;
        // Any nonzero value switches on. It is stored before the callback, so a handler that reads
        // the property back gets the new value. Mirroring shows from the next image written;
        // exposure and white balance are only kept to be read back, as no image depends on them.
        setting = value != FALSE;
        if (hasPropertyCallback_) {
            raisePropertyChanged(propertyId, data, dataSize);
        }
        return ONI_STATUS_OK;
    }
    case ONI_STREAM_PROPERTY_VIDEO_MODE: {
        if (dataSize != static_cast<int>(sizeof(OniVideoMode))) {
            return ONI_STATUS_BAD_PARAMETER;
        }
        OniVideoMode wanted{};
        std::memcpy(&wanted, data, sizeof wanted);
        if (!offers(wanted) || settings_.failSetMode) {
            return ONI_STATUS_NOT_SUPPORTED;
        }
        {
            // As on most cameras, a running stream keeps its mode.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (running_) {
                return ONI_STATUS_OUT_OF_FLOW;
            }
            // The layout is worked out from the mode, so both change under one lock, which start()
            // also needs before it can launch the thread.
            mode_ = wanted;
            layout_ = layoutFor(mode_, shape_);
        }
        // Raised once the lock is released: a handler that called start() or set the mode again
        // would otherwise wait for a mutex its own thread holds.
        if (hasPropertyCallback_) {
            raisePropertyChanged(propertyId, data, dataSize);
        }
        return ONI_STATUS_OK;
    }
    default:
        return ONI_STATUS_NOT_SUPPORTED;
    }
}

OniStatus VirtualStream::getProperty(int propertyId, void* data, int* dataSize)
{
    log_->write(std::string("stream ") + name() + " get-property " + std::to_string(propertyId));
    switch (propertyId) {
    case ONI_STREAM_PROPERTY_VIDEO_MODE:
        if (settings_.failVideoMode && sensorType_ == ONI_SENSOR_DEPTH) {
            return ONI_STATUS_ERROR;
        }
        return answer(mode_, data, dataSize);
    case ONI_STREAM_PROPERTY_HORIZONTAL_FOV:
    case ONI_STREAM_PROPERTY_VERTICAL_FOV:
        if (settings_.failFov) {
            return ONI_STATUS_NOT_SUPPORTED;
        }
        // The cast decides how many bytes answer() copies: the angle goes out as a float, whatever
        // type the settings keep it in.
        return answer(
            static_cast<float>(propertyId == ONI_STREAM_PROPERTY_HORIZONTAL_FOV ? settings_.hfov : settings_.vfov),
            data, dataSize);
    case ONI_STREAM_PROPERTY_MIRRORING:
    case ONI_STREAM_PROPERTY_AUTO_EXPOSURE:
    case ONI_STREAM_PROPERTY_AUTO_WHITE_BALANCE: {
        if (isPropertySupported(propertyId) == FALSE) {
            return ONI_STATUS_NOT_SUPPORTED;
        }
        const bool on = propertyId == ONI_STREAM_PROPERTY_MIRRORING       ? mirrored_.load()
                        : propertyId == ONI_STREAM_PROPERTY_AUTO_EXPOSURE ? autoExposure_.load()
                                                                          : autoWhiteBalance_.load();
        return answer(static_cast<OniBool>(on ? TRUE : FALSE), data, dataSize);
    }
    case ONI_STREAM_PROPERTY_STRIDE:
        return answer(layout_.stride, data, dataSize);
    case ONI_STREAM_PROPERTY_CROPPING:
        // No cropping: OpenNI2's file player drops the frames of a recording that lacks this or the stride.
        return answer(OniCropping{FALSE, 0, 0, layout_.width, layout_.height}, data, dataSize);
    case ONI_STREAM_PROPERTY_MIN_VALUE:
        if (sensorType_ != ONI_SENSOR_DEPTH) {
            return ONI_STATUS_NOT_SUPPORTED;
        }
        return answer(0, data, dataSize);
    case ONI_STREAM_PROPERTY_MAX_VALUE:
        if (sensorType_ != ONI_SENSOR_DEPTH) {
            return ONI_STATUS_NOT_SUPPORTED;
        }
        // 65535, the most a 16-bit depth pixel can hold, in either depth unit.
        return answer(static_cast<int>(std::numeric_limits<std::uint16_t>::max()), data, dataSize);
    default:
        return ONI_STATUS_NOT_SUPPORTED;
    }
}

// setProperty() and getProperty() ask this too for the three switches, so one the settings turn
// off is refused both ways. The video mode counts as supported even when the settings make reading
// or setting it fail.
OniBool VirtualStream::isPropertySupported(int propertyId)
{
    switch (propertyId) {
    case ONI_STREAM_PROPERTY_VIDEO_MODE:
    case ONI_STREAM_PROPERTY_STRIDE:
    case ONI_STREAM_PROPERTY_CROPPING:
        return TRUE;
    case ONI_STREAM_PROPERTY_MIRRORING:
        return settings_.failMirroring ? FALSE : TRUE;
    case ONI_STREAM_PROPERTY_AUTO_EXPOSURE:
        return sensorType_ == ONI_SENSOR_COLOR && !settings_.failAutoExposure ? TRUE : FALSE;
    case ONI_STREAM_PROPERTY_AUTO_WHITE_BALANCE:
        return sensorType_ == ONI_SENSOR_COLOR && !settings_.failAutoWhiteBalance ? TRUE : FALSE;
    case ONI_STREAM_PROPERTY_HORIZONTAL_FOV:
    case ONI_STREAM_PROPERTY_VERTICAL_FOV:
        return settings_.failFov ? FALSE : TRUE;
    case ONI_STREAM_PROPERTY_MIN_VALUE:
    case ONI_STREAM_PROPERTY_MAX_VALUE:
        return sensorType_ == ONI_SENSOR_DEPTH ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

void VirtualStream::setPropertyChangedCallback(oni::driver::PropertyChangedCallback handler, void* cookie)
{
    // Lets setProperty() skip the notification while there is no handler, also after a null one
    // has replaced an earlier one.
    hasPropertyCallback_ = handler != nullptr;
    StreamBase::setPropertyChangedCallback(handler, cookie);
}

int VirtualStream::getRequiredFrameSize()
{
    // The library hands out buffers of this size; at least one byte, so that even a stream
    // that sends nothing gets a valid one. Large enough for every mode, whenever it asks.
    int largest = 1;
    // The image writers clear and fill a whole layout_.imageBytes without asking for the buffer's
    // size, so this maximum is what keeps them within it after a change of mode.
    for (const OniVideoMode& mode : modes_) {
        largest = std::max(largest, layoutFor(mode, shape_).imageBytes);
    }
    return largest;
}

OniStatus VirtualStream::start()
{
    // A failure the settings ask for is tested first, so startStreaming() is not called for it and
    // the shared state hears nothing of the attempt.
    const bool fails = sensorType_ == ONI_SENSOR_DEPTH   ? settings_.failDepthStart
                       : sensorType_ == ONI_SENSOR_COLOR ? settings_.failColorStart
                                                         : settings_.failInfraredStart;
    // As on a PS1080 device, infrared and colour may exclude each other.
    if (fails || !state_->startStreaming(sensorType_)) {
        log_->write(std::string("stream ") + name() + " start failed");
        return ONI_STATUS_ERROR;
    }
    log_->write(std::string("stream ") + name() + " start");
    const std::lock_guard<std::mutex> lock(mutex_);
    // A second start() must not launch another thread: assigning to a std::thread that is still
    // joinable terminates the program.
    if (!running_) {
        running_ = true;
        producer_ = std::thread([this] { produceFrames(); });
    }
    return ONI_STATUS_OK;
}

void VirtualStream::stop()
{
    log_->write(std::string("stream ") + name() + " stop");
    stopProducing();
}

// Waits for a frame in hand to be finished; a repeated call finds no thread to join. It must not
// run on the producer thread, for instance in a handler that raiseNewFrame() calls, as that thread
// would wait for its own end.
void VirtualStream::stopProducing()
{
    {
        // Without the lock, the flag could change between the thread's test of it and its sleep,
        // and the notification would be missed. The lock ends with this block because the thread
        // needs it to leave its wait; holding it through join() would deadlock.
        const std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    if (producer_.joinable()) {
        producer_.join();
    }
    // Comes after the join, so the shared state is told only once this stream sends no more
    // frames.
    state_->stopStreaming(sensorType_);
}

// The thread holds the lock except while it sends a frame or waits on wake_, so it reads running_
// only under the lock.
void VirtualStream::produceFrames()
{
    const int fps = mode_.fps;
    // A negative limit means none. A limit of 5 sends frames 0 to 4 and then waits for the stop; a
    // limit of 0 sends nothing.
    const bool limited = settings_.frameLimit >= 0;
    const auto stopped = [this] { return !running_; };

    // start() holds the lock until it returns. As with a camera, the first frame comes a
    // moment after the start, not while the library is still starting the stream.
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, firstFrameDelay, stopped);
    // Taken after the delay, so frame k is due k periods from here and frame 0 at once.
    auto started = Clock::now();
    int frameIndex = 0;
    while (running_) {
        if (!layout_.sendsFrames || (limited && frameIndex >= settings_.frameLimit)) {
            wake_.wait(lock, stopped);
            break;
        }
        // Sending may run the program's own handlers. With the lock held, one that set the video
        // mode would deadlock, and stop() could not set its flag until the frame was out.
        lock.unlock();
        const bool sent = sendFrame(frameIndex, frameTimestamp(frameIndex, fps, started, settings_.clock));
        lock.lock();
        if (!sent) {
            wake_.wait(lock, stopped);
            break;
        }
        // Starts again at 0, since counting past the largest int is undefined.
        frameIndex = frameIndex == std::numeric_limits<int>::max() ? 0 : frameIndex + 1;
        waitForFrame(lock, frameIndex, fps, started);
    }
}

// The result is false only after an exception. Unplugged, without a frame to fill or with an image
// that could not be written, it is true: nothing is raised, but the index moves on, so the reader
// sees a gap in the numbers.
bool VirtualStream::sendFrame(int frameIndex, std::uint64_t timestamp)
{
    bool failed = false;
    // An unplugged device sends nothing, though its streams still run until they are stopped.
    OniFrame* frame = plug_->connected() ? getServices().acquireFrame() : nullptr;
    if (frame != nullptr) {
        // Nothing may be thrown into the library, and a mode OpenCV cannot encode (a JPEG
        // wider than 65500 pixels) must not take the program down with it.
        bool filled = false;
        try {
            filled = fillFrame(*frame, frameIndex, timestamp);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "virtual camera: the %s stream sends no more frames: %s\n", name(), error.what());
            failed = true;
        }
        if (filled) {
            raiseNewFrame(frame);
            if (sensorType_ == ONI_SENSOR_DEPTH) {
                plug_->depthFrameSent();
            }
        }
        // Given back whether or not it was raised, also after an exception, or the library's
        // frames would leak.
        getServices().releaseFrame(frame);
    }
    return !failed;
}

// Due times count from `started`, not from the last frame: at 30 fps frame 90 is due 3 seconds
// after it. A frame sent late therefore does not delay the next ones, and a due time already past
// returns at once.
void VirtualStream::waitForFrame(std::unique_lock<std::mutex>& lock, int frameIndex, int fps,
                                 Clock::time_point& started)
{
    const auto period = framePeriod(fps);
    const auto stopped = [this] { return !running_; };
    // The index is that of the next frame, so a stallAfter of 30 pauses once frames 0 to 29 are
    // through. At 30 fps `started` then becomes one second before now, which makes frame 30 due at
    // once and frame 31 a period later.
    if (frameIndex == settings_.stallAfter) {
        log_->write(std::string("stream ") + name() + " stalls");
        wake_.wait_for(lock, std::chrono::milliseconds(settings_.stallForMs), stopped);
        // The pace goes on from here, without a burst of the frames the pause held back.
        started = Clock::now() - std::chrono::duration_cast<Clock::duration>(period * frameIndex);
    }
    if (fps > 0) {
        const auto next = started + std::chrono::duration_cast<Clock::duration>(period * frameIndex);
        wake_.wait_until(lock, next, stopped);
    }
}

}  // namespace virtualcam
