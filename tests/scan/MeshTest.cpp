/*
 * Fuses views of the virtual scene into a volume, extracts a mesh and measures it against the
 * scene's known surfaces. Every frame is fused at the identity pose, so the mesh is in the
 * camera's coordinates, and affineOf(pose) takes its vertices back to the scene for the checks of
 * distance and colour. A volume with nothing fused must give an empty mesh.
 */
#include "SceneScan.h"
#include "SurfaceMesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The scene seen from one pose, fused `frames` times with noise.
ScanVolume fusedVolume(const virtualcam::ScenePose& pose, int frames, double noiseMm)
{
    ScanVolume volume(VolumeSettings{});
    for (int k = 0; k < frames; ++k) {
        const ScanFrame frame = sceneFrame(pose, 320, 240, noiseMm);
        volume.fuse(frame.cloud, frame.color, PixelProjection(frame.intrinsics), cv::Affine3f::Identity());
    }
    return volume;
}

TEST(SurfaceMesh, LiesOnTheSurfacesSeenFacingTheCameraInTheirColours)
{
    // sceneFrame() draws its noise from this generator, so a fixed state repeats the same frames
    // on each run.
    cv::theRNG().state = 3;
    const virtualcam::ScenePose pose = virtualcam::scenePose(-300.0, 300.0, 200.0, -10.0, -25.0, 0.0);
    const ScanMesh mesh = extractMesh(fusedVolume(pose, 10, 2.0));
    ASSERT_GT(mesh.vertices.size(), 10000u);
    ASSERT_EQ(mesh.normals.size(), mesh.vertices.size());
    ASSERT_EQ(mesh.colors.size(), mesh.vertices.size());
    ASSERT_GT(mesh.triangles.size(), mesh.vertices.size());
    const auto vertices = static_cast<double>(mesh.vertices.size());
    const cv::Affine3d toScene = affineOf(pose);
    double squares = 0.0;
    int facing = 0;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const cv::Vec3d vertex(mesh.vertices[i]);
        squares += std::pow(distanceFromScene(toScene * vertex), 2);
        // The camera is at the origin, so -vertex points from the surface to it.
        facing += cv::Vec3d(mesh.normals[i]).dot(-vertex) > 0.0 ? 1 : 0;
    }
    EXPECT_LT(std::sqrt(squares / vertices), 1.0);
    EXPECT_GT(facing, 0.99 * vertices);
    // Each triangle winds anticlockwise seen from where its normals point.
    int agreeing = 0;
    for (const cv::Vec3i& triangle : mesh.triangles) {
        const cv::Vec3f a = mesh.vertices[triangle[0]];
        const cv::Vec3f face = (mesh.vertices[triangle[1]] - a).cross(mesh.vertices[triangle[2]] - a);
        agreeing += face.dot(mesh.normals[triangle[0]]) > 0.0f ? 1 : 0;
    }
    EXPECT_GT(agreeing, 0.99 * static_cast<double>(mesh.triangles.size()));
    // The box is red where the mesh is on it, the floor green.
    int onBox = 0;
    int red = 0;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const cv::Vec3d p = toScene * cv::Vec3d(mesh.vertices[i]);
        // Takes vertices within 10 mm of the plane z = 1800 and inside these x and y limits, in
        // scene millimetres.
        if (p[0] > -880 && p[0] < -320 && p[1] > -980 && p[1] < -320 && p[2] > 1790 && p[2] < 1810) {
            ++onBox;
            // Red comes first here, the reverse of the order in which sceneFrame() fills a frame's
            // colours.
            red += mesh.colors[i] == cv::Vec3b(230, 40, 30) ? 1 : 0;
        }
    }
    ASSERT_GT(onBox, 100);
    EXPECT_GT(red, 0.95 * onBox);
}

TEST(SurfaceMesh, OfAnEmptyVolumeIsEmpty)
{
    const ScanMesh mesh = extractMesh(ScanVolume(VolumeSettings{}));
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.triangles.empty());
}

}  // namespace
