// VIRTUALCAM_PATH through the real library: frame k shows the built-in scene from where the path
// puts the camera at k / fps, positions interpolated and rotations slerped between its poses,
// relative to where the camera stands without a path, the last pose held after the end; a path
// that is no path leaves a device that says why.
#include "NominalCamera.h"
#include "OniSession.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace {

using namespace virtualcam;

constexpr int width = 160;
constexpr int height = 120;

cv::Mat rendered(const ScenePose& pose)
{
    cv::Mat depth(height, width, CV_16UC1);
    renderSceneDepth(width, height, nominalHfov, nominalVfov, 0, depth.ptr<std::uint16_t>(), pose);
    return depth;
}

// The share of pixels whose depth differs from the rendering by more than a millimetre: whole
// millimetres round either way where a pose is worked out another way.
double differing(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return static_cast<double>(cv::countNonZero(difference > 1)) / static_cast<double>(difference.total());
}

struct PathCase {
    const char* name;
    const char* lines;  // the path's file
    const char* start;  // VIRTUALCAM_POSE
    // Where the camera stands at the path's start and at its end, a second later; in between it
    // moves evenly from one to the other (a pan about one axis slerps evenly in its angle).
    double from[6];
    double to[6];
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class Path : public testing::TestWithParam<PathCase> {};

TEST_P(Path, MovesTheCameraFrameByFrame)
{
    TemporaryFolder folder;
    const std::string file = (folder.path() / "path.txt").string();
    std::ofstream(file) << GetParam().lines;
    OniSession session({{"VIRTUALCAM_PATH", file},
                        {"VIRTUALCAM_POSE", GetParam().start},
                        {"VIRTUALCAM_SCENE_FRAME", "0"},
                        {"VIRTUALCAM_FPS", "0"},
                        {"VIRTUALCAM_DEPTH_SIZE", "160x120"}});
    Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    ASSERT_TRUE(depth);
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
    // The library keeps only the newest frame: each frame read is held to its own index's pose,
    // those on the way and those after the end alike.
    int onTheWay = 0;
    int pastTheEnd = 0;
    for (int attempt = 0; attempt < 400 && (onTheWay < 3 || pastTheEnd < 3); ++attempt) {
        Frame frame = readFrame(depth);
        ASSERT_TRUE(frame);
        const int index = frame->frameIndex;
        // Frames back to back are timed as 30 a second.
        const double share = std::min(1.0, index / 30.0);
        double p[6];
        for (int i = 0; i < 6; ++i) {
            p[i] = GetParam().from[i] + share * (GetParam().to[i] - GetParam().from[i]);
        }
        const cv::Mat got(height, width, CV_16UC1, frame->data);
        EXPECT_LT(differing(got, rendered(scenePose(p[0], p[1], p[2], p[3], p[4], p[5]))), 0.005) << "frame " << index;
        if (index > 0 && index < 30) {
            ++onTheWay;
        } else if (index > 30) {
            ++pastTheEnd;
        }
    }
    EXPECT_GE(onTheWay, 3);
    EXPECT_GE(pastTheEnd, 3);
}

// A quaternion of a pan of 10 degrees about the vertical axis: (0, sin 5°, 0, cos 5°).
INSTANTIATE_TEST_SUITE_P(
    Paths, Path,
    testing::Values(PathCase{"Along",
                             "# timestamp tx ty tz qx qy qz qw\n100.0 0 0 0 0 0 0 1\n101.0 0.5 0 0 0 0 0 1\n",
                             "0,0,0,0,0,0",
                             {0, 0, 0, 0, 0, 0},
                             {500, 0, 0, 0, 0, 0}},
                    PathCase{"Turning",
                             "0 0 0 0 0 0 0 1\n1 0 0 0 0 0.0871557427 0 0.9961946981\n",
                             "0,0,0,0,0,0",
                             {0, 0, 0, 0, 0, 0},
                             {0, 0, 0, 10, 0, 0}},
                    // From a pose of its own, the path moves the camera along its own axes: a step
                    // "right" of a camera panned 90 degrees is a step towards the scene's -Z.
                    PathCase{"FromItsPose",
                             "0 0 0 0 0 0 0 1\n1 0.4 0 0 0 0 0 1\n",
                             "0,0,-1000,90,0,0",
                             {0, 0, -1000, 90, 0, 0},
                             {0, 0, -1400, 90, 0, 0}}),
    [](const testing::TestParamInfo<PathCase>& param) { return param.param.name; });

TEST(PathSetting, ThatIsNoPathLeavesADeviceThatSaysWhy)
{
    TemporaryFolder folder;
    const std::string file = (folder.path() / "path.txt").string();
    std::ofstream(file) << "0 0 0 0 0 0 0 1\n1 0 0 zero 0 0 0 1\n";
    for (const std::string& path : {file, (folder.path() / "absent.txt").string()}) {
        OniSession session({{"VIRTUALCAM_PATH", path}});
        EXPECT_FALSE(openDevice());
        EXPECT_NE(std::string(oniGetExtendedError()).find("VIRTUALCAM_PATH"), std::string::npos)
            << oniGetExtendedError();
    }
}

}  // namespace
