// The infrared sensor, the projector's emitter and a device whose infrared and colour sensors
// cannot stream at once, through the real library.

#include "OniSession.h"
#include "SceneInfrared.h"

#include <PS1080.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using namespace virtualcam;

// These must agree with the 160x120 that smallStill configures: expected images of this size are
// compared pixel by pixel with the sensor's frames, and the pixel counts below are derived from
// it.
constexpr int width = 160;
constexpr int height = 120;

// What the sensor must send for a frame of the scene at the test's size.
cv::Mat expectedInfrared(int frameIndex, bool emitterOn)
{
    return sceneInfrared({width, height}, frameIndex, emitterOn);
}

// Appends the common settings to the ones a test passes, so a test names only what is special to
// it. The depth size also sets the mode the infrared sensor starts in, which is why the first test
// expects 160x120 at the head of the infrared modes.
Environment smallStill(Environment more = {})
{
    more.insert(more.end(), {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_FPS", "0"}});
    return more;
}

// Hands over the first `size` bytes of a 64-bit value. On a little-endian machine these are the
// low bytes, so 1 arrives as 1 whether 1, 2, 4 or 8 bytes are announced.
OniStatus setEmitter(const Device& device, int size, std::uint64_t value)
{
    return oniDeviceSetProperty(device.get(), XN_MODULE_PROPERTY_EMITTER_STATE, &value, size);
}

// Gives nothing when the property cannot be read. An empty optional equals no number, so a
// comparison with 0 or 1 then fails as it should.
std::optional<int> emitterState(const Device& device)
{
    // Starting at -1 keeps a read that reports success but writes nothing from passing for an
    // emitter that is off.
    int on = -1;
    int size = sizeof on;
    if (oniDeviceGetProperty(device.get(), XN_MODULE_PROPERTY_EMITTER_STATE, &on, &size) != ONI_STATUS_OK) {
        return std::nullopt;
    }
    return on;
}

TEST(Infrared, IsASensorOfSixteenBitGreyWithItsOwnModes)
{
    OniSession session(smallStill({{"VIRTUALCAM_IR_MODES", "640x480@30,1280x1024@30"}}));
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const OniSensorInfo* info = oniDeviceGetSensorInfo(device.get(), ONI_SENSOR_IR);
    ASSERT_NE(info, nullptr);
    // Asserted, not just expected: the loop below indexes three modes. They are the start mode
    // followed by the two from the setting, in the order given there.
    ASSERT_EQ(info->numSupportedVideoModes, 3);
    const int sizes[3][2] = {{160, 120}, {640, 480}, {1280, 1024}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(info->pSupportedVideoModes[i].pixelFormat, ONI_PIXEL_FORMAT_GRAY16);
        EXPECT_EQ(info->pSupportedVideoModes[i].resolutionX, sizes[i][0]);
        EXPECT_EQ(info->pSupportedVideoModes[i].resolutionY, sizes[i][1]);
    }
}

TEST(Infrared, ShowsTheScenesReflectanceWithTheProjectorsPatternInTenBits)
{
    OniSession session(smallStill());
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const Stream infrared = createStream(device, ONI_SENSOR_IR);
    ASSERT_TRUE(infrared);
    ASSERT_EQ(oniStreamStart(infrared.get()), ONI_STATUS_OK);
    const Frame frame = readFrame(infrared);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.get()->sensorType, ONI_SENSOR_IR);
    // The library keeps the newest frame only: on a busy machine the first read may be a later one.
    const cv::Mat image = imageOf(*frame.get(), CV_16UC1);
    // The expected picture is built for the index the frame itself carries, so the comparison
    // holds whichever frame was read first.
    const cv::Mat expected = expectedInfrared(frame.get()->frameIndex, true);
    // The infinity norm is the largest difference at any single pixel, so 0.0 means that the two
    // pictures are identical.
    EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0.0);
    double highest = 0.0;
    cv::minMaxLoc(image, nullptr, &highest);
    EXPECT_LT(highest, 1 << infraredSignificantBits);
    // The pattern is there: the same scene without it differs in about one pixel in eight.
    const int lit = cv::countNonZero(expected != expectedInfrared(frame.get()->frameIndex, false));
    // With 19200 pixels the bounds are 1600 and 3200, on either side of the 2400 that one in eight
    // would give. They leave room for chance but catch a pattern that is missing or covers far too
    // much.
    EXPECT_GT(lit, width * height / 12);
    EXPECT_LT(lit, width * height / 6);
}

TEST(Infrared, IsNotOfferedByADeviceWithout)
{
    OniSession session(smallStill({{"VIRTUALCAM_IR", "absent"}}));
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    // The sensor has to be missing both from the device's description and when a stream is asked
    // for.
    EXPECT_EQ(oniDeviceGetSensorInfo(device.get(), ONI_SENSOR_IR), nullptr);
    EXPECT_FALSE(createStream(device, ONI_SENSOR_IR));
}

