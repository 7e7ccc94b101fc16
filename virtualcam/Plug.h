#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace virtualcam {

// The virtual device's cable. It is pulled once an opened device has sent a number of depth
// frames and put back after a while; the driver hears of both on a thread of the plug's own,
// as a real driver hears of them from its USB hotplug monitor, never on a stream's thread.
class Plug {
public:
    using Notify = std::function<void(bool connected)>;

    // Negative counts: never pulled, or never put back.
    Plug(long pullAfterFrames, long backAfterMs, Notify notify);
    ~Plug();
    Plug(const Plug&) = delete;
    Plug& operator=(const Plug&) = delete;

    bool connected() const { return connected_; }
    void deviceOpened();    // the frame count starts anew
    void depthFrameSent();  // the last one before the pull pulls it
    void stop();            // no more notices; joins the thread

private:
    void run();

    const long pullAfterFrames_;
    const long backAfterMs_;
    const Notify notify_;
    std::atomic<bool> connected_{true};
    std::mutex mutex_;
    std::condition_variable wake_;
    long framesSent_ = 0;
    bool pulled_ = false;  // a pull the thread has yet to tell
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace virtualcam
