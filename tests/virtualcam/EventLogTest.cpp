// The event log: what a program did to the camera, line by line, for tests of that program.

#include "OniSession.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The library reads properties of its own accord (to build its converter); a program's own
// reads are not what these tests are about.
std::vector<std::string> withoutReads(std::vector<std::string> lines)
{
    // remove_if only moves the kept lines to the front, in their old order, and erase then cuts
    // off the leftover tail. The match is a search anywhere in the line, so a read of either a
    // device or a stream property goes, whatever follows it.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.find("get-property") != std::string::npos; }),
                lines.end());
    return lines;
}

TEST(EventLog, RecordsAViewersSessionInOrderWithThePropertyValuesItSet)
{
    TemporaryFolder folder;
    const std::string log = folder.file("events.log");
    {
        // The session lives in an inner scope so that it has ended, and "driver shutdown" has been
        // logged, before the log is read.
        OniSession session({{"VIRTUALCAM_LOG", log}, {"VIRTUALCAM_FPS", "0"}});
        Device device = openDevice();
        ASSERT_TRUE(device);
        Stream depth = createStream(device, ONI_SENSOR_DEPTH);
        ASSERT_EQ(setIntProperty(depth, ONI_STREAM_PROPERTY_MIRRORING, 0), ONI_STATUS_OK);
        ASSERT_TRUE(videoMode(depth));
        Stream color = createStream(device, ONI_SENSOR_COLOR);
        ASSERT_EQ(setIntProperty(color, ONI_STREAM_PROPERTY_MIRRORING, 0), ONI_STATUS_OK);
        const int registration = ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR;
        ASSERT_EQ(oniDeviceSetProperty(device.get(), ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION, &registration,
                                       sizeof registration),
                  ONI_STATUS_OK);
        ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
        ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
        ASSERT_TRUE(readFrame(depth));
        // The streams are still running here, so the expected stop lines come from releasing them.
        // The explicit resets fix the order as depth, color, device; leaving it to scope end would
        // release color first and swap the lines.
        depth.reset();
        color.reset();
        device.reset();
    }
    // A set-property line carries the property's number and then its value: "5 1" is image
    // registration set to depth-to-color.
    const std::vector<std::string> expected{
        "driver initialize",
        "device open",
        "device create-stream depth",
        "stream depth set-property 7 0",
        "device create-stream color",
        "stream color set-property 7 0",
        "device set-property 5 1",
        "stream depth start",
        "stream color start",
        "stream depth stop",
        "device destroy-stream depth",
        "stream color stop",
        "device destroy-stream color",
        "device close",
        "driver shutdown",
    };
    // The unfiltered lines are kept because the last check looks for a read, which withoutReads
    // drops from its own copy.
    const auto lines = readLines(log);
    EXPECT_EQ(withoutReads(lines), expected);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "stream depth get-property 3"), lines.end())
        << "the program's read of the video mode is missing";
}

TEST(EventLog, ShowsOtherValueSizesAndRefusedRequests)
{
    TemporaryFolder folder;
    const std::string log = folder.file("events.log");
    {
        OniSession session({{"VIRTUALCAM_LOG", log}, {"VIRTUALCAM_FAIL", "color-create,depth-start"}});
        // These handles are released in reverse order of declaration at scope end, which gives
        // destroy-stream, close and shutdown in that order.
        const Device device = openDevice();
        const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
        // An unreadable mode becomes a zeroed one instead of an access to an empty optional.
        const OniVideoMode mode = videoMode(depth).value_or(OniVideoMode{});
        ASSERT_EQ(oniStreamSetProperty(depth.get(), ONI_STREAM_PROPERTY_VIDEO_MODE, &mode, sizeof mode), ONI_STATUS_OK);
        ASSERT_EQ(setIntProperty(depth, ONI_STREAM_PROPERTY_MIRRORING, 1), ONI_STATUS_OK);
        EXPECT_FALSE(createStream(device, ONI_SENSOR_COLOR));
        EXPECT_NE(oniStreamStart(depth.get()), ONI_STATUS_OK);
    }
    // The 16-byte video mode is logged by its size, the int by its value. Refused requests end in
    // "failed", and a refused start leaves no stop line.
    const std::vector<std::string> expected{
        "driver initialize",
        "device open",
        "device create-stream depth",
        "stream depth set-property 3 size 16",
        "stream depth set-property 7 1",
        "device create-stream color failed",
        "stream depth start failed",
        "device destroy-stream depth",
        "device close",
        "driver shutdown",
    };
    EXPECT_EQ(withoutReads(readLines(log)), expected);
}

TEST(EventLog, AppendsSessionAfterSession)
{
    TemporaryFolder folder;
    const std::string log = folder.file("events.log");
    for (int i = 0; i < 2; ++i) {
        // Each pass opens and closes a whole session on the same path, so a log truncated at start
        // would hold two lines instead of four.
        OniSession session({{"VIRTUALCAM_LOG", log}});
    }
    // The parentheses around the vector keep the macro from splitting its arguments at the commas
    // inside the braces.
    EXPECT_EQ(readLines(log), (std::vector<std::string>{"driver initialize", "driver shutdown", "driver initialize",
                                                        "driver shutdown"}));
}

TEST(EventLog, NamesTheReasonWhenTheDeviceCannotBeUsed)
{
    TemporaryFolder folder;
    const std::string log = folder.file("events.log");
    {
        OniSession session({{"VIRTUALCAM_LOG", log}, {"VIRTUALCAM_SEQUENCE", folder.file("nowhere")}});
        EXPECT_FALSE(openDevice());
    }
    const auto lines = readLines(log);
    // This must be fatal, since the lines below index the vector without a bounds check.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "driver initialize");
    EXPECT_EQ(lines[1], "driver error VIRTUALCAM_SEQUENCE=" + folder.file("nowhere") + ": no such folder");
    EXPECT_EQ(lines[2], "driver shutdown");
}

}  // namespace
