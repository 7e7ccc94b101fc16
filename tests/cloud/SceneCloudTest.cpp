// The cloud of a frame of the virtual camera's built-in scene, checked point by point against
// the scene's geometry and the library's depth model.
#include "CameraInternals.h"
#include "PointCloud.h"
#include "SceneFrame.h"

#include <OniCAPI.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

class SceneCloud : public SceneFrame {};

TEST_F(SceneCloud, EveryPointLiesOnTheSceneWhereTheFieldOfViewPutsIt)
{
    // The scene is rendered with the camera's nominal 525-pixel focal length at 640 × 480.
    const double hfov = nominalHfov;
    const double vfov = nominalVfov;

    const cv::Mat cloud = convertDepthToPointCloud(depthImage, camera);

    ASSERT_EQ(cloud.size(), depthImage.size());
    ASSERT_EQ(cloud.type(), CV_32FC3);
    const double width = depthImage.cols, height = depthImage.rows;
    const FieldOfView fov = camera.depthFieldOfView();
    int mismatches = 0;
    for (int v = 0; v < depthImage.rows; ++v) {
        for (int u = 0; u < depthImage.cols; ++u) {
            const virtualcam::SceneHit hit =
                virtualcam::tracePixel(u, v, depthImage.cols, depthImage.rows, hfov, vfov, frame);
            const double z = std::round(hit.z);
            const double x = (u / width - 0.5) * z * 2.0 * std::tan(fov.horizontal / 2.0);
            const double y = (0.5 - v / height) * z * 2.0 * std::tan(fov.vertical / 2.0);
            const cv::Vec3f point = cloud.at<cv::Vec3f>(v, u);
            const double tolerance = 1e-3 + 1e-5 * z;
            if (std::abs(point[0] - x) > tolerance || std::abs(point[1] - y) > tolerance || point[2] != z) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << u << ", " << v << ") is at " << point << ", the scene puts it at ("
                                  << x << ", " << y << ", " << z << ")";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);

    // The surfaces themselves: the wall at the top centre, the floor at the bottom centre.
    const cv::Vec3f wall = cloud.at<cv::Vec3f>(0, depthImage.cols / 2);
    EXPECT_FLOAT_EQ(wall[2], static_cast<float>(virtualcam::scene::wallZ));
    const cv::Vec3f floor = cloud.at<cv::Vec3f>(depthImage.rows - 1, depthImage.cols / 2);
    EXPECT_NEAR(floor[1], virtualcam::scene::floorY, 3.0) << "the floor point is not on the floor";
}

// A recorded frame has pixels without depth: those, and only those, are left out as NaN; every
// other point is where the library puts its depth.
TEST(RecordedCloud, PixelsWithoutDepthAreNanAndNoPointSitsAtTheOrigin)
{
    setenv("VIRTUALCAM_SEQUENCE", DCV_RGBD_DIR "/pcl-grabber", 1);
    unsetenv("VIRTUALCAM_DEPTH_SIZE");
    setenv("VIRTUALCAM_FPS", "0", 1);
    DepthCamera camera;
    ASSERT_TRUE(camera.start().started);
    cv::Mat depthImage;
    for (int attempt = 0; attempt < 50 && depthImage.empty(); ++attempt)
        if (auto frame = camera.readDepth())
            depthImage = frame->image;
    ASSERT_FALSE(depthImage.empty()) << "the virtual camera delivered no recorded frame";
    ASSERT_GT(depthImage.total() - static_cast<size_t>(cv::countNonZero(depthImage)), 1000u)
        << "the recording should hold pixels without depth";

    const cv::Mat cloud = convertDepthToPointCloud(depthImage, camera);

    ASSERT_EQ(cloud.size(), depthImage.size());
    const OniStreamHandle stream = CameraInternals::depthStream(camera);
    int misplaced = 0;
    for (int v = 0; v < depthImage.rows; ++v) {
        for (int u = 0; u < depthImage.cols; ++u) {
            const uint16_t depth = depthImage.at<uint16_t>(v, u);
            const cv::Vec3f point = cloud.at<cv::Vec3f>(v, u);
            float x = 0, y = 0, z = 0;
            oniCoordinateConverterDepthToWorld(stream, static_cast<float>(u), static_cast<float>(v),
                                               static_cast<float>(depth), &x, &y, &z);
            const bool right = depth == 0 ? std::isnan(point[0]) && std::isnan(point[1]) && std::isnan(point[2])
                                          : point == cv::Vec3f(x, y, z) && z > 0.0f;
            if (!right && ++misplaced <= 5)
                ADD_FAILURE() << "pixel (" << u << ", " << v << ") of depth " << depth << " is at " << point;
        }
    }
    EXPECT_EQ(misplaced, 0);
    camera.close();
    unsetenv("VIRTUALCAM_SEQUENCE");
}

}  // namespace
