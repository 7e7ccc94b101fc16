#pragma once

#include "Intrinsics.h"

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

// A truncated signed distance volume of a scan: what the camera has seen, as the distance of each
// voxel from the nearest surface along the camera's rays, cut to ± the truncation distance and
// averaged over the frames. Space is held in blocks of 8 × 8 × 8 voxels, made only where a frame
// saw a surface, so a room costs what its surfaces cost, not its volume. Millimetres throughout, in
// the coordinates of the scan's first camera (X right, Y up, Z away, as the clouds are).

// A camera point (Y up) projected onto its depth image's pixels (v down): nothing behind it.
struct PixelProjection {
    float fx, fy, cx, cy;
    int width, height;

    explicit PixelProjection(const PinholeIntrinsics& intrinsics);
    // The pixel's column and row, rounded; false when it falls outside the image or behind the camera.
    bool pixelOf(const cv::Vec3f& point, int& column, int& row) const;
};

struct ScanVoxel {
    std::int16_t distance = 0;  // of the truncation distance, in 1/32767ths: + in front of the surface
    std::uint16_t weight = 0;   // frames averaged; 0: never seen
    std::uint8_t blue = 0, green = 0, red = 0;
    std::uint8_t colorWeight = 0;
};

constexpr int blockSide = 8;
constexpr int blockVoxels = blockSide * blockSide * blockSide;

struct VoxelBlock {
    cv::Vec3i origin;  // its first voxel's index; a multiple of blockSide
    ScanVoxel voxels[blockVoxels];
};

struct VolumeSettings {
    float voxelMm = 5.0f;
    float truncationMm = 20.0f;          // 4 voxels
    std::size_t memoryLimit = 1u << 30;  // bytes of blocks; the volume is full beyond them
};

// Those of voxels of `voxelMm`, truncated at four of them.
VolumeSettings volumeSettingsFor(double voxelMm);

class ScanVolume {
public:
    explicit ScanVolume(VolumeSettings settings);

    // Fuses an organised cloud (camera coordinates, millimetres, NaN where no depth) seen from
    // `cameraToModel`, its colours (blue-green-red, the cloud's size, or empty) averaged in the
    // voxels near the surface.
    // Blocks it needs beyond the memory limit are not made, and the volume is full() from then on.
    void fuse(const cv::Mat& cloud, const cv::Mat& color, const PixelProjection& projection,
              const cv::Affine3f& cameraToModel);

    const VolumeSettings& settings() const { return settings_; }
    std::size_t blockCount() const { return blocks_.size(); }
    std::size_t bytes() const { return blocks_.size() * sizeof(VoxelBlock); }
    bool full() const { return full_; }

    // The block holding voxel index `voxel`, or null where none was made.
    const VoxelBlock* blockAt(const cv::Vec3i& voxel) const;
    const std::deque<VoxelBlock>& blocks() const { return blocks_; }
    // The place in blocks() of the block holding `voxel`, or -1 where none was made.
    long blockNumberAt(const cv::Vec3i& voxel) const;
    // The voxel at `voxel`, or null where no block was made.
    const ScanVoxel* voxelAt(const cv::Vec3i& voxel) const;
    // The centre of voxel index `voxel`, and the index of the voxel whose centre is nearest `point`.
    cv::Vec3f centreOf(const cv::Vec3i& voxel) const;
    cv::Vec3i voxelOf(const cv::Vec3f& point) const;
    // The truncated distance at a point, in millimetres, interpolated between the eight voxels
    // around it; false where one of them was never seen.
    bool distanceAt(const cv::Vec3f& point, float& distanceMm) const;

private:
    std::vector<std::size_t> blocksSeenBy(const cv::Mat& cloud, const cv::Affine3f& cameraToModel);

    VolumeSettings settings_;
    std::deque<VoxelBlock> blocks_;                              // never moved once made, so the index stays true
    std::unordered_map<std::uint64_t, std::size_t> blockIndex_;  // by the block's key
    bool full_ = false;
};

// Reads a volume's voxels where they lie near each other, as along a ray: the block of the last
// read is kept, so most reads need no search. One per thread.
class VoxelReader {
public:
    explicit VoxelReader(const ScanVolume& volume) : volume_(volume) {}

    // The voxel at index `voxel`, or null where no block was made.
    const ScanVoxel* at(const cv::Vec3i& voxel);
    // The truncated distance (millimetres) at the voxel nearest `point`; false where it was never seen.
    bool nearestDistance(const cv::Vec3f& point, float& distanceMm);
    // As ScanVolume::distanceAt.
    bool distanceAt(const cv::Vec3f& point, float& distanceMm);

private:
    const ScanVolume& volume_;
    const VoxelBlock* block_ = nullptr;
    cv::Vec3i origin_{0, 0, 0};
    bool looked_ = false;
};

// The key of the block holding voxel index `voxel`.
std::uint64_t blockKeyOf(const cv::Vec3i& voxel);
