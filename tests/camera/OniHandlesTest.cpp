/*
 * Checks that the owners of OpenNI handles, frames and the library release what they hold exactly
 * once, however it is moved about. Each test works in a child process and looks between its steps
 * at what has been released so far: for streams, devices and the library by counting lines in the
 * virtual camera's log, for frames by an allocator that notes the buffers given back. The library
 * must be initialised before a device is opened, and is shut down only after the owners' scope has
 * ended.
 */
#include "OniHandles.h"
#include "CameraChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

namespace {

// How often the virtual camera has logged `event` so far, read while the child still runs.
int loggedSoFar(const std::string& event)
{
    // The log is opened afresh on each call, so lines added since the last one are seen. The
    // variable has to be set, as a null path cannot be opened; the tests call this only inside
    // runInChild.
    std::ifstream log(std::getenv("VIRTUALCAM_LOG"));
    int n = 0;
    for (std::string line; std::getline(log, line);) {
        n += line == event ? 1 : 0;
    }
    return n;
}

OniDevice openDevice()
{
    OniDeviceHandle device = nullptr;
    // The device is opened only if the library initialised. Either failure gives an empty owner,
    // which the tests report as not opened.
    if (oniInitialize(ONI_API_VERSION) != ONI_STATUS_OK || oniDeviceOpen(nullptr, &device) != ONI_STATUS_OK) {
        return {};
    }
    return OniDevice(device);
}

// A stream has to go before its device closes, so callers declare the device first and let scope
// end destroy it last.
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
            const auto device = openDevice();
            auto depth = createStream(device, ONI_SENSOR_DEPTH);
            facts["opened"] = device && depth ? "yes" : "no";

            OniStream moved(std::move(depth));
            // `depth` is looked at after the move on purpose: it must be empty, or two owners
            // would destroy the same stream.
            facts["movedFromEmpty"] = depth ? "no" : "yes";
            facts["destroyedByMove"] = std::to_string(loggedSoFar("device destroy-stream depth"));

            moved.reset();
            // The second reset finds an empty owner and must do nothing, so the count stays at 1.
            moved.reset();
            facts["destroyedByReset"] = std::to_string(loggedSoFar("device destroy-stream depth"));

            auto target = createStream(device, ONI_SENSOR_DEPTH);
            auto color = createStream(device, ONI_SENSOR_COLOR);
            // The target already owns a depth stream, which the assignment must destroy before or
            // while taking over the colour stream. The log counts from the child's start, so depth
            // goes from 1 to 2 while colour stays at 0.
            target = std::move(color);
            facts["depthDestroyedByAssignment"] = std::to_string(loggedSoFar("device destroy-stream depth"));
            facts["colorDestroyedByAssignment"] = std::to_string(loggedSoFar("device destroy-stream color"));
            facts["deviceClosedInScope"] = std::to_string(loggedSoFar("device close"));
        }
        // Of the owners in the block only `target` still held a stream, the colour one, so the end
        // of the scope adds a single destruction.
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

// The frame buffers that the library has given back to the stream's allocator, which it does
// once the last reference to their frame is released. The driver's thread holds a reference of
// its own for a moment after delivering a frame, so a buffer may come back a little later than
// the test's release, and from that thread.
class GivenBackBuffers {
public:
    // Answers for this moment without waiting, which suits buffers that must not have come back
    // yet.
    bool contains(const void* data)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return buffers_.count(data) > 0;
    }
    // Waits up to five seconds and returns false if the buffer has not come by then. The condition
    // is tested before sleeping, so a buffer given back earlier is found at once and no
    // notification can be missed.
    bool waitFor(const void* data)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return added_.wait_for(lock, std::chrono::seconds(5), [&] { return buffers_.count(data) > 0; });
    }
    void add(const void* data)
    {
        {
            // The lock ends before the notification, so a woken waiter does not run straight into
            // a held mutex.
            const std::lock_guard<std::mutex> lock(mutex_);
            buffers_.insert(data);
        }
        added_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    // Addresses are added and never removed, so a buffer once given back stays known as such.
    std::set<const void*> buffers_;
};

void* takeBuffer(int size, void*)
{
    return std::malloc(static_cast<std::size_t>(size));
}

void giveBackBuffer(void* data, void* cookie)
{
    // Kept, not freed, for the child's short life: a new buffer at the same address would look
    // given back.
    static_cast<GivenBackBuffers*>(cookie)->add(data);
}

