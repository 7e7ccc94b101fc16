/*
 * Turns the volume's signed distances into a triangle mesh. A cell is the cube between eight
 * neighbouring voxel centres; each cell the surface passes through gets one vertex, and each voxel
 * edge it crosses gets two triangles joining the vertices of the four cells round that edge.
 * extractMesh runs over the blocks twice in parallel, first for vertices and then for triangles,
 * because a triangle may use vertices of neighbouring blocks. Both passes sample the volume
 * afresh, so it must not change in between. The blocks' lists are then joined in block order and
 * the normals taken from the finished triangles.
 */
#include "SurfaceMesh.h"

#include <array>
#include <cmath>
#include <numeric>

namespace {

// Must equal the steps ScanVolume.cpp stores distances in, or the samples are no longer fractions
// of the truncation distance and mostStep cuts at the wrong place.
constexpr float distanceSteps = 32767.0f;
// Neighbouring voxels whose distances differ by more than the truncation distance are not across
// a surface but across the edge of what was seen (+1 before one surface, -1 behind another).
constexpr float mostStep = 1.0f;
constexpr int side = blockSide + 1;

struct Sample {
    float distance = 0.0f;  // of the truncation distance
    bool seen = false;
    cv::Vec3b color{0, 0, 0};  // red, green, blue
    bool colored = false;
};

// A block's voxels and the first layer of its neighbours' above it on each axis.
using Samples = std::array<Sample, side * side * side>;

// x runs fastest, as in VoxelBlock, but with a side of 9 instead of 8, so the two kinds of index
// are not interchangeable.
int sampleIndex(int x, int y, int z)
{
    return (z * side + y) * side + x;
}

void gather(const ScanVolume& volume, const VoxelBlock& block, Samples& samples)
{
    for (int z = 0; z < side; ++z) {
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // The block's own voxels are read straight from it; only the added layer, where a
                // coordinate is 8, needs a search for the neighbouring block.
                const bool inside = x < blockSide && y < blockSide && z < blockSide;
                const ScanVoxel* voxel = inside ? &block.voxels[(z * blockSide + y) * blockSide + x]
                                                : volume.voxelAt(block.origin + cv::Vec3i(x, y, z));
                Sample& sample = samples[sampleIndex(x, y, z)];
                // The buffer is used again for block after block, so a voxel that is missing or
                // unseen here must not keep the last block's sample.
                sample = Sample{};
                if (voxel != nullptr && voxel->weight > 0) {
                    sample.distance = static_cast<float>(voxel->distance) / distanceSteps;
                    sample.seen = true;
                    sample.colored = voxel->colorWeight > 0;
                    sample.color = cv::Vec3b(voxel->red, voxel->green, voxel->blue);
                }
            }
        }
    }
}

bool crosses(const Sample& a, const Sample& b)
{
    // A distance of exactly 0 counts with the negative ones, so the two ends of a crossed edge can
    // never be equal. For example 0.2 and -0.6 cross, being 0.8 apart, while 0.9 and -0.8 do not,
    // being 1.7 apart.
    return a.seen && b.seen && (a.distance > 0.0f) != (b.distance > 0.0f)
           && std::abs(a.distance - b.distance) < mostStep;
}

struct BlockVertices {
    std::vector<cv::Vec3f> vertices;
    std::vector<cv::Vec3f> normals;
    std::vector<cv::Vec3b> colors;
    std::array<int, blockVoxels> local;  // each cell's vertex among the block's, or -1
};

