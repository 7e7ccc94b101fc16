/*
 * Feeds a Scan frames rendered from known poses and checks the camera path it recovers, the step
 * it reports for a frame and the memory it takes. walkPose() places the camera in the scene,
 * sceneFrame() renders what it sees, and truthOf() gives the pose to compare with the trajectory.
 * Frames go in by the order of the walk, since each is lined up with what came before. The other
 * cases disturb that walk with blank, distant, resized or tiny frames, or with a small memory
 * limit.
 */
#include "SceneScan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int width = 320;
constexpr int height = 240;

// A camera's walk round the box: frame k's pose in the scene.
virtualcam::ScenePose walkPose(int k)
{
    // Each frame moves the camera 13 mm, the root of 12² + 3² + 4², so neighbouring views overlap
    // almost wholly.
    return virtualcam::scenePose(-450.0 + 12.0 * k, 200.0 - 3.0 * k, 300.0 + 4.0 * k, -12.0 + 0.6 * k, -20.0 + 0.2 * k,
                                 0.3 * k);
}

// Where frame k's camera is in the first frame's camera's coordinates.
cv::Affine3d truthOf(int k)
{
    // Goes from camera k to the scene and on to camera 0, so frame 0 gives the identity.
    return affineOf(walkPose(0)).inv() * affineOf(walkPose(k));
}

double degreesBetween(const cv::Affine3d& a, const cv::Affine3d& b)
{
    // The rotation vector's length is the angle in radians.
    return cv::norm((a.inv() * b).rvec()) * 180.0 / CV_PI;
}

struct WalkCase {
    double noiseMm;
    // Bounds the root mean square over the whole walk, while mostDegrees bounds each frame by
    // itself.
    double mostErrorMm;
    double mostDegrees;
};

class ScanWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(ScanWalk, TracksTheCameraRoundTheBox)
{
    const WalkCase walk = GetParam();
    cv::theRNG().state = 7;
    Scan scan;
    constexpr int frames = 40;
    for (int k = 0; k < frames; ++k) {
        const ScanStep step = scan.add(sceneFrame(walkPose(k), width, height, walk.noiseMm, 33333u * k));
        // Stops at the first frame not fused: the loop below takes trajectory entry k for frame k.
        ASSERT_EQ(step, ScanStep::fused) << "frame " << k << ": paired " << scan.lastTracking().pairedShare << ", rms "
                                         << scan.lastTracking().rmsMm;
    }
    ASSERT_EQ(scan.framesFused(), frames);
    double squares = 0.0;
    for (int k = 0; k < frames; ++k) {
        const cv::Affine3d estimated(scan.trajectory()[k].cameraToModel.matrix);
        const cv::Affine3d truth = truthOf(k);
        const double error = cv::norm(estimated.translation() - truth.translation());
        squares += error * error;
        EXPECT_LT(degreesBetween(estimated, truth), walk.mostDegrees) << "frame " << k;
        EXPECT_NEAR(scan.trajectory()[k].seconds, 0.033333 * k, 1e-6);
    }
    EXPECT_LT(std::sqrt(squares / frames), walk.mostErrorMm);
}

INSTANTIATE_TEST_SUITE_P(Noise, ScanWalk, testing::Values(WalkCase{0.0, 1.0, 0.05}, WalkCase{2.0, 1.0, 0.05}));

TEST(Scan, SaysLostOnAJumpOrABlankViewAndFusesNothingUntilItLinesUpAgain)
{
    Scan scan;
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(scan.add(sceneFrame(walkPose(k), width, height)), ScanStep::fused);
    }
    const std::size_t blocks = scan.volume().blockCount();

    ScanFrame blank = sceneFrame(walkPose(5), width, height);
    // NaN is how sceneFrame() marks a pixel without depth, so this view has no points at all.
    blank.cloud.setTo(cv::Scalar::all(std::nan("")));
    EXPECT_EQ(scan.add(blank), ScanStep::lost);
    EXPECT_TRUE(scan.lost());
    // Half a metre and 40 degrees away from the last pose.
    EXPECT_EQ(scan.add(sceneFrame(virtualcam::scenePose(200.0, 400.0, 700.0, 30.0, -40.0, 10.0), width, height)),
              ScanStep::lost);
    EXPECT_EQ(scan.framesFused(), 5);
    EXPECT_EQ(scan.volume().blockCount(), blocks);

    // Frame 5 is one step of the walk from frame 4, the last one fused, so it lines up again. The
    // return is reported as found, and the next frame as fused.
    EXPECT_EQ(scan.add(sceneFrame(walkPose(5), width, height)), ScanStep::found);
    EXPECT_FALSE(scan.lost());
    EXPECT_EQ(scan.add(sceneFrame(walkPose(6), width, height)), ScanStep::fused);
    const cv::Affine3d last(scan.trajectory().back().cameraToModel.matrix);
    EXPECT_LT(cv::norm(last.translation() - truthOf(6).translation()), 1.0);
}

TEST(Scan, AFullVolumeKeepsWithinItsMemoryAndSaysSo)
{
    VolumeSettings settings;
    // Room for exactly 200 blocks, fewer than one view needs, so the first frame already fills the
    // volume.
    settings.memoryLimit = 200 * sizeof(VoxelBlock);
    Scan scan(settings);
    EXPECT_NE(scan.add(sceneFrame(walkPose(0), width, height)), ScanStep::tooSmall);
    EXPECT_TRUE(scan.volume().full());
    EXPECT_EQ(scan.volume().blockCount(), 200u);
    EXPECT_LE(scan.volume().bytes(), settings.memoryLimit);
}

// A decimation switched mid-scan changes the frames' size: they go on lining up.
TEST(Scan, FramesOfAnotherSizeGoOnLiningUp)
{
    Scan scan;
    ASSERT_EQ(scan.add(sceneFrame(walkPose(0), width, height)), ScanStep::fused);
    // sceneFrame() keeps the field of view and gives intrinsics for the new size, so the same
    // surfaces are seen with fewer pixels.
    ASSERT_EQ(scan.add(sceneFrame(walkPose(1), width / 2, height / 2)), ScanStep::fused);
    ASSERT_EQ(scan.add(sceneFrame(walkPose(2), width, height)), ScanStep::fused);
    const cv::Affine3d last(scan.trajectory().back().cameraToModel.matrix);
    EXPECT_LT(cv::norm(last.translation() - truthOf(2).translation()), 1.0);
}

TEST(Scan, TakesNoFrameTooSmallToTrack)
{
    Scan scan;
    EXPECT_EQ(scan.add(sceneFrame(walkPose(0), 40, 30)), ScanStep::tooSmall);
    EXPECT_EQ(scan.framesFused(), 0);
}

}  // namespace