TEST(OniOwners, FrameReferenceGivesTheFrameBackWhenItsLastOwnerGoes)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        // Declared outside the block so that it outlives the stream, whose allocator holds its
        // address and may call it from the driver's thread.
        GivenBackBuffers givenBack;
        {
            const auto device = openDevice();
            const auto depth = createStream(device, ONI_SENSOR_DEPTH);
            facts["opened"] = device && depth ? "yes" : "no";
            if (!depth) {
                return;
            }
            // Set before the stream starts, so that the very first frame already lies in a buffer
            // from takeBuffer.
            oniStreamSetFrameBuffersAllocator(depth.get(), takeBuffer, giveBackBuffer, &givenBack);
            oniStreamStart(depth.get());

            const auto readFrame = [&] {
                OniStreamHandle handle = depth.get();
                int ready = -1;
                OniFrame* frame = nullptr;
                // The read happens only once the wait has found a frame, within 5000 milliseconds.
                // A timeout or a failed read gives an empty reference, and the test then reports
                // that nothing was read.
                if (oniWaitForAnyStream(&handle, 1, &ready, 5000) != ONI_STATUS_OK
                    || oniStreamReadFrame(handle, &frame) != ONI_STATUS_OK) {
                    return OniFrameRef();
                }
                return OniFrameRef(frame);
            };
            auto held = readFrame();
            auto next = readFrame();
            facts["read"] = held && next ? "yes" : "no";
            if (!held || !next) {
                return;
            }
            // The addresses are noted now because the references change hands below. Both frames
            // are held at once, so their buffers are two different ones.
            const void* first = held.get()->data;
            const void* second = next.get()->data;
            const auto yesNo = [&](const void* data) { return givenBack.contains(data) ? "yes" : "no"; };
            facts["firstBackWhileHeld"] = yesNo(first);

            // Drops the first frame and takes over the second. The first is waited for, while the
            // second, still owned, is only looked up.
            held = std::move(next);
            facts["firstBackAfterReplace"] = givenBack.waitFor(first) ? "yes" : "no";
            facts["secondBackAfterReplace"] = yesNo(second);
            {
                // `last` becomes the second frame's only owner, so the end of this block must give
                // it back.
                OniFrameRef last(std::move(held));
                facts["secondBackAfterMove"] = yesNo(second);
            }
            facts["secondBackAfterLastOwner"] = givenBack.waitFor(second) ? "yes" : "no";
            oniStreamStop(depth.get());
        }
        oniShutdown();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("opened"), "yes");
    ASSERT_EQ(run.facts.at("read"), "yes");
    EXPECT_EQ(run.facts.at("firstBackWhileHeld"), "no");
    EXPECT_EQ(run.facts.at("firstBackAfterReplace"), "yes");
    EXPECT_EQ(run.facts.at("secondBackAfterReplace"), "no");
    EXPECT_EQ(run.facts.at("secondBackAfterMove"), "no");
    EXPECT_EQ(run.facts.at("secondBackAfterLastOwner"), "yes");
}

TEST(OniLibraryOwner, ShutsTheLibraryDownOnceWhereverItWasMoved)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        {
            std::string error;
            OniLibrary library = OniLibrary::initialize(error);
            facts["initialized"] = library ? "yes" : "no";
            facts["error"] = error;

            OniLibrary moved(std::move(library));
            facts["movedFromEmpty"] = library ? "no" : "yes";
            OniLibrary target;
            // The library passes through three owners, and neither the construction nor the
            // assignment may shut it down on the way.
            target = std::move(moved);
            facts["shutDownByMoves"] = std::to_string(loggedSoFar("driver shutdown"));
            OniLibrary empty;
            // `target` still owns the initialised library here, so an owner that holds nothing
            // must not shut it down for the others.
            empty.shutdown();
            facts["shutDownByAnEmptyOwner"] = std::to_string(loggedSoFar("driver shutdown"));
        }
        facts["shutDownAtEnd"] = std::to_string(loggedSoFar("driver shutdown"));
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("initialized"), "yes") << run.facts.at("error");
    EXPECT_EQ(run.facts.at("movedFromEmpty"), "yes");
    EXPECT_EQ(run.facts.at("shutDownByMoves"), "0");
    EXPECT_EQ(run.facts.at("shutDownByAnEmptyOwner"), "0");
    EXPECT_EQ(run.facts.at("shutDownAtEnd"), "1");
}

TEST(OniLibraryOwner, ReleasedLeavesTheLibraryInitialised)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        {
            std::string error;
            OniLibrary library = OniLibrary::initialize(error);
            facts["initialized"] = library ? "yes" : "no";
            // Gives up ownership without a shutdown. The destructor then has nothing to do, and
            // shutting down becomes the caller's task, done by oniShutdown() below.
            library.release();
            facts["emptyAfterRelease"] = library ? "no" : "yes";
        }
        facts["shutDown"] = std::to_string(loggedSoFar("driver shutdown"));
        OniDeviceHandle device = nullptr;
        // Opening a device works only while the library is initialised, which confirms what the
        // missing shutdown event suggests.
        facts["deviceOpens"] = oniDeviceOpen(nullptr, &device) == ONI_STATUS_OK ? "yes" : "no";
        // The handle stays null if opening failed, and then there is nothing to close.
        if (device != nullptr) {
            oniDeviceClose(device);
        }
        oniShutdown();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("initialized"), "yes");
    EXPECT_EQ(run.facts.at("emptyAfterRelease"), "yes");
    EXPECT_EQ(run.facts.at("shutDown"), "0");
    EXPECT_EQ(run.facts.at("deviceOpens"), "yes");
}

}  // namespace
