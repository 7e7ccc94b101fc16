"""Reads a scan's mesh as Open3D's users do.

    open3d_reads_mesh.py MESH.ply VERTICES TRIANGLES

Prints what it found; exits 0 when Open3D read as many vertices and triangles as the viewer said
it wrote, with a normal and a colour per vertex, every triangle's corners among the vertices, and
the vertex normals agreeing with the triangles' winding.
"""
import sys

import numpy as np
import open3d as o3d


def main():
    mesh_file, vertices, triangles = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    mesh = o3d.io.read_triangle_mesh(mesh_file)
    points = np.asarray(mesh.vertices)
    faces = np.asarray(mesh.triangles)
    print("vertices %d triangles %d normals %s colours %s" % (
        len(points), len(faces), mesh.has_vertex_normals(), mesh.has_vertex_colors()))
    if len(points) != vertices or len(faces) != triangles:
        return 1
    if not mesh.has_vertex_normals() or not mesh.has_vertex_colors() or len(faces) == 0:
        return 1
    if faces.min() < 0 or faces.max() >= len(points):
        return 1
    normals = np.asarray(mesh.vertex_normals)
    a, b, c = points[faces[:, 0]], points[faces[:, 1]], points[faces[:, 2]]
    agreeing = (np.cross(b - a, c - a) * normals[faces[:, 0]]).sum(axis=1) > 0
    print("winding agrees with the normals on %.4f of the triangles" % agreeing.mean())
    return 0 if agreeing.mean() > 0.99 else 1


if __name__ == "__main__":
    sys.exit(main())
