// A driver of several devices, each seeing the built-in scene from a pose of its own, with
// settings of its own, through the real library.

#include "NominalCamera.h"
#include "OniSession.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace virtualcam;

Environment small(Environment more = {})
{
    more.insert(more.end(), {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_FPS", "0"}});
    return more;
}

// The stream's first frame read, and its index (with frames back to back, one may be passed over).
cv::Mat firstDepth(const Device& device, int* index = nullptr)
{
    const Stream stream = createStream(device, ONI_SENSOR_DEPTH);
    EXPECT_TRUE(stream);
    if (!stream || oniStreamStart(stream.get()) != ONI_STATUS_OK) {
        return {};
    }
    const Frame frame = readFrame(stream);
    EXPECT_TRUE(frame);
    if (!frame) {
        return {};
    }
    if (index != nullptr) {
        *index = frame.get()->frameIndex;
    }
    return imageOf(*frame.get(), CV_16UC1).clone();
}

cv::Mat sceneDepth(const ScenePose& pose, int frameIndex = 0)
{
    cv::Mat depth(120, 160, CV_16UC1);
    renderSceneDepth(160, 120, nominalHfov, nominalVfov, frameIndex, depth.ptr<std::uint16_t>(), pose);
    return depth;
}

TEST(SeveralDevices, EachOneSeesTheSceneFromItsPose)
{
    OniSession session(small({{"VIRTUALCAM_DEVICES", "3"},
                              {"VIRTUALCAM_1_POSE", "500,0,0,-15,0,0"},
                              {"VIRTUALCAM_2_POSE", "0,300,-200,5,-10,3"}}));
    ASSERT_EQ(session.status(), ONI_STATUS_OK) << session.error();
    ASSERT_EQ(listedDevices(), 3);
    const ScenePose poses[] = {ScenePose{}, scenePose(500, 0, 0, -15, 0, 0), scenePose(0, 300, -200, 5, -10, 3)};
    for (int i = 0; i < 3; ++i) {
        const std::string uri = "virtualcam://" + std::to_string(i);
        const Device device = openDevice(uri.c_str());
        ASSERT_TRUE(device) << uri << ": " << oniGetExtendedError();
        int index = 0;
        const cv::Mat depth = firstDepth(device, &index);
        ASSERT_FALSE(depth.empty());
        EXPECT_EQ(cv::norm(depth, sceneDepth(poses[i], index), cv::NORM_INF), 0.0) << uri;
    }
    EXPECT_FALSE(openDevice("virtualcam://3"));
}

// A pose turns the camera as its name says: panned right, the box on the left comes to the middle.
TEST(SeveralDevices, PanTiltAndRollTurnAsNamed)
{
    const ScenePose panned = scenePose(0, 0, 0, 90, 0, 0);
    const ScenePose tilted = scenePose(0, 0, 0, 0, 90, 0);
    const double forward[3] = {0.0, 0.0, 1.0};
    const auto turned = [&](const ScenePose& pose, int row) {
        const double* r = pose.rotation;
        return r[3 * row] * forward[0] + r[3 * row + 1] * forward[1] + r[3 * row + 2] * forward[2];
    };
    EXPECT_NEAR(turned(panned, 0), 1.0, 1e-12);  // looking along +X
    EXPECT_NEAR(turned(tilted, 1), 1.0, 1e-12);  // looking up
    const ScenePose rolled = scenePose(0, 0, 0, 0, 0, 90);
    EXPECT_NEAR(rolled.rotation[3], -1.0, 1e-12);  // its right hand points down
    // Seen from the default pose, a pose changes nothing.
    EXPECT_EQ(cv::norm(sceneDepth(scenePose(0, 0, 0, 0, 0, 0)), sceneDepth(ScenePose{}), cv::NORM_INF), 0.0);
}

TEST(SeveralDevices, TakeTheirOwnSettingsOverTheCommonOnes)
{
    OniSession session(small({{"VIRTUALCAM_DEVICES", "2"}, {"VIRTUALCAM_1_DEPTH_SIZE", "80x60"}}));
    const Device first = openDevice("virtualcam://0");
    const Device second = openDevice("virtualcam://1");
    ASSERT_TRUE(first && second) << oniGetExtendedError();
    EXPECT_EQ(firstDepth(first).cols, 160);
    EXPECT_EQ(firstDepth(second).cols, 80);
}

// Two devices at one place with the same noise still measure each its own.
TEST(SeveralDevices, EachHasNoiseOfItsOwn)
{
    OniSession session(small({{"VIRTUALCAM_DEVICES", "2"}, {"VIRTUALCAM_DEPTH_NOISE", "3"}}));
    const Device first = openDevice("virtualcam://0");
    const Device second = openDevice("virtualcam://1");
    ASSERT_TRUE(first && second) << oniGetExtendedError();
    int index = 0;
    const cv::Mat a = firstDepth(first, &index);
    const cv::Mat b = firstDepth(second);
    ASSERT_FALSE(a.empty() || b.empty());
    EXPECT_GT(cv::countNonZero(a != b), static_cast<int>(a.total() / 2));
    cv::Mat difference;
    cv::absdiff(a, sceneDepth(ScenePose{}, index), difference);
    EXPECT_LT(cv::mean(difference)[0], 6.0);  // noise about the scene, not another picture
}

// A still scene: every frame shows the pictures of one frame, with noise of its own.
TEST(SeveralDevices, CanHoldTheSceneStill)
{
    OniSession session(small({{"VIRTUALCAM_SCENE_FRAME", "30"}}));
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const Stream stream = createStream(device, ONI_SENSOR_DEPTH);
    ASSERT_TRUE(stream && oniStreamStart(stream.get()) == ONI_STATUS_OK);
    for (int i = 0; i < 3; ++i) {
        const Frame frame = readFrame(stream);
        ASSERT_TRUE(frame);
        EXPECT_EQ(cv::norm(imageOf(*frame.get(), CV_16UC1), sceneDepth(ScenePose{}, 30), cv::NORM_INF), 0.0)
            << frame.get()->frameIndex;
    }
}

struct BadDevices {
    const char* name;
    Environment settings;
    const char* uri;     // the device that refuses to open
    const char* reason;  // in the library's extended error
};

void PrintTo(const BadDevices& c, std::ostream* os)
{
    *os << c.name;
}

class DevicesRefuse : public ::testing::TestWithParam<BadDevices> {};

TEST_P(DevicesRefuse, ToOpenSayingWhy)
{
    OniSession session(small(GetParam().settings));
    EXPECT_FALSE(openDevice(GetParam().uri));
    EXPECT_NE(std::string(oniGetExtendedError()).find(GetParam().reason), std::string::npos) << oniGetExtendedError();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DevicesRefuse,
    ::testing::Values(
        BadDevices{"noDevices", {{"VIRTUALCAM_DEVICES", "0"}}, "virtualcam://0", "VIRTUALCAM_DEVICES must be 1 to 8"},
        BadDevices{"tooMany", {{"VIRTUALCAM_DEVICES", "9"}}, "virtualcam://0", "VIRTUALCAM_DEVICES must be 1 to 8"},
        BadDevices{"words", {{"VIRTUALCAM_DEVICES", "two"}}, "virtualcam://0", "VIRTUALCAM_DEVICES='two' is not"},
        BadDevices{"negativeSceneFrame",
                   {{"VIRTUALCAM_SCENE_FRAME", "-1"}},
                   "virtualcam://0",
                   "VIRTUALCAM_SCENE_FRAME must not be negative"},
        BadDevices{
            "shortPose", {{"VIRTUALCAM_POSE", "1,2,3"}}, "virtualcam://0", "VIRTUALCAM_POSE='1,2,3' is not a pose"},
        BadDevices{"ownPose",
                   {{"VIRTUALCAM_DEVICES", "2"}, {"VIRTUALCAM_1_POSE", "0,0,0,a,0,0"}},
                   "virtualcam://1",
                   "VIRTUALCAM_1_POSE='0,0,0,a,0,0' is not a pose"}),
    [](const ::testing::TestParamInfo<BadDevices>& param) { return std::string(param.param.name); });

// The other device of two with a wrong setting of its own still opens.
TEST(SeveralDevices, OneWithAWrongSettingLeavesTheOthers)
{
    OniSession session(small({{"VIRTUALCAM_DEVICES", "2"}, {"VIRTUALCAM_1_FPS", "fast"}}));
    EXPECT_TRUE(openDevice("virtualcam://0")) << oniGetExtendedError();
    EXPECT_FALSE(openDevice("virtualcam://1"));
}

}  // namespace
