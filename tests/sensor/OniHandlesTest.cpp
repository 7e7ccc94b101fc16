/*
 * Checks that the owning wrappers for OpenNI2 devices, streams and frames release what they hold
 * exactly once, however it is moved. Each test does its work in a child run against the virtual
 * camera and records what it saw as text facts, which the parent compares afterwards. Device and
 * stream releases are read from the camera's log, while frame releases are counted through a
 * buffer allocator set on the stream. The counts only add up, so each fact depends on the steps
 * before it.
 */
#include "CameraChild.h"
#include "OniHandles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// How often the virtual camera has logged `event` so far, read while the child still runs.
int loggedSoFar(const std::string& event)
{
    // Opened afresh on every call, so lines logged since the last count are included.
    // VIRTUALCAM_LOG has to be set.
    std::ifstream log(std::getenv("VIRTUALCAM_LOG"));
    int n = 0;
    for (std::string line; std::getline(log, line);) {
        n += line == event ? 1 : 0;
    }
    return n;
}

// Gives an empty owner if either call fails. The null URI takes any device. The owner covers the
// device alone, so the tests call oniShutdown() themselves once it is gone.
OniDevice openDevice()
{
    OniDeviceHandle device = nullptr;
    if (oniInitialize(ONI_API_VERSION) != ONI_STATUS_OK || oniDeviceOpen(nullptr, &device) != ONI_STATUS_OK) {
        return {};
    }
    return OniDevice(device);
}

// Only borrows the device, which has to outlive the stream; an empty owner means that creation
// failed.
OniStream createStream(const OniDevice& device, OniSensorType sensor)
{
    OniStreamHandle stream = nullptr;
    if (oniDeviceCreateStream(device.get(), sensor, &stream) != ONI_STATUS_OK) {
        return {};
    }
    return OniStream(stream);
}

TEST(OniOwners, ReleaseTheirHandleOnceWhereverItWasMoved)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        {
            // Declared before the streams, so it is destroyed after them.
            const auto device = openDevice();
            auto depth = createStream(device, ONI_SENSOR_DEPTH);
            facts["opened"] = device && depth ? "yes" : "no";

            OniStream moved(std::move(depth));
            facts["movedFromEmpty"] = depth ? "no" : "yes";
            facts["destroyedByMove"] = std::to_string(loggedSoFar("device destroy-stream depth"));

            moved.reset();
            // The second reset finds nothing to release: the count stays at 1.
            moved.reset();
            facts["destroyedByReset"] = std::to_string(loggedSoFar("device destroy-stream depth"));

            auto target = createStream(device, ONI_SENSOR_DEPTH);
            auto color = createStream(device, ONI_SENSOR_COLOR);
            // Destroys the depth stream that target held, the second after the reset above, while
            // the colour stream merely changes owner and stays at 0.
            target = std::move(color);
            facts["depthDestroyedByAssignment"] = std::to_string(loggedSoFar("device destroy-stream depth"));
            facts["colorDestroyedByAssignment"] = std::to_string(loggedSoFar("device destroy-stream color"));
            facts["deviceClosedInScope"] = std::to_string(loggedSoFar("device close"));
        }
        // Read before oniShutdown(), so that the owners' destructors account for these events and
        // not the library's own cleanup.
        facts["colorDestroyedAtEnd"] = std::to_string(loggedSoFar("device destroy-stream color"));
        facts["deviceClosedAtEnd"] = std::to_string(loggedSoFar("device close"));
        oniShutdown();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("opened"), "yes");
    EXPECT_EQ(run.facts.at("movedFromEmpty"), "yes");
    EXPECT_EQ(run.facts.at("destroyedByMove"), "0");
    EXPECT_EQ(run.facts.at("destroyedByReset"), "1");
    EXPECT_EQ(run.facts.at("depthDestroyedByAssignment"), "2") << "the replaced stream must be destroyed";
    EXPECT_EQ(run.facts.at("colorDestroyedByAssignment"), "0");
    EXPECT_EQ(run.facts.at("deviceClosedInScope"), "0");
    EXPECT_EQ(run.facts.at("colorDestroyedAtEnd"), "1");
    EXPECT_EQ(run.facts.at("deviceClosedAtEnd"), "1");
}

// Counts the frame buffers that the library takes from and gives back to the stream's allocator:
// a buffer comes back when the last reference to its frame is released.
struct BufferCount {
    int taken = 0;
    int givenBack = 0;
};

void* takeBuffer(int size, void* cookie)
{
    ++static_cast<BufferCount*>(cookie)->taken;
    return std::malloc(static_cast<std::size_t>(size));
}

void giveBackBuffer(void* data, void* cookie)
{
    ++static_cast<BufferCount*>(cookie)->givenBack;
    std::free(data);
}

TEST(OniOwners, FrameReferenceGivesTheFrameBackWhenItsLastOwnerGoes)
{
    const auto run = runInChild({{"VIRTUALCAM_FRAMES", "2"}}, [](Facts& facts, const std::string&) {
        // Outlives the stream, whose allocator callbacks write to it through the cookie.
        BufferCount buffers;
        {
            const auto device = openDevice();
            const auto depth = createStream(device, ONI_SENSOR_DEPTH);
            facts["opened"] = device && depth ? "yes" : "no";
            // Leaves the later facts unset; the parent's check of "opened" stops before at() would
            // throw on them.
            if (!depth) {
                return;
            }
            // Set before the start, so that the first frame's buffer is counted too.
            oniStreamSetFrameBuffersAllocator(depth.get(), takeBuffer, giveBackBuffer, &buffers);
            oniStreamStart(depth.get());

            // Waits up to 5000 ms for a frame; a timeout or failed read gives an empty reference.
            const auto readFrame = [&] {
                OniStreamHandle handle = depth.get();
                int ready = -1;
                OniFrame* frame = nullptr;
                if (oniWaitForAnyStream(&handle, 1, &ready, 5000) != ONI_STATUS_OK
                    || oniStreamReadFrame(handle, &frame) != ONI_STATUS_OK) {
                    return OniFrameRef();
                }
                return OniFrameRef(frame);
            };
            auto held = readFrame();
            auto next = readFrame();
            facts["read"] = held && next ? "yes" : "no";
            // The baseline for the figures below: with 3 outstanding here and 2 after a release, 3
            // - 2 = 1 came back.
            const int outstanding = buffers.taken - buffers.givenBack;
            facts["outstandingWhileHeld"] = std::to_string(outstanding);

            held = std::move(next);
            facts["backAfterReplace"] = std::to_string(outstanding - (buffers.taken - buffers.givenBack));
            {
                // Moving gives nothing back, so the figure stays at 1 until last leaves this block
                // and makes it 2.
                OniFrameRef last(std::move(held));
                facts["backAfterMove"] = std::to_string(outstanding - (buffers.taken - buffers.givenBack));
            }
            facts["backAfterLastOwner"] = std::to_string(outstanding - (buffers.taken - buffers.givenBack));
            oniStreamStop(depth.get());
        }
        oniShutdown();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("opened"), "yes");
    ASSERT_EQ(run.facts.at("read"), "yes");
    // At least 2, as the library may hold buffers besides the two frames read.
    EXPECT_GE(std::stoi(run.facts.at("outstandingWhileHeld")), 2);
    EXPECT_EQ(run.facts.at("backAfterReplace"), "1");
    EXPECT_EQ(run.facts.at("backAfterMove"), "1");
    EXPECT_EQ(run.facts.at("backAfterLastOwner"), "2");
}

}  // namespace
