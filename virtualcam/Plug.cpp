/*
 * Plays the pulling and putting back of a cable. depthFrameSent counts frames and, at the limit,
 * marks the plug as out and wakes run, which tells of the pull, waits, and then tells of the
 * return. One mutex guards the count and the flags they share.
 */
#include "Plug.h"

#include <chrono>
#include <utility>

namespace virtualcam {

Plug::Plug(long pullAfterFrames, long backAfterMs, Notify notify)
    : pullAfterFrames_(pullAfterFrames), backAfterMs_(backAfterMs), notify_(std::move(notify))
{
    if (pullAfterFrames_ >= 0) {
        thread_ = std::thread([this] { run(); });
    }
}

Plug::~Plug()
{
    stop();
}

void Plug::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, or run could miss the wake-up between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Plug::deviceOpened()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    framesSent_ = 0;
}

void Plug::depthFrameSent()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // With a limit of 3 the third frame pulls; frames sent while unplugged are not counted.
        if (pullAfterFrames_ < 0 || !connected_ || ++framesSent_ < pullAfterFrames_) {
            return;
        }
        // Streams see it at once: nothing more is sent from here on.
        connected_ = false;
        pulled_ = true;
    }
    wake_.notify_all();
}

void Plug::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || pulled_; });
        if (stopping_) {
            return;
        }
        pulled_ = false;
        // The notice goes out unlocked, so it may call deviceOpened without a deadlock; calling
        // stop from it would have the thread join itself.
        lock.unlock();
        notify_(false);
        lock.lock();
        if (backAfterMs_ < 0) {
            // connected_ stays false, so no further pull can be set and the thread sleeps until
            // stop.
            continue;
        }
        if (wake_.wait_for(lock, std::chrono::milliseconds(backAfterMs_), [this] { return stopping_; })) {
            return;
        }
        framesSent_ = 0;
        connected_ = true;
        lock.unlock();
        notify_(true);
        lock.lock();
    }
}

}  // namespace virtualcam