// Bit 0 of a corner's number is its x, bit 1 its y and bit 2 its z: corner 5 is (1, 0, 1).
constexpr int cornerOffsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
// Four edges along x, then four along y, then four along z, each from its lower corner to its
// upper.
constexpr int cellEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                  {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The vertex of the cell at (x, y, z) of the block, if the surface passes through it.
bool cellVertex(const Samples& samples, int x, int y, int z, float voxelMm, const cv::Vec3f& origin, BlockVertices& out)
{
    const Sample* corners[8];
    for (int corner = 0; corner < 8; ++corner) {
        corners[corner] = &samples[sampleIndex(x + cornerOffsets[corner][0], y + cornerOffsets[corner][1],
                                               z + cornerOffsets[corner][2])];
        // One unseen corner rules the cell out, so the mesh stops short of the edge of what was
        // seen.
        if (!corners[corner]->seen) {
            return false;
        }
    }
    cv::Vec3f sum(0, 0, 0);
    int crossings = 0;
    for (const auto& edge : cellEdges) {
        const Sample& a = *corners[edge[0]];
        const Sample& b = *corners[edge[1]];
        if (!crosses(a, b)) {
            continue;
        }
        // Where the distance passes through zero between the corners, taken as linear: 0.2 and
        // -0.6 give 0.2 / 0.8 = 0.25 of the way from a to b. The divisor is not zero, since
        // crosses() lets through only ends of different sign.
        const float share = a.distance / (a.distance - b.distance);
        for (int axis = 0; axis < 3; ++axis) {
            const auto from = static_cast<float>(cornerOffsets[edge[0]][axis]);
            const auto to = static_cast<float>(cornerOffsets[edge[1]][axis]);
            sum[axis] += from + (to - from) * share;
        }
        ++crossings;
    }
    if (crossings == 0) {
        return false;
    }
    cv::Vec3f gradient(0, 0, 0);
    cv::Vec3f color(0, 0, 0);
    int colored = 0;
    for (int corner = 0; corner < 8; ++corner) {
        for (int axis = 0; axis < 3; ++axis) {
            // The four corners on the upper side of each axis less the four on the lower: this
            // points to where the distance grows, out in front of the surface.
            gradient[axis] += (cornerOffsets[corner][axis] == 1 ? 1.0f : -1.0f) * corners[corner]->distance;
        }
        if (corners[corner]->colored) {
            color += cv::Vec3f(corners[corner]->color);
            ++colored;
        }
    }
    const float length = static_cast<float>(cv::norm(gradient));
    // `origin` is the centre of the block's first voxel, and `sum` is in cells: at 5 mm voxels, a
    // cell at x = 2 whose crossings average 0.25 puts its vertex 2.25 * 5 = 11.25 mm along x from
    // there.
    out.vertices.push_back(origin
                           + (cv::Vec3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z))
                              + sum / static_cast<float>(crossings))
                                 * voxelMm);
    out.normals.push_back(length > 0.0f ? gradient / length : cv::Vec3f(0, 0, 1));
    // Only coloured corners count, so that those without a colour do not darken the average; with
    // none at all the vertex is grey.
    out.colors.push_back(colored > 0 ? cv::Vec3b(color / static_cast<float>(colored)) : cv::Vec3b(160, 160, 160));
    return true;
}

BlockVertices blockVertices(const ScanVolume& volume, const VoxelBlock& block, Samples& samples)
{
    gather(volume, block, samples);
    BlockVertices out;
    // The array has no initial value of its own, and cells without a vertex are never written
    // below.
    out.local.fill(-1);
    const cv::Vec3f origin = volume.centreOf(block.origin);
    for (int z = 0; z < blockSide; ++z) {
        for (int y = 0; y < blockSide; ++y) {
            for (int x = 0; x < blockSide; ++x) {
                if (cellVertex(samples, x, y, z, volume.settings().voxelMm, origin, out)) {
                    out.local[(z * blockSide + y) * blockSide + x] = static_cast<int>(out.vertices.size()) - 1;
                }
            }
        }
    }
    return out;
}

// The two triangles of each voxel edge of the block the surface crosses.
void blockTriangles(const ScanVolume& volume, const VoxelBlock& block, const std::vector<BlockVertices>& cells,
                    const std::vector<int>& firstVertex, Samples& samples, std::vector<cv::Vec3i>& triangles)
{
    gather(volume, block, samples);
    // The mesh's number for a cell's vertex, or -1. The cell may lie in a lower neighbour: index
    // -1 on an axis belongs to the block starting at -8, as its local 7.
    const auto vertexOf = [&](const cv::Vec3i& cell) {
        const long number = volume.blockNumberAt(cell);
        if (number < 0) {
            return -1;
        }
        const cv::Vec3i local = cell - volume.blocks()[number].origin;
        const int index = cells[number].local[(local[2] * blockSide + local[1]) * blockSide + local[0]];
        return index < 0 ? -1 : firstVertex[number] + index;
    };
    for (int z = 0; z < blockSide; ++z) {
        for (int y = 0; y < blockSide; ++y) {
            for (int x = 0; x < blockSide; ++x) {
                const cv::Vec3i here = block.origin + cv::Vec3i(x, y, z);
                const Sample& from = samples[sampleIndex(x, y, z)];
                // Each edge is handled only from its lower voxel, so no two blocks make the same
                // triangles.
                for (int axis = 0; axis < 3; ++axis) {
                    cv::Vec3i next(x, y, z);
                    ++next[axis];
                    if (!crosses(from, samples[sampleIndex(next[0], next[1], next[2])])) {
                        continue;
                    }
                    cv::Vec3i a(0, 0, 0);
                    cv::Vec3i b(0, 0, 0);
                    a[(axis + 1) % 3] = 1;
                    b[(axis + 2) % 3] = 1;
                    const int quad[4] = {vertexOf(here - a - b), vertexOf(here - b), vertexOf(here),
                                         vertexOf(here - a)};
                    // A cell round a crossed edge lacks a vertex when one of its corners was never
                    // seen; the mesh is left open there.
                    if (quad[0] < 0 || quad[1] < 0 || quad[2] < 0 || quad[3] < 0) {
                        continue;
                    }
                    // The quad winds anticlockwise about +axis; the surface faces +axis when the
                    // distance grows along it.
                    if (from.distance < 0.0f) {
                        triangles.emplace_back(quad[0], quad[1], quad[2]);
                        triangles.emplace_back(quad[0], quad[2], quad[3]);
                    } else {
                        triangles.emplace_back(quad[0], quad[2], quad[1]);
                        triangles.emplace_back(quad[0], quad[3], quad[2]);
                    }
                }
            }
        }
    }
}

