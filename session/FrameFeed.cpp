/*
 * Reads depth and a second image from the source and builds them into self-contained frames,
 * either in the caller's thread through read or on a worker that leaves its newest frame in a
 * one-place mailbox for take. One mutex and one condition variable guard the mailbox, the settings
 * and the flags that start, park and end the worker. The held images have no lock: they are
 * touched by the worker while it reads, or by a caller once stop has returned.
 */
#include "FrameFeed.h"

namespace {

// The worker's wait for a frame: short enough that a stop is seen at once while the camera is
// quiet, as the window's own reads were.
constexpr int workerWaitMs = 100;

}  // namespace

FrameFeed::FrameFeed(FrameSource& source, Now now) : source_(source), now_(std::move(now)) {}

FrameFeed::~FrameFeed()
{
    end();
}

std::optional<ReadyFrame> FrameFeed::read(int waitMs, Needs needs)
{
    // Only one thread reads the source: a caller's read waits for the worker to stop first.
    stop();
    return readOnce(waitMs, needs);
}

std::optional<ReadyFrame> FrameFeed::readOnce(int waitMs, Needs needs)
{
    const auto depth = source_.readDepth(waitMs);
    // Taken before the second image is waited for and the cloud is built, so those do not make the
    // frame look later than it was.
    const Clock::time_point arrivedAt = now_();
    if (depth) {
        holdDepth(*depth);
    } else if (needs == Needs::newDepth) {
        // With anyNewFrame the read goes on instead, so that a new second image can be paired with
        // the depth already held.
        return std::nullopt;
    }
    // Infrared, when on, is the second image; colour the device may still stream goes unread.
    const bool infrared = source_.infraredEnabled();
    const bool color = !infrared && source_.colorEnabled();
    // While dropping, depth is still held and counted, but no cloud is built.
    if (dropping_) {
        skipSecondImage(waitMs, infrared, color);
        return std::nullopt;
    }
    const bool secondDelivered = takeSecondImage(waitMs, infrared, color);
    const bool complete =
        !depthImage_.empty() && (!color || !colorImage_.empty()) && (!infrared || !infraredImage_.empty());
    // One image must be new and each one in use must be held. With colour on, a first depth image
    // alone gives nothing; colour arriving in the next anyNewFrame read completes the pair.
    if (!(depth || secondDelivered) || !complete) {
        return std::nullopt;
    }
    return assembleFrame(infrared, color, lockedSettings(), arrivedAt);
}

void FrameFeed::holdDepth(const FrameImage& depth)
{
    // Shares the source's pixels, which last only while the source holds that frame.
    depthImage_ = depth.image;
    depthTimestamp_ = depth.timestamp;
    depthIndex_ = depth.frameIndex;
    depthPlace_ = depth.place;
    ++depthFramesRead_;
}

void FrameFeed::skipSecondImage(int waitMs, bool infrared, bool color)
{
    // The image kept must be over the frame the source now holds: the one before is gone.
    if (infrared) {
        if (auto frame = source_.readInfrared(waitMs)) {
            infraredImage_ = frame->image;
        }
    } else if (color) {
        source_.readColor(waitMs);
    }
}

bool FrameFeed::takeSecondImage(int waitMs, bool infrared, bool color)
{
    if (infrared) {
        if (auto frame = source_.readInfrared(waitMs)) {
            infraredImage_ = frame->image;
            return true;
        }
    } else if (color) {
        if (auto frame = source_.readColor(waitMs)) {
            colorFromColorFrame(frame->image, colorImage_);
            return true;
        }
    }
    return false;
}

ViewSettings FrameFeed::lockedSettings() const
{
    // Copied out, so the cloud is built without the lock and setSettings need not wait for it.
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

ReadyFrame FrameFeed::assembleFrame(bool infrared, bool color, const ViewSettings& settings,
                                    Clock::time_point arrivedAt)
{
    ReadyFrame frame;
    // Cloned because the frame outlives the source's next read, often in another thread.
    frame.depth = depthImage_.clone();
    if (infrared) {
        frame.infrared = infraredImage_.clone();
        frame.infraredSpan = infraredSpanOf(frame.infrared);
        colorFromInfrared(frame.infrared, frame.infraredSpan, frame.color);
    } else if (color) {
        frame.color = colorImage_.clone();
    }
    frame.cloud =
        makeCloudFrame(frame.depth, frame.color, source_.depthMillimetresPerUnit(), source_, settings, temporal_);
    frame.timestamp = depthTimestamp_;
    frame.frameIndex = depthIndex_;
    frame.place = depthPlace_;
    frame.arrivedAt = arrivedAt;
    return frame;
}

void FrameFeed::setSettings(const ViewSettings& settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

void FrameFeed::start()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A channel reading alongside calls this on each turn; going on would throw away a frame
        // waiting in the mailbox.
        if (reading_) {
            return;
        }
        reading_ = true;
        mailbox_.reset();
    }
    if (!worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A former end left this true, and a new worker would return at once.
            ending_ = false;
        }
        worker_ = std::thread(&FrameFeed::work, this);
    }
    changed_.notify_all();
}

void FrameFeed::stop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    reading_ = false;
    changed_.notify_all();
    // Waits out the read in progress, including its cloud. That read may still fill the mailbox,
    // so emptying it has to come after this.
    changed_.wait(lock, [this] { return waiting_; });
    // Its frames are the source's past: whoever touches the source next reads on from there.
    mailbox_.reset();
}

bool FrameFeed::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reading_;
}

void FrameFeed::end()
{
    // Parks the worker first; it leaves with waiting_ still true, so a later stop does not block.
    stop();
    if (!worker_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void FrameFeed::forget()
{
    // Must come first, as the worker writes these images without the lock. Afterwards a frame
    // needs new depth and, if in use, a new second image.
    stop();
    depthImage_.release();
    colorImage_.release();
    infraredImage_.release();
}

std::optional<ReadyFrame> FrameFeed::take(int waitMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return mailbox_.has_value(); });
    std::optional<ReadyFrame> frame = std::move(mailbox_);
    // A moved-from optional still has a value; without the reset the next take would return a
    // hollow frame.
    mailbox_.reset();
    return frame;
}

long FrameFeed::passedOver() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return passedOver_;
}

void FrameFeed::work()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!reading_) {
                // This is what stop waits for: from here the worker leaves the source alone until
                // start.
                waiting_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return reading_ || ending_; });
            }
            if (ending_) {
                return;
            }
            waiting_ = false;
        }
        std::optional<ReadyFrame> frame = readOnce(workerWaitMs, Needs::anyNewFrame);
        if (!frame) {
            // Back to the top, where reading_ is checked again before another read.
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // An untaken frame is replaced and counted: three frames built between two takes add
            // 2.
            passedOver_ += mailbox_ ? 1 : 0;
            mailbox_ = std::move(frame);
        }
        changed_.notify_all();
    }
}
