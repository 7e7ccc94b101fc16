// The device as the library reports it: one device, its sensors' video modes, fields of view,
// and the depth-to-world converter the library builds from them.

#include "NominalCamera.h"
#include "OniSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <tuple>
#include <vector>

// Beside OniVideoMode in the global namespace, where the test macros look for them.
static bool operator==(const OniVideoMode& a, const OniVideoMode& b)
{
    // OniVideoMode is a plain C struct without a comparison of its own, so the test macros and the
    // vector comparisons below rely on this one. All four fields must agree exactly, the frame
    // rate included.
    return a.pixelFormat == b.pixelFormat && a.resolutionX == b.resolutionX && a.resolutionY == b.resolutionY
           && a.fps == b.fps;
}

// Failure messages print a mode through this. The pixel format is an enum and comes out as its
// number, so 320 x 240 in 100 µm depth at 60 frames reads "format 101, 320 x 240 @ 60".
static std::ostream& operator<<(std::ostream& out, const OniVideoMode& m)
{
    return out << "format " << m.pixelFormat << ", " << m.resolutionX << " x " << m.resolutionY << " @ " << m.fps;
}

namespace {

// Both angles are in radians, as the tangents taken of them below require. They are what a case
// expects when it sets no field of view itself.
const double defaultHfov = nominalHfov;
const double defaultVfov = nominalVfov;

TEST(Layout, PutsTheDriverBesideALinkToTheSystemsLibrary)
{
    namespace fs = std::filesystem;
    const fs::path folder = DCV_VIRTUAL_OPENNI2_DIR;
    // is_symlink looks at the link itself and would also accept one that leads nowhere. The
    // canonical path in the next check needs an existing target and throws without one, which
    // fails the test too.
    ASSERT_TRUE(fs::is_symlink(folder / "libOpenNI2.so.0"));
    EXPECT_TRUE(fs::is_regular_file(fs::canonical(folder / "libOpenNI2.so.0")));
    // Both sides are resolved before they are compared, so a link somewhere in the folder's own
    // path cannot make one directory look like two. The library's real file has to lie outside
    // this folder.
    EXPECT_NE(fs::canonical(folder / "libOpenNI2.so.0").parent_path(), fs::canonical(folder));
    // OpenNI2 looks for its drivers under OpenNI2/Drivers, so the names of these directories are
    // part of what makes the camera findable.
    EXPECT_TRUE(fs::is_regular_file(folder / "OpenNI2" / "Drivers" / "libVirtualCamera.so.0"));
}

TEST(Device, IsTheOnlyOneTheLibraryFinds)
{
    OniSession session({});
    ASSERT_EQ(session.status(), ONI_STATUS_OK) << session.error();
    OniDeviceInfo* devices = nullptr;
    int count = 0;
    ASSERT_EQ(oniGetDeviceList(&devices, &count), ONI_STATUS_OK);
    // This has to stop the test on a wrong count, because the lines after it read the first entry,
    // which an empty list does not have.
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(devices[0].uri, "virtualcam://0");
    EXPECT_STREQ(devices[0].name, "Virtual Camera");
    // The library allocated the list and has to release it. The strings compared above belong to
    // that list, so the release comes after the last look at them.
    oniReleaseDeviceList(devices);
}

// One configuration and what must follow from it: the single mode each sensor offers, and the
// fields of view in radians, which both sensors share.
struct ModeCase {
    const char* name;
    Environment settings;
    OniVideoMode depth;
    OniVideoMode color;
    double hfov;
    double vfov;
};

// The test framework prints a case through this operator and finds it because it stands in the
// namespace of ModeCase. Without it a failing case would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const ModeCase& c)
{
    return out << c.name;
}

class Modes : public testing::TestWithParam<ModeCase> {};

// Follows each expected mode through every place that reports it: the sensor's list, the new
// stream's property, and the first frame with its size and layout. The session is declared before
// the device and the stream, so it is destroyed after them; keep that order.
TEST_P(Modes, AreOfferedReportedAndFramedAsConfigured)
{
    const auto& c = GetParam();
    OniSession session(c.settings);
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();

    for (const auto& [type, expected] : {std::pair{ONI_SENSOR_DEPTH, c.depth}, std::pair{ONI_SENSOR_COLOR, c.color}}) {
        SCOPED_TRACE(type == ONI_SENSOR_DEPTH ? "depth" : "color");
        const OniSensorInfo* info = oniDeviceGetSensorInfo(device.get(), type);
        ASSERT_NE(info, nullptr);
        // None of these cases asks for further modes, so the start mode must be the only one. The
        // stop here also guards the read of the first entry below.
        ASSERT_EQ(info->numSupportedVideoModes, 1);
        EXPECT_EQ(info->pSupportedVideoModes[0], expected);

        const Stream stream = createStream(device, type);
        ASSERT_TRUE(stream);
        const auto mode = videoMode(stream);
        ASSERT_TRUE(mode);
        EXPECT_EQ(*mode, expected);
        // A property that cannot be read becomes -1, which no expected angle equals, so it fails
        // the comparison instead of ending the test. The expected double is narrowed first because
        // the stream reports a float.
        EXPECT_FLOAT_EQ(floatProperty(stream, ONI_STREAM_PROPERTY_HORIZONTAL_FOV).value_or(-1.0f),
                        static_cast<float>(c.hfov));
        EXPECT_FLOAT_EQ(floatProperty(stream, ONI_STREAM_PROPERTY_VERTICAL_FOV).value_or(-1.0f),
                        static_cast<float>(c.vfov));

        ASSERT_EQ(oniStreamStart(stream.get()), ONI_STATUS_OK);
        const Frame frame = readFrame(stream);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->sensorType, type);
        EXPECT_EQ(frame->videoMode, expected);
        EXPECT_EQ(frame->width, expected.resolutionX);
        EXPECT_EQ(frame->height, expected.resolutionY);
        EXPECT_EQ(frame->croppingEnabled, FALSE);
        EXPECT_EQ(frame->cropOriginX, 0);
        EXPECT_EQ(frame->cropOriginY, 0);
        // The size of a JPEG image depends on its content, so only the uncompressed formats have a
        // row length and a data size that can be worked out from the mode.
        if (expected.pixelFormat != ONI_PIXEL_FORMAT_JPEG) {
            // Depth takes 2 bytes a pixel, RGB888 3 and YUV422 2. For the 320 x 180 YUV422 case
            // that gives a stride of 640 and 640 * 180 = 115200 bytes, with no padding allowed at
            // the end of a row.
            const int bytesPerPixel = type == ONI_SENSOR_DEPTH                          ? 2
                                      : expected.pixelFormat == ONI_PIXEL_FORMAT_RGB888 ? 3
                                                                                        : 2;
            EXPECT_EQ(frame->stride, expected.resolutionX * bytesPerPixel);
            EXPECT_EQ(frame->dataSize, frame->stride * expected.resolutionY);
        }
    }
}

