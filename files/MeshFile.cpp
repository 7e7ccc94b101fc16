/*
 * Writes a triangle mesh as a text header followed by packed binary records, and names the
 * trajectory file that goes beside it. Header and records are built separately and have to agree
 * in field order, sizes and counts, since a reader finds its way through the records by the header
 * alone.
 */
#include "MeshFile.h"

#include "CloudFile.h"
#include "SafeFile.h"

#include <cstring>

namespace {

// 27 bytes per vertex and 13 per face, without padding; three vertices and one triangle take 3 *
// 27 + 13 = 94 bytes.
constexpr std::size_t vertexBytes = 6 * sizeof(float) + 3;
constexpr std::size_t faceBytes = 1 + 3 * sizeof(std::int32_t);

std::string headerOf(const MeshData& mesh, const std::vector<std::string>& comments)
{
    std::string header = "ply\nformat binary_little_endian 1.0\n";
    for (const std::string& comment : comments) {
        // A line break left in a comment would make the rest of it a header line of its own.
        header += "comment " + asOneLine(comment) + "\n";
    }
    header += "element vertex " + std::to_string(mesh.vertices.size()) + "\n";
    header += "property float x\nproperty float y\nproperty float z\n";
    header += "property float nx\nproperty float ny\nproperty float nz\n";
    header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    header += "element face " + std::to_string(mesh.triangles.size()) + "\n";
    header += "property list uchar int vertex_indices\n";
    header += "end_header\n";
    return header;
}

}  // namespace

std::string writeMeshPly(const std::string& path, const MeshData& mesh, const std::vector<std::string>& comments)
{
    // The loop below indexes normals and colours by vertex, so a shorter list would be read past
    // its end; a mismatch throws instead.
    CV_Assert(mesh.normals.size() == mesh.vertices.size() && mesh.colors.size() == mesh.vertices.size());
    // The records in the file's byte order (x86 and ARM are little-endian).
    std::vector<char> records(vertexBytes * mesh.vertices.size() + faceBytes * mesh.triangles.size());
    char* out = records.data();
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        std::memcpy(out, mesh.vertices[i].val, 3 * sizeof(float));
        std::memcpy(out + 3 * sizeof(float), mesh.normals[i].val, 3 * sizeof(float));
        out += 6 * sizeof(float);
        std::memcpy(out, mesh.colors[i].val, 3);
        out += 3;
    }
    for (const cv::Vec3i& triangle : mesh.triangles) {
        *out++ = 3;
        // Indices go out as they stand, counting from 0 in the order the vertices were written.
        std::memcpy(out, triangle.val, 3 * sizeof(std::int32_t));
        out += 3 * sizeof(std::int32_t);
    }
    SafeFile file(path);
    file.write(headerOf(mesh, comments));
    file.write(records.data(), records.size());
    const int error = file.commit();
    // Only the commit's result decides: 0 becomes the empty string that means success.
    return error == 0 ? std::string() : reasonOf(error);
}

std::string trajectoryFileOf(const std::string& meshPath)
{
    const std::string ending = ".ply";
    // The length is checked first because the subtraction would wrap round for a shorter path. The
    // comparison is case-sensitive: "a.PLY" gives "a.PLY-trajectory.txt".
    const bool endsInPly = meshPath.size() >= ending.size()
                           && meshPath.compare(meshPath.size() - ending.size(), ending.size(), ending) == 0;
    return (endsInPly ? meshPath.substr(0, meshPath.size() - ending.size()) : meshPath) + "-trajectory.txt";
}
