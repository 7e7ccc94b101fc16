"""Reads an images export as Open3D's users do and holds its points against our cloud file.

    open3d_reads_export.py EXPORT_FOLDER CLOUD.ply FRAME

The frame's depth and colour images and camera_intrinsic.json become Open3D's point cloud
(create_from_color_and_depth, create_point_cloud_from_rgbd_image); the cloud file holds the same
frame in millimetres with Y up, Open3D's in metres with y down. Prints what it found; exits 0 when
both have the same points, in the same order, within 0.5 mm.
"""
import sys

import numpy as np
import open3d as o3d


def main():
    folder, cloud_file, frame = sys.argv[1], sys.argv[2], int(sys.argv[3])
    intrinsic = o3d.io.read_pinhole_camera_intrinsic(folder + "/camera_intrinsic.json")
    if intrinsic.width <= 0 or intrinsic.height <= 0:
        print("camera_intrinsic.json was not read")
        return 1
    color = o3d.io.read_image("%s/color/%06d.jpg" % (folder, frame))
    depth = o3d.io.read_image("%s/depth/%06d.png" % (folder, frame))
    rgbd = o3d.geometry.RGBDImage.create_from_color_and_depth(
        color, depth, depth_scale=1000.0, depth_trunc=1000.0, convert_rgb_to_intensity=False)
    theirs = np.asarray(o3d.geometry.PointCloud.create_from_rgbd_image(rgbd, intrinsic).points)
    ours = np.asarray(o3d.io.read_point_cloud(cloud_file).points) * np.array([1.0, -1.0, 1.0]) / 1000.0
    print("size %dx%d, points %d against %d" % (intrinsic.width, intrinsic.height, len(theirs), len(ours)))
    if len(theirs) == 0 or len(theirs) != len(ours):
        return 1
    worst = np.abs(theirs - ours).max() * 1000.0
    print("largest difference %.4f mm" % worst)
    return 0 if worst <= 0.5 else 1


if __name__ == "__main__":
    sys.exit(main())