// Each vertex's normal as its triangles' faces have it, weighted by their areas, so that it agrees
// with their winding; the distances' gradient is left only for a vertex without triangles.
void faceNormals(ScanMesh& mesh)
{
    std::vector<cv::Vec3f> sums(mesh.vertices.size(), cv::Vec3f(0, 0, 0));
    for (const cv::Vec3i& triangle : mesh.triangles) {
        const cv::Vec3f& a = mesh.vertices[triangle[0]];
        // Left unnormalised: its length is twice the triangle's area, which is what weights the
        // sum.
        const cv::Vec3f face = (mesh.vertices[triangle[1]] - a).cross(mesh.vertices[triangle[2]] - a);
        for (int corner = 0; corner < 3; ++corner) {
            sums[triangle[corner]] += face;
        }
    }
    for (std::size_t vertex = 0; vertex < sums.size(); ++vertex) {
        const float length = static_cast<float>(cv::norm(sums[vertex]));
        // Where the faces add up to nothing there is no direction to take, and dividing would give
        // NaN.
        if (length > 0.0f) {
            mesh.normals[vertex] = sums[vertex] / length;
        }
    }
}

}  // namespace

ScanMesh extractMesh(const ScanVolume& volume)
{
    const auto& blocks = volume.blocks();
    const int count = static_cast<int>(blocks.size());
    std::vector<BlockVertices> cells(blocks.size());
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
        // One buffer for each range, as threads must not share it; each block's result goes to its
        // own place in `cells`, so no lock is needed.
        Samples samples;
        for (int number = range.start; number < range.end; ++number) {
            cells[number] = blockVertices(volume, blocks[number], samples);
        }
    });
    // Running totals: blocks of 3, 0 and 5 vertices give 0, 3, 3, 8. The extra last entry is the
    // number of all vertices.
    std::vector<int> firstVertex(blocks.size() + 1, 0);
    for (int number = 0; number < count; ++number) {
        firstVertex[number + 1] = firstVertex[number] + static_cast<int>(cells[number].vertices.size());
    }
    std::vector<std::vector<cv::Vec3i>> triangles(blocks.size());
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
        Samples samples;
        for (int number = range.start; number < range.end; ++number) {
            blockTriangles(volume, blocks[number], cells, firstVertex, samples, triangles[number]);
        }
    });
    ScanMesh mesh;
    mesh.vertices.reserve(firstVertex.back());
    // The blocks must be joined in the order firstVertex was summed in, since the triangles
    // already hold the mesh's vertex numbers.
    for (int number = 0; number < count; ++number) {
        const BlockVertices& block = cells[number];
        mesh.vertices.insert(mesh.vertices.end(), block.vertices.begin(), block.vertices.end());
        mesh.normals.insert(mesh.normals.end(), block.normals.begin(), block.normals.end());
        mesh.colors.insert(mesh.colors.end(), block.colors.begin(), block.colors.end());
        mesh.triangles.insert(mesh.triangles.end(), triangles[number].begin(), triangles[number].end());
    }
    // Only after the joining, as a vertex at a block's border takes part in triangles made by
    // several blocks.
    faceNormals(mesh);
    return mesh;
}