TEST(Emitter, OffTakesTheDepthAndThePatternAway)
{
    OniSession session(smallStill());
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    EXPECT_TRUE(oniDeviceIsPropertySupported(device.get(), XN_MODULE_PROPERTY_EMITTER_STATE));
    EXPECT_EQ(emitterState(device), 1);
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    const Stream infrared = createStream(device, ONI_SENSOR_IR);
    ASSERT_TRUE(depth && infrared);
    // Both streams run before the emitter is switched, so the test shows that the change reaches
    // streams already sending.
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
    ASSERT_EQ(oniStreamStart(infrared.get()), ONI_STATUS_OK);
    const Frame before = readFrame(depth);
    ASSERT_TRUE(before);
    // Every pixel has a depth while the emitter is on; the empty frame looked for later can
    // therefore be put down to the switch.
    EXPECT_EQ(cv::countNonZero(imageOf(*before.get(), CV_16UC1)), width * height);

    ASSERT_EQ(setEmitter(device, 4, 0), ONI_STATUS_OK);
    EXPECT_EQ(emitterState(device), 0);
    // Frames made before the switch may still be on their way.
    bool depthGone = false;
    // Up to five frames are read and the first one without any depth ends the search. A single
    // pixel still measured makes a frame count as an old one.
    for (int i = 0; i < 5 && !depthGone; ++i) {
        const Frame frame = readFrame(depth);
        ASSERT_TRUE(frame);
        depthGone = cv::countNonZero(imageOf(*frame.get(), CV_16UC1)) == 0;
    }
    EXPECT_TRUE(depthGone);
    bool plain = false;
    for (int i = 0; i < 5 && !plain; ++i) {
        const Frame frame = readFrame(infrared);
        ASSERT_TRUE(frame);
        // The scene without the pattern is computed anew for each frame's index, as the loop may
        // read several frames before one matches.
        const cv::Mat withoutPattern = expectedInfrared(frame.get()->frameIndex, false);
        plain = cv::norm(imageOf(*frame.get(), CV_16UC1), withoutPattern, cv::NORM_INF) == 0.0;
    }
    EXPECT_TRUE(plain);
}

TEST(Emitter, TakesTheIntegerSizesPs1080DevicesTake)
{
    OniSession session(smallStill());
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    // Each size switches the emitter off and on again, so a write that is accepted but ignored
    // shows up in one of the two readings.
    for (const int size : {1, 2, 4, 8}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(setEmitter(device, size, 0), ONI_STATUS_OK);
        EXPECT_EQ(emitterState(device), 0);
        ASSERT_EQ(setEmitter(device, size, 1), ONI_STATUS_OK);
        EXPECT_EQ(emitterState(device), 1);
    }
    // The loop leaves the emitter on. A refused write of 0 with a size of three bytes must not
    // change that, so the state still reads 1.
    EXPECT_NE(setEmitter(device, 3, 0), ONI_STATUS_OK);
    EXPECT_EQ(emitterState(device), 1);
}

TEST(Emitter, IsNotAPropertyOfADeviceWithout)
{
    OniSession session(smallStill({{"VIRTUALCAM_EMITTER", "unsupported"}}));
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    EXPECT_FALSE(oniDeviceIsPropertySupported(device.get(), XN_MODULE_PROPERTY_EMITTER_STATE));
    EXPECT_EQ(setEmitter(device, 4, 0), ONI_STATUS_NOT_SUPPORTED);
    // This asks whether there is a value at all: an optional holding 0 would count as true and
    // fail here.
    EXPECT_FALSE(emitterState(device));
}

// The setting is passed to the camera and also becomes the end of the test's name, so it may hold
// only letters, digits and underscores.
struct Exclusion {
    const char* setting;
    bool bothAtOnce;
};

class InfraredWithColor : public testing::TestWithParam<Exclusion> {};

// Each sensor gets its turn as the one already streaming, so an exclusion that works in one
// direction only would be noticed.
TEST_P(InfraredWithColor, StreamTogetherOrEachOnlyWhileTheOtherIsStopped)
{
    OniSession session(smallStill({{"VIRTUALCAM_IR_WITH_COLOR", GetParam().setting}}));
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const Stream color = createStream(device, ONI_SENSOR_COLOR);
    const Stream infrared = createStream(device, ONI_SENSOR_IR);
    ASSERT_TRUE(color && infrared);
    const bool both = GetParam().bothAtOnce;

    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
    EXPECT_EQ(oniStreamStart(infrared.get()) == ONI_STATUS_OK, both);
    oniStreamStop(color.get());
    // With "together" the infrared stream is running since the attempt above, and this second
    // start must be answered with OK too. With "exclusive" it is the first start that can succeed,
    // now that colour has stopped.
    ASSERT_EQ(oniStreamStart(infrared.get()), ONI_STATUS_OK);
    EXPECT_EQ(oniStreamStart(color.get()) == ONI_STATUS_OK, both);
    // Infrared still delivers after colour's attempt to start, whether that attempt was accepted
    // or refused.
    EXPECT_TRUE(readFrame(infrared));
    if (both) {
        EXPECT_TRUE(readFrame(color));
    }
    oniStreamStop(infrared.get());
    // Stopping infrared must free the device for colour again, so the exclusion lasts no longer
    // than the stream that caused it.
    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
    EXPECT_TRUE(readFrame(color));
}

INSTANTIATE_TEST_SUITE_P(Devices, InfraredWithColor,
                         testing::Values(Exclusion{"together", true}, Exclusion{"exclusive", false}),
                         [](const testing::TestParamInfo<Exclusion>& param) {
                             return std::string(param.param.setting);
                         });

}  // namespace
