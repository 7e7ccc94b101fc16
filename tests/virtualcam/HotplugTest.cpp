// The virtual camera's cable: unplugged after a number of depth frames and plugged back in after
// a while, told through the library's device callbacks; and a stream that pauses on its own.

#include "OniSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the library's device callbacks told, counted on its threads.
class DeviceNews {
public:
    DeviceNews()
    {
        OniDeviceCallbacks callbacks{};
        callbacks.deviceConnected = [](const OniDeviceInfo* info, void* cookie) {
            static_cast<DeviceNews*>(cookie)->note(info, static_cast<DeviceNews*>(cookie)->connected_);
        };
        callbacks.deviceDisconnected = [](const OniDeviceInfo* info, void* cookie) {
            static_cast<DeviceNews*>(cookie)->note(info, static_cast<DeviceNews*>(cookie)->disconnected_);
        };
        callbacks.deviceStateChanged = [](const OniDeviceInfo*, OniDeviceState, void*) {};
        EXPECT_EQ(oniRegisterDeviceCallbacks(&callbacks, this, &handle_), ONI_STATUS_OK);
    }
    ~DeviceNews() { oniUnregisterDeviceCallbacks(handle_); }
    DeviceNews(const DeviceNews&) = delete;
    DeviceNews& operator=(const DeviceNews&) = delete;

    int connected() const { return connected_; }
    int disconnected() const { return disconnected_; }
    bool otherUri() const { return otherUri_; }

    // Waits until `count` reaches `expected`; false when it did not within the time.
    static bool waitFor(const std::atomic<int>& count, int expected, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (count < expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        return count >= expected;
    }
    bool waitForConnected(int expected, std::chrono::milliseconds timeout) const
    {
        return waitFor(connected_, expected, timeout);
    }
    bool waitForDisconnected(int expected, std::chrono::milliseconds timeout) const
    {
        return waitFor(disconnected_, expected, timeout);
    }

private:
    void note(const OniDeviceInfo* info, std::atomic<int>& count)
    {
        otherUri_ = otherUri_ || info == nullptr || std::string(info->uri) != "virtualcam://0";
        ++count;
    }

    OniCallbackHandle handle_ = nullptr;
    std::atomic<int> connected_{0};
    std::atomic<int> disconnected_{0};
    std::atomic<bool> otherUri_{false};
};

// The frame index of the last depth frame the stream sent before it fell silent for `silenceMs`.
int lastFrameBeforeSilence(const Stream& depth, int silenceMs = 400)
{
    int last = -1;
    while (const Frame frame = readFrame(depth, silenceMs)) {
        last = frame->frameIndex;
    }
    return last;
}

TEST(Hotplug, UnplugsAfterItsFramesAndComesBackToBeOpenedAgain)
{
    OniSession session({{"VIRTUALCAM_DEPTH_SIZE", "64x48"},
                        {"VIRTUALCAM_DISCONNECT_AFTER", "5"},
                        {"VIRTUALCAM_RECONNECT_AFTER", "1500"}});
    ASSERT_EQ(session.status(), ONI_STATUS_OK) << session.error();
    DeviceNews news;
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const Device device = openDevice();
        ASSERT_TRUE(device) << oniGetExtendedError();
        const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
        ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
        EXPECT_EQ(lastFrameBeforeSilence(depth), 4) << "not unplugged after its fifth frame";
        ASSERT_TRUE(news.waitForDisconnected(cycle + 1, 2s));

        // Gone: not listed, not to be opened, until the cable is back.
        EXPECT_EQ(listedDevices(), 0);
        EXPECT_FALSE(openDevice());
        EXPECT_EQ(news.connected(), cycle);

        ASSERT_TRUE(news.waitForConnected(cycle + 1, 5s));
    }
    EXPECT_FALSE(news.otherUri());
}

TEST(Hotplug, StaysAwayWithoutAReconnectTime)
{
    OniSession session({{"VIRTUALCAM_DEPTH_SIZE", "64x48"}, {"VIRTUALCAM_DISCONNECT_AFTER", "2"}});
    ASSERT_EQ(session.status(), ONI_STATUS_OK) << session.error();
    DeviceNews news;
    const Device device = openDevice();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
    EXPECT_EQ(lastFrameBeforeSilence(depth), 1);
    ASSERT_TRUE(news.waitForDisconnected(1, 2s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(news.connected(), 0);
    EXPECT_FALSE(openDevice());
}

// A stall pauses the stream and nothing else: the device stays, and frames come again after it.
TEST(Stall, PausesTheStreamWithoutUnplugging)
{
    OniSession session(
        {{"VIRTUALCAM_DEPTH_SIZE", "64x48"}, {"VIRTUALCAM_STALL_AFTER", "3"}, {"VIRTUALCAM_STALL_FOR", "1500"}});
    ASSERT_EQ(session.status(), ONI_STATUS_OK) << session.error();
    DeviceNews news;
    const Device device = openDevice();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
    EXPECT_EQ(lastFrameBeforeSilence(depth, 600), 2);
    const Frame next = readFrame(depth, 5000);
    ASSERT_TRUE(next) << "no frame after the stall";
    EXPECT_EQ(next->frameIndex, 3);
    EXPECT_EQ(news.disconnected(), 0);
}

}  // namespace
