// The device as the library reports it: one device, its sensors' video modes, fields of view,
// and the depth-to-world converter the library builds from them.

#include "NominalCamera.h"
#include "OniSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <tuple>

// Beside OniVideoMode in the global namespace, where the test macros look for them.
static bool operator==(const OniVideoMode& a, const OniVideoMode& b)
{
    return a.pixelFormat == b.pixelFormat && a.resolutionX == b.resolutionX && a.resolutionY == b.resolutionY
           && a.fps == b.fps;
}

static std::ostream& operator<<(std::ostream& out, const OniVideoMode& m)
{
    return out << "format " << m.pixelFormat << ", " << m.resolutionX << " x " << m.resolutionY << " @ " << m.fps;
}

namespace {

const double defaultHfov = nominalHfov;
const double defaultVfov = nominalVfov;

TEST(Layout, PutsTheDriverBesideALinkToTheSystemsLibrary)
{
    namespace fs = std::filesystem;
    const fs::path folder = DCV_VIRTUAL_OPENNI2_DIR;
    ASSERT_TRUE(fs::is_symlink(folder / "libOpenNI2.so.0"));
    EXPECT_TRUE(fs::is_regular_file(fs::canonical(folder / "libOpenNI2.so.0")));
    EXPECT_NE(fs::canonical(folder / "libOpenNI2.so.0").parent_path(), fs::canonical(folder));
    EXPECT_TRUE(fs::is_regular_file(folder / "OpenNI2" / "Drivers" / "libVirtualCamera.so.0"));
}

TEST(Device, IsTheOnlyOneTheLibraryFinds)
{
    OniSession session({});
    ASSERT_EQ(session.status(), ONI_STATUS_OK) << session.error();
    OniDeviceInfo* devices = nullptr;
    int count = 0;
    ASSERT_EQ(oniGetDeviceList(&devices, &count), ONI_STATUS_OK);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(devices[0].uri, "virtualcam://0");
    EXPECT_STREQ(devices[0].name, "Virtual Camera");
    oniReleaseDeviceList(devices);
}

struct ModeCase {
    const char* name;
    Environment settings;
    OniVideoMode depth;
    OniVideoMode color;
    double hfov;
    double vfov;
};

std::ostream& operator<<(std::ostream& out, const ModeCase& c)
{
    return out << c.name;
}

class Modes : public testing::TestWithParam<ModeCase> {};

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
        ASSERT_EQ(info->numSupportedVideoModes, 1);
        EXPECT_EQ(info->pSupportedVideoModes[0], expected);

        const Stream stream = createStream(device, type);
        ASSERT_TRUE(stream);
        const auto mode = videoMode(stream);
        ASSERT_TRUE(mode);
        EXPECT_EQ(*mode, expected);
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
        if (expected.pixelFormat != ONI_PIXEL_FORMAT_JPEG) {
            const int bytesPerPixel = type == ONI_SENSOR_DEPTH                          ? 2
                                      : expected.pixelFormat == ONI_PIXEL_FORMAT_RGB888 ? 3
                                                                                        : 2;
            EXPECT_EQ(frame->stride, expected.resolutionX * bytesPerPixel);
            EXPECT_EQ(frame->dataSize, frame->stride * expected.resolutionY);
        }
    }
}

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

class SetVideoMode : public testing::Test {
protected:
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

    OniSession session_{Environment{}};
    Device device_;
    Stream depth_;
};

TEST_F(SetVideoMode, AcceptsTheModeItOffers)
{
    const OniSensorInfo* info = oniDeviceGetSensorInfo(device_.get(), ONI_SENSOR_DEPTH);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(set(info->pSupportedVideoModes[0]), ONI_STATUS_OK);
    EXPECT_EQ(videoMode(depth_).value_or(OniVideoMode{}), info->pSupportedVideoModes[0]);
}

TEST_F(SetVideoMode, RefusesModesItDoesNotOffer)
{
    const OniVideoMode offered{ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 30};
    for (const OniVideoMode& other : {OniVideoMode{ONI_PIXEL_FORMAT_DEPTH_100_UM, 640, 480, 30},
                                      OniVideoMode{ONI_PIXEL_FORMAT_DEPTH_1_MM, 320, 240, 30},
                                      OniVideoMode{ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 60}}) {
        EXPECT_NE(set(other), ONI_STATUS_OK) << other;
    }
    EXPECT_EQ(videoMode(depth_).value_or(OniVideoMode{}), offered);
}

TEST_F(SetVideoMode, RefusesAValueOfTheWrongSize)
{
    const int notAMode = 640;
    EXPECT_NE(oniStreamSetProperty(depth_.get(), ONI_STREAM_PROPERTY_VIDEO_MODE, &notAMode, sizeof notAMode),
              ONI_STATUS_OK);
}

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
    const double xz = 2.0 * std::tan(c.hfov / 2.0);
    const double yz = 2.0 * std::tan(c.vfov / 2.0);
    for (const auto& [u, v, z] :
         {std::tuple{0.0f, 0.0f, 1000.0f}, std::tuple{c.width / 2.0f, c.height / 2.0f, 3000.0f},
          std::tuple{c.width - 1.0f, c.height - 1.0f, 500.0f}, std::tuple{17.0f, 5.0f, 2345.0f}}) {
        float x = 0.0f;
        float y = 0.0f;
        float worldZ = 0.0f;
        ASSERT_EQ(oniCoordinateConverterDepthToWorld(depth.get(), u, v, z, &x, &y, &worldZ), ONI_STATUS_OK);
        EXPECT_NEAR(x, (u / c.width - 0.5) * z * xz, 0.01) << u << "," << v;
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
    int previousIndex = -1;
    for (int i = 0; i < 4; ++i) {
        const Frame frame = readFrame(depth);
        ASSERT_TRUE(frame);
        EXPECT_GT(frame->frameIndex, previousIndex);
        EXPECT_EQ(frame->timestamp, static_cast<std::uint64_t>(frame->frameIndex) * 1000000u / 60u);
        previousIndex = frame->frameIndex;
    }
}

}  // namespace