// Colour takes the depth size unless it has its own: a depth size of 320x240 alone makes both
// sensors 320 x 240, while a colour size of 320x180 leaves depth at 640 x 480. The frame rate goes
// to both, and a rate of 0 is reported as 0. The last argument turns a case's name into part of
// the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Configurations, Modes,
    testing::Values(
        ModeCase{"Defaults",
                 {{"VIRTUALCAM_FPS", "30"}},
                 {ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 30},
                 {ONI_PIXEL_FORMAT_RGB888, 640, 480, 30},
                 defaultHfov,
                 defaultVfov},
        ModeCase{"HundredMicrometresSmallAndSlow",
                 {{"VIRTUALCAM_DEPTH_FORMAT", "101"}, {"VIRTUALCAM_DEPTH_SIZE", "320x240"}, {"VIRTUALCAM_FPS", "15"}},
                 {ONI_PIXEL_FORMAT_DEPTH_100_UM, 320, 240, 15},
                 {ONI_PIXEL_FORMAT_RGB888, 320, 240, 15},
                 defaultHfov,
                 defaultVfov},
        ModeCase{"ColourOfItsOwnSizeAndFormat",
                 {{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_COLOR_SIZE", "320x180"}, {"VIRTUALCAM_COLOR_FORMAT", "yuv422"}},
                 {ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 0},
                 {ONI_PIXEL_FORMAT_YUV422, 320, 180, 0},
                 defaultHfov,
                 defaultVfov},
        ModeCase{"JpegColour",
                 {{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_COLOR_FORMAT", "jpeg"}},
                 {ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 0},
                 {ONI_PIXEL_FORMAT_JPEG, 640, 480, 0},
                 defaultHfov,
                 defaultVfov},
        ModeCase{"FieldsOfViewOfTheirOwn",
                 {{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_HFOV", "1.25"}, {"VIRTUALCAM_VFOV", "0.75"}},
                 {ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 0},
                 {ONI_PIXEL_FORMAT_RGB888, 640, 480, 0},
                 1.25,
                 0.75},
        ModeCase{"OtherDepthFormat",
                 {{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_DEPTH_FORMAT", "102"}, {"VIRTUALCAM_DEPTH_SIZE", "64x48"}},
                 {ONI_PIXEL_FORMAT_SHIFT_9_2, 64, 48, 0},
                 {ONI_PIXEL_FORMAT_RGB888, 64, 48, 0},
                 defaultHfov,
                 defaultVfov}),
    [](const testing::TestParamInfo<ModeCase>& testCase) { return std::string(testCase.param.name); });

// Tries modes on a depth stream of the default configuration that is created but not started.
class SetVideoMode : public testing::Test {
protected:
    // The device is opened here and not in a constructor because the fatal assertions need a
    // function returning void. When one of them fails, the framework skips the test's body, so the
    // bodies can use the stream without checking it again.
    void SetUp() override
    {
        device_ = openDevice();
        ASSERT_TRUE(device_) << oniGetExtendedError();
        depth_ = createStream(device_, ONI_SENSOR_DEPTH);
        ASSERT_TRUE(depth_);
    }

    OniStatus set(const OniVideoMode& mode)
    {
        return oniStreamSetProperty(depth_.get(), ONI_STREAM_PROPERTY_VIDEO_MODE, &mode, sizeof mode);
    }

    // The order of these three members matters: the session is built first and destroyed last, so
    // the library is up for as long as the device and the stream are held.
    OniSession session_{Environment{}};
    Device device_;
    Stream depth_;
};

TEST_F(SetVideoMode, AcceptsTheModeItOffers)
{
    const OniSensorInfo* info = oniDeviceGetSensorInfo(device_.get(), ONI_SENSOR_DEPTH);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(set(info->pSupportedVideoModes[0]), ONI_STATUS_OK);
    // If the mode cannot be read, the comparison is made with an all-zero mode, which differs from
    // what is offered and so fails.
    EXPECT_EQ(videoMode(depth_).value_or(OniVideoMode{}), info->pSupportedVideoModes[0]);
}

TEST_F(SetVideoMode, RefusesModesItDoesNotOffer)
{
    const OniVideoMode offered{ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 30};
    // Each of these differs from the offered mode in one respect only: the format, the size or the
    // rate. A check that ignored any of the three would let one through. Afterwards the stream
    // must still be in its old mode.
    for (const OniVideoMode& other : {OniVideoMode{ONI_PIXEL_FORMAT_DEPTH_100_UM, 640, 480, 30},
                                      OniVideoMode{ONI_PIXEL_FORMAT_DEPTH_1_MM, 320, 240, 30},
                                      OniVideoMode{ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 60}}) {
        EXPECT_NE(set(other), ONI_STATUS_OK) << other;
    }
    EXPECT_EQ(videoMode(depth_).value_or(OniVideoMode{}), offered);
}

TEST_F(SetVideoMode, RefusesAValueOfTheWrongSize)
{
    // A lone int is shorter than an OniVideoMode. The size passed along is the only thing that
    // tells the two apart, so it has to be checked before the value is read as a mode.
    const int notAMode = 640;
    EXPECT_NE(oniStreamSetProperty(depth_.get(), ONI_STREAM_PROPERTY_VIDEO_MODE, &notAMode, sizeof notAMode),
              ONI_STATUS_OK);
}

// Beside the mode a sensor starts in, the modes asked for; the start mode stays the first.
class OtherModes : public testing::Test {
protected:
    // The device was already opened by its member initialiser, where no assertion can stand, so
    // the result is checked here before a stream is made from it.
    void SetUp() override
    {
        ASSERT_TRUE(device_) << oniGetExtendedError();
        depth_ = createStream(device_, ONI_SENSOR_DEPTH);
        ASSERT_TRUE(depth_);
    }

    // Copies the sensor's modes in their listed order, so a whole list can be compared at once. A
    // sensor the device lacks gives an empty list, which then fails the comparison instead of
    // dereferencing null.
    static std::vector<OniVideoMode> offered(const Device& device, OniSensorType type)
    {
        const OniSensorInfo* info = oniDeviceGetSensorInfo(device.get(), type);
        if (info == nullptr) {
            return {};
        }
        return {info->pSupportedVideoModes, info->pSupportedVideoModes + info->numSupportedVideoModes};
    }

    OniStatus set(const Stream& stream, const OniVideoMode& mode)
    {
        return oniStreamSetProperty(stream.get(), ONI_STREAM_PROPERTY_VIDEO_MODE, &mode, sizeof mode);
    }

    // The depth list names the start mode, 640x480@30, a second time on purpose, to show that it
    // is not listed twice. The colour list does not contain its start mode.
    OniSession session_{Environment{{"VIRTUALCAM_DEPTH_MODES", "320x240@60,640x480@30"},
                                    {"VIRTUALCAM_COLOR_MODES", "1280x1024@30,320x240@60"}}};
    // Opened while the fixture is being built, which works only because the session is declared
    // above it and so has been initialised by then.
    Device device_ = openDevice();
    Stream depth_;
    const OniVideoMode small_{ONI_PIXEL_FORMAT_DEPTH_1_MM, 320, 240, 60};
};

TEST_F(OtherModes, AreListedAfterTheStartModeEachOnce)
{
    // Two modes were asked for and one starts the sensor, yet only two are expected, as the
    // repeated start mode is dropped. Colour has no repeat and shows three, the added ones in the
    // order they were asked for.
    EXPECT_EQ(offered(device_, ONI_SENSOR_DEPTH),
              (std::vector<OniVideoMode>{{ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 30}, small_}));
    EXPECT_EQ(offered(device_, ONI_SENSOR_COLOR), (std::vector<OniVideoMode>{{ONI_PIXEL_FORMAT_RGB888, 640, 480, 30},
                                                                             {ONI_PIXEL_FORMAT_RGB888, 1280, 1024, 30},
                                                                             {ONI_PIXEL_FORMAT_RGB888, 320, 240, 60}}));
    EXPECT_EQ(videoMode(depth_).value_or(OniVideoMode{}), (OniVideoMode{ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 30}));
}

// Frames, their pace and the library's converter all follow the mode set.
TEST_F(OtherModes, AreTakenWhileStoppedAndFramedAndConvertedAccordingly)
{
    ASSERT_EQ(set(depth_, small_), ONI_STATUS_OK);
    EXPECT_EQ(videoMode(depth_).value_or(OniVideoMode{}), small_);
    ASSERT_EQ(oniStreamStart(depth_.get()), ONI_STATUS_OK);
    // The mode tried here is one the sensor offers, so only the fact that the stream is running
    // can be the reason for refusing it.
    EXPECT_NE(set(depth_, OniVideoMode{ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 30}), ONI_STATUS_OK)
        << "a running stream changed its mode";
    const Frame frame = readFrame(depth_);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->videoMode, small_);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    EXPECT_EQ(frame->stride, 640);
    // Multiplying before dividing keeps rounding from adding up: frame 1 is at 16666 µs, frame 2
    // at 33333 and frame 3 at 50000. At the start mode's 30 frames a second, frame 1 would be at
    // 33333.
    EXPECT_EQ(frame->timestamp, static_cast<std::uint64_t>(frame->frameIndex) * 1000000u / 60u);
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // Column 319 is the last one of the new width and lies 0.496875 of the view right of the
    // centre. A converter still working with 640 columns would put it at 319 / 640 - 0.5, about
    // -0.002, almost on the axis.
    ASSERT_EQ(oniCoordinateConverterDepthToWorld(depth_.get(), 319.0f, 0.0f, 1000.0f, &x, &y, &z), ONI_STATUS_OK);
    EXPECT_NEAR(x, (319.0 / 320.0 - 0.5) * 1000.0 * 2.0 * std::tan(defaultHfov / 2.0), 0.01);

    // Colour changes its mode while the depth stream is still running, so the refusal above
    // concerns a stream's own state and not the whole device.
    const Stream color = createStream(device_, ONI_SENSOR_COLOR);
    const OniVideoMode large{ONI_PIXEL_FORMAT_RGB888, 1280, 1024, 30};
    ASSERT_EQ(set(color, large), ONI_STATUS_OK);
    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
    const Frame colorFrame = readFrame(color);
    ASSERT_TRUE(colorFrame);
    EXPECT_EQ(colorFrame->width, 1280);
    EXPECT_EQ(colorFrame->dataSize, 1280 * 3 * 1024);
}

TEST_F(OtherModes, AreRefusedInAnotherFormat)
{
    // Size and rate are those of an offered mode and only the format differs: the modes asked for
    // exist in the sensor's configured format alone.
    EXPECT_NE(set(depth_, OniVideoMode{ONI_PIXEL_FORMAT_DEPTH_100_UM, 320, 240, 60}), ONI_STATUS_OK);
}

TEST(SetModeFailure, RefusesEveryModeEvenAnOfferedOne)
{
    OniSession session({{"VIRTUALCAM_DEPTH_MODES", "320x240@60"}, {"VIRTUALCAM_FAIL", "set-mode"}});
    const Device device = openDevice();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    ASSERT_TRUE(depth);
    // This mode is in the list given above, so the refusal can only come from the failure that was
    // asked for.
    const OniVideoMode small{ONI_PIXEL_FORMAT_DEPTH_1_MM, 320, 240, 60};
    EXPECT_NE(oniStreamSetProperty(depth.get(), ONI_STREAM_PROPERTY_VIDEO_MODE, &small, sizeof small), ONI_STATUS_OK);
}

TEST(Settings, RefuseAModeListThatIsNotOne)
{
    // Each text breaks the form WIDTHxHEIGHT@RATE in another way: no rate, nothing after the @, a
    // width of zero, a negative rate, and no numbers at all.
    for (const char* list : {"320x240", "320x240@", "0x240@30", "320x240@-1", "fast"}) {
        OniSession session(Environment{{"VIRTUALCAM_DEPTH_MODES", list}});
        EXPECT_FALSE(openDevice()) << list;
        // The error text has to name the setting at fault. It is read while the session is still
        // up and right after the failed opening.
        EXPECT_NE(std::string(oniGetExtendedError()).find("VIRTUALCAM_DEPTH_MODES"), std::string::npos) << list;
    }
}

// The colour camera's two automatic settings, on at first as on most cameras; the depth
// stream has neither. Each failure word takes its own away, as `mirroring` takes mirroring.
struct SwitchCase {
    const char* name;
    const char* failure;  // empty: none
    OniSensorType sensor;
    int property;
    bool supported;
};

class StreamSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(StreamSwitches, AreSupportedAsConfigured)
{
    const SwitchCase& c = GetParam();
    Environment settings;
    if (*c.failure != '\0') {
        settings.push_back({"VIRTUALCAM_FAIL", c.failure});
    }
    OniSession session(settings);
    const Device device = openDevice();
    const Stream stream = createStream(device, c.sensor);
    ASSERT_TRUE(stream);
    EXPECT_EQ(oniStreamIsPropertySupported(stream.get(), c.property), c.supported ? TRUE : FALSE);
    // Starts as FALSE so that the value has a defined content even when the read is refused. The
    // size goes in as the room available, and the library may write to it.
    OniBool value = FALSE;
    int size = sizeof value;
    const OniStatus read = oniStreamGetProperty(stream.get(), c.property, &value, &size);
    EXPECT_EQ(read == ONI_STATUS_OK, c.supported);
    // Mirroring starts switched off, the two automatic settings switched on.
    const bool initially = c.property != ONI_STREAM_PROPERTY_MIRRORING;
    if (c.supported) {
        EXPECT_EQ(value != FALSE, initially);
        // Sets the opposite of the initial value. Writing the same value again would pass even if
        // the stream ignored it.
        ASSERT_EQ(setIntProperty(stream, c.property, initially ? FALSE : TRUE), ONI_STATUS_OK);
        ASSERT_EQ(oniStreamGetProperty(stream.get(), c.property, &value, &size), ONI_STATUS_OK);
        EXPECT_EQ(value != FALSE, !initially);
    } else {
        EXPECT_NE(setIntProperty(stream, c.property, TRUE), ONI_STATUS_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Properties, StreamSwitches,
    testing::Values(
        SwitchCase{"ColourAutoExposure", "", ONI_SENSOR_COLOR, ONI_STREAM_PROPERTY_AUTO_EXPOSURE, true},
        SwitchCase{"ColourAutoWhiteBalance", "", ONI_SENSOR_COLOR, ONI_STREAM_PROPERTY_AUTO_WHITE_BALANCE, true},
        SwitchCase{"DepthAutoExposure", "", ONI_SENSOR_DEPTH, ONI_STREAM_PROPERTY_AUTO_EXPOSURE, false},
        SwitchCase{"DepthMirroring", "", ONI_SENSOR_DEPTH, ONI_STREAM_PROPERTY_MIRRORING, true},
        SwitchCase{"FailedAutoExposure", "auto-exposure", ONI_SENSOR_COLOR, ONI_STREAM_PROPERTY_AUTO_EXPOSURE, false},
        SwitchCase{"FailedAutoWhiteBalance", "auto-white-balance", ONI_SENSOR_COLOR,
                   ONI_STREAM_PROPERTY_AUTO_WHITE_BALANCE, false},
        SwitchCase{"FailedMirroring", "mirroring", ONI_SENSOR_COLOR, ONI_STREAM_PROPERTY_MIRRORING, false}),
    [](const testing::TestParamInfo<SwitchCase>& testCase) { return std::string(testCase.param.name); });

// The size is held as float so that the four points built from it in the test have the same tuple
// type as those written out as literals.
struct WorldCase {
    const char* name;
    Environment settings;
    float width;
    float height;
    double hfov;
    double vfov;
};

class DepthToWorld : public testing::TestWithParam<WorldCase> {};

TEST_P(DepthToWorld, FollowsTheModeAndFieldsOfView)
{
    const auto& c = GetParam();
    OniSession session(c.settings);
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    ASSERT_TRUE(depth);
    // How wide and how high the view is per unit of distance. With a horizontal field of 1.2
    // radians the first is 2 * tan(0.6), about 1.368, so at 1000 mm the image spans some 1368 mm.
    const double xz = 2.0 * std::tan(c.hfov / 2.0);
    const double yz = 2.0 * std::tan(c.vfov / 2.0);
    // The first corner, the centre, the last pixel and an arbitrary point, each at another
    // distance. The centre must come out at zero in x and y; the other points would expose a
    // swapped axis or a wrong sign.
    for (const auto& [u, v, z] :
         {std::tuple{0.0f, 0.0f, 1000.0f}, std::tuple{c.width / 2.0f, c.height / 2.0f, 3000.0f},
          std::tuple{c.width - 1.0f, c.height - 1.0f, 500.0f}, std::tuple{17.0f, 5.0f, 2345.0f}}) {
        float x = 0.0f;
        float y = 0.0f;
        float worldZ = 0.0f;
        ASSERT_EQ(oniCoordinateConverterDepthToWorld(depth.get(), u, v, z, &x, &y, &worldZ), ONI_STATUS_OK);
        EXPECT_NEAR(x, (u / c.width - 0.5) * z * xz, 0.01) << u << "," << v;
        // Image rows count downwards while the world's y points up, hence the reversed difference.
        // With a vertical field of 0.8 radians, row 0 at 1000 mm lies at 0.5 * 1000 * 2 *
        // tan(0.4), about +423 mm.
        EXPECT_NEAR(y, (0.5 - v / c.height) * z * yz, 0.01) << u << "," << v;
        EXPECT_FLOAT_EQ(worldZ, z);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, DepthToWorld,
    testing::Values(WorldCase{"Default", {}, 640.0f, 480.0f, defaultHfov, defaultVfov},
                    WorldCase{
                        "OwnSizeAndFieldsOfView",
                        {{"VIRTUALCAM_DEPTH_SIZE", "320x200"}, {"VIRTUALCAM_HFOV", "1.2"}, {"VIRTUALCAM_VFOV", "0.8"}},
                        320.0f,
                        200.0f,
                        1.2,
                        0.8}),
    [](const testing::TestParamInfo<WorldCase>& testCase) { return std::string(testCase.param.name); });

TEST(Settings, AreReadAgainAtEachInitialisation)
{
    // Each pass ends its session before the next one begins, all in one process. Settings kept
    // from the first pass would show as a width of 320 in the second.
    for (const auto& [size, width] : {std::pair{"320x240", 320}, std::pair{"160x120", 160}}) {
        OniSession session(Environment{{"VIRTUALCAM_DEPTH_SIZE", size}});
        const Device device = openDevice();
        ASSERT_TRUE(device) << oniGetExtendedError();
        const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
        ASSERT_TRUE(depth);
        EXPECT_EQ(videoMode(depth).value_or(OniVideoMode{}).resolutionX, width);
    }
}

TEST(Timing, StampsFramesInMicrosecondsAtTheConfiguredRate)
{
    OniSession session({{"VIRTUALCAM_FPS", "60"}, {"VIRTUALCAM_DEPTH_SIZE", "64x48"}});
    const Device device = openDevice();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    ASSERT_TRUE(depth);
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
    // One below the first possible index, so that a frame numbered 0 counts as an advance.
    int previousIndex = -1;
    for (int i = 0; i < 4; ++i) {
        const Frame frame = readFrame(depth);
        ASSERT_TRUE(frame);
        // Indices need only grow, not follow one another, so a frame missed by a slow reader does
        // no harm. The timestamp is worked out from the frame's own index and holds across such a
        // gap.
        EXPECT_GT(frame->frameIndex, previousIndex);
        EXPECT_EQ(frame->timestamp, static_cast<std::uint64_t>(frame->frameIndex) * 1000000u / 60u);
        previousIndex = frame->frameIndex;
    }
}

// Stamped with the time of day, the frames' timestamps lie between the stream's start and the
// moment each was read, in the order they were taken.
TEST(Timing, StampsFramesWithTheTimeOfDayOnTheWallClock)
{
    // Microseconds since the system clock's epoch, the unit and type of a frame's timestamp, so
    // the two can be compared directly.
    const auto now = [] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    OniSession session({{"VIRTUALCAM_CLOCK", "wall"}, {"VIRTUALCAM_DEPTH_SIZE", "64x48"}});
    const Device device = openDevice();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    ASSERT_TRUE(depth);
    // Taken before the stream starts, so that it is a lower bound for the first frame. After that
    // each frame's timestamp is the bound for the next, which rules out two equal ones.
    std::uint64_t previous = now();
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
    for (int i = 0; i < 3; ++i) {
        const Frame frame = readFrame(depth);
        ASSERT_TRUE(frame);
        EXPECT_GT(frame->timestamp, previous);
        EXPECT_LE(frame->timestamp, now());
        previous = frame->timestamp;
    }
}

}  // namespace
