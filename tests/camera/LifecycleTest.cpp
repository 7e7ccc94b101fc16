/*
 * Checks the order in which DepthCamera lets go of its streams, its device and the library. A
 * child process runs the camera and notes what it read, and the parent then compares the events
 * logged by the virtual camera. An explicit close() takes depth down before colour and ends with
 * the library's shutdown, while destruction alone goes in reverse and leaves the library
 * initialised. Frames are read first where a test depends on running streams.
 */
#include "CameraChild.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

// The events from the first occurrence of `first` to the end of the log. Comparing this tail as a
// whole checks the order and also that nothing came in between or after. If the event is missing
// the list is empty, which fails such a comparison.
std::vector<std::string> eventsFrom(const ChildRun& run, const std::string& first)
{
    const int at = run.indexOf(first);
    if (at < 0) {
        return {};
    }
    return {run.events.begin() + at, run.events.end()};
}

TEST(IdleColorStream, IsNeverStartedReadOrStoppedAndIsDestroyedBeforeTheDeviceCloses)
{
    // Without registration the colour stream is created but left idle, the case this test needs.
    const auto run = runInChild({{"VIRTUALCAM_REGISTRATION", "unsupported"}}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = camera.start().started ? "yes" : "no";
        facts["depthRead"] = readPatiently([&] { return camera.readDepth(); }) ? "yes" : "no";
        // Read directly, not patiently, as no frame is the right answer. The second read shows
        // that the first did not start the stream.
        facts["colorRead1"] = camera.readColor() ? "yes" : "no";
        facts["colorRead2"] = camera.readColor() ? "yes" : "no";
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    EXPECT_EQ(run.facts.at("depthRead"), "yes");
    EXPECT_EQ(run.facts.at("colorRead1"), "no");
    EXPECT_EQ(run.facts.at("colorRead2"), "no");
    EXPECT_EQ(run.count("device create-stream color"), 1);
    EXPECT_EQ(run.count("stream color start"), 0);
    EXPECT_EQ(run.count("stream color stop"), 0);
    // Colour is destroyed with no stop before it, since it never ran.
    EXPECT_EQ(eventsFrom(run, "stream depth stop"),
              (std::vector<std::string>{"stream depth stop", "device destroy-stream depth",
                                        "device destroy-stream color", "device close", "driver shutdown"}));
}

TEST(Close, StopsAndDestroysBothStreamsThenClosesTheDeviceAndShutsDownLast)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = camera.start().started ? "yes" : "no";
        // Both streams deliver a frame before the close, so both have something to stop.
        facts["depthRead"] = readPatiently([&] { return camera.readDepth(); }) ? "yes" : "no";
        facts["colorRead"] = readPatiently([&] { return camera.readColor(); }) ? "yes" : "no";
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    EXPECT_EQ(run.facts.at("depthRead"), "yes");
    EXPECT_EQ(run.facts.at("colorRead"), "yes");
    // Each stream is stopped and destroyed before the next is touched.
    EXPECT_EQ(eventsFrom(run, "stream depth stop"),
              (std::vector<std::string>{"stream depth stop", "device destroy-stream depth", "stream color stop",
                                        "device destroy-stream color", "device close", "driver shutdown"}));
}

TEST(Close, CalledTwiceShutsTheLibraryDownOnce)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = camera.start().started ? "yes" : "no";
        camera.close();
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    // Exactly one of each: none would mean that the first close left something open, two that the
    // second repeated it.
    EXPECT_EQ(run.count("driver shutdown"), 1);
    EXPECT_EQ(run.count("device close"), 1);
    EXPECT_EQ(run.count("device destroy-stream depth"), 1);
}

TEST(Disposal, WithoutCloseReleasesInReverseOrderWithoutShuttingDown)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        {
            // The inner block destroys the camera before "disposed" is printed, with close() never
            // called.
            DepthCamera camera;
            facts["started"] = camera.start().started ? "yes" : "no";
            facts["depthRead"] = readPatiently([&] { return camera.readDepth(); }) ? "yes" : "no";
            facts["colorRead"] = readPatiently([&] { return camera.readColor(); }) ? "yes" : "no";
        }
        std::cout << "disposed" << std::flush;
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    EXPECT_EQ(run.facts.at("depthRead"), "yes");
    EXPECT_EQ(run.facts.at("colorRead"), "yes");
    // Nothing but this word may be printed, so disposal itself has to be silent.
    EXPECT_EQ(run.output, "disposed");
    const int colorGone = run.indexOf("device destroy-stream color");
    const int depthGone = run.indexOf("device destroy-stream depth");
    const int deviceGone = run.indexOf("device close");
    // Only this position needs checking: a missing event gives a negative one, and the two
    // comparisons below then force the others to be larger still.
    ASSERT_GE(colorGone, 0);
    EXPECT_LT(colorGone, depthGone);
    EXPECT_LT(depthGone, deviceGone);
    // Shutting the library down is left to close().
    EXPECT_EQ(run.count("driver shutdown"), 0);
}

TEST(Disposal, OfACameraNeverInitialisedTouchesNothing)
{
    // Constructed and destroyed without start(), so not even the library may be initialised.
    const auto run = runInChild({}, [](Facts&, const std::string&) { DepthCamera camera; });
    ASSERT_TRUE(run.finished()) << run.outcome;
    EXPECT_TRUE(run.events.empty());
    EXPECT_EQ(run.output, "");
}

}  // namespace
