#include "ScanVolume.h"

#include "VectorClones.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr float distanceSteps = 32767.0f;
// A voxel's average weighs at most this many frames, so that it follows a surface that moves
// back into view instead of holding a stale one for good.
constexpr std::uint16_t weightLimit = 128;
constexpr std::uint8_t colorWeightLimit = 32;
// Every this many pixels each way is enough to find the blocks a frame sees: a block is 40 mm
// across at 5 mm voxels, a pixel well under 5 mm within 3 m.
constexpr int blockSearchStep = 3;

int floorDivide(int value, int divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

cv::Vec3i blockOriginOf(const cv::Vec3i& voxel)
{
    return {floorDivide(voxel[0], blockSide) * blockSide, floorDivide(voxel[1], blockSide) * blockSide,
            floorDivide(voxel[2], blockSide) * blockSide};
}

// The depth (millimetres, 0 where none) at (u, v), interpolated between the four pixels round it
// when they lie on one surface (nearer each other than 5 % of their depth), else `nearest`: the
// nearest pixel alone puts a slanting surface, the floor seen from above, a millimetre or two off.
[[gnu::always_inline]] inline float depthAt(const cv::Mat& depth, float u, float v, float nearest)
{
    const int left = std::clamp(static_cast<int>(u), 0, depth.cols - 2);
    const int top = std::clamp(static_cast<int>(v), 0, depth.rows - 2);
    const float across = std::clamp(u - static_cast<float>(left), 0.0f, 1.0f);
    const float down = std::clamp(v - static_cast<float>(top), 0.0f, 1.0f);
    const float* upper = depth.ptr<float>(top) + left;
    const float* lower = depth.ptr<float>(top + 1) + left;
    const float low = std::min({upper[0], upper[1], lower[0], lower[1]});
    const float high = std::max({upper[0], upper[1], lower[0], lower[1]});
    if (low > 0.0f && high - low < 0.05f * low) {
        return (upper[0] * (1.0f - across) + upper[1] * across) * (1.0f - down)
               + (lower[0] * (1.0f - across) + lower[1] * across) * down;
    }
    return nearest;
}

// 1 / (w + 1) for each weight w a voxel can have.
const std::array<float, weightLimit + 1>& inverseOfOneMore()
{
    static const std::array<float, weightLimit + 1> inverses = [] {
        std::array<float, weightLimit + 1> made{};
        for (std::size_t weight = 0; weight < made.size(); ++weight) {
            made[weight] = 1.0f / (static_cast<float>(weight) + 1.0f);
        }
        return made;
    }();
    return inverses;
}

// The cloud's depths alone, 0 where none: a third of the cloud's bytes for the voxels to read.
cv::Mat depthsOf(const cv::Mat& cloud)
{
    cv::Mat depth(cloud.size(), CV_32F);
    for (int row = 0; row < cloud.rows; ++row) {
        const auto* point = cloud.ptr<cv::Vec3f>(row);
        auto* out = depth.ptr<float>(row);
        for (int column = 0; column < cloud.cols; ++column) {
            out[column] = point[column][2] > 0.0f ? point[column][2] : 0.0f;
        }
    }
    return depth;
}

// Where a voxel falls in the frame: its pixel (u, v), unrounded, the depth of the pixel nearest
// that, and its own depth; all in the frame's camera's terms.
struct VoxelInFrame {
    float u, v;
    float nearest;
    float z;
};

// A voxel near the surface the frame saw: its distance from it averaged in, and, nearer than half
// the truncation, its colour.
// Inlined, so that it is compiled with each copy of fuseBlock.
[[gnu::always_inline]] inline void fuseVoxel(ScanVoxel& voxel, const cv::Mat& depth, const cv::Mat& color,
                                             const VoxelInFrame& in, float truncation,
                                             const std::array<float, weightLimit + 1>& inverses)
{
    const float distance = depthAt(depth, in.u, in.v, in.nearest) - in.z;
    if (distance < -truncation || distance > truncation) {
        // Behind the surface: unseen. Beyond the truncation in front: empty space, which no
        // surface of the mesh passes through.
        return;
    }
    const float weight = voxel.weight;
    const float steps = (static_cast<float>(voxel.distance) * weight + distance * (distanceSteps / truncation))
                        * inverses[voxel.weight];
    voxel.distance = static_cast<std::int16_t>(steps + (steps < 0.0f ? -0.5f : 0.5f));
    voxel.weight = static_cast<std::uint16_t>(std::min<int>(voxel.weight + 1, weightLimit));
    // (Not color.empty(): OpenCV's is a call into its library, once for every voxel.)
    if (color.data == nullptr || std::abs(distance) >= 0.5f * truncation) {
        return;
    }
    const cv::Vec3b seen = color.ptr<cv::Vec3b>(static_cast<int>(in.v + 0.5f))[static_cast<int>(in.u + 0.5f)];
    const float share = inverses[voxel.colorWeight];  // the new colour's in the average
    const auto blend = [share](std::uint8_t old, std::uint8_t now) {
        return static_cast<std::uint8_t>(static_cast<float>(old)
                                         + (static_cast<float>(now) - static_cast<float>(old)) * share + 0.5f);
    };
    voxel.blue = blend(voxel.blue, seen[0]);
    voxel.green = blend(voxel.green, seen[1]);
    voxel.red = blend(voxel.red, seen[2]);
    voxel.colorWeight = static_cast<std::uint8_t>(std::min<int>(voxel.colorWeight + 1, colorWeightLimit));
}

// Each voxel of the block fused with the frame. `depth`: the cloud's depths alone (CV_32F, 0 where
// none); `origin`: where the block's first voxel is, in the model. Most of a scan's time goes here.
DCV_VECTOR_CLONES
void fuseBlock(VoxelBlock& block, const cv::Vec3f& origin, const cv::Mat& depth, const cv::Mat& color,
               const PixelProjection& projection, const cv::Affine3f& modelToCamera, const VolumeSettings& settings)
{
    const float truncation = settings.truncationMm;
    const cv::Matx33f rotation = modelToCamera.rotation();
    const cv::Vec3f stepX = cv::Vec3f(rotation(0, 0), rotation(1, 0), rotation(2, 0)) * settings.voxelMm;
    const cv::Vec3f stepY = cv::Vec3f(rotation(0, 1), rotation(1, 1), rotation(2, 1)) * settings.voxelMm;
    const cv::Vec3f stepZ = cv::Vec3f(rotation(0, 2), rotation(1, 2), rotation(2, 2)) * settings.voxelMm;
    const cv::Vec3f first = modelToCamera * origin;
    const float right = static_cast<float>(projection.width) - 0.5f;
    const float bottom = static_cast<float>(projection.height) - 0.5f;
    const auto* depths = depth.ptr<float>();
    const auto stride = static_cast<int>(depth.step1());
    const auto& inverses = inverseOfOneMore();
    ScanVoxel* voxel = block.voxels;
    for (int z = 0; z < blockSide; ++z) {
        for (int y = 0; y < blockSide; ++y) {
            const cv::Vec3f start = first + stepZ * static_cast<float>(z) + stepY * static_cast<float>(y);
            // First the whole row of voxels without a branch, so that the compiler can do it
            // eight at a time: each one's pixel and the depth seen there.
            float us[blockSide], vs[blockSide], zs[blockSide], seen[blockSide];
            int at[blockSide];
            for (int x = 0; x < blockSide; ++x) {
                const float px = start[0] + stepX[0] * static_cast<float>(x);
                const float py = start[1] + stepX[1] * static_cast<float>(x);
                const float pz = start[2] + stepX[2] * static_cast<float>(x);
                const float inverse = 1.0f / pz;
                const float u = projection.fx * px * inverse + projection.cx;
                const float v = projection.cy - projection.fy * py * inverse;
                const bool inside = pz > 0.0f && u > -0.5f && v > -0.5f && u < right && v < bottom;
                us[x] = u;
                vs[x] = v;
                zs[x] = pz;
                at[x] = inside ? static_cast<int>(v + 0.5f) * stride + static_cast<int>(u + 0.5f) : -1;
            }
            // Then the depths there, which the compiler does not do eight at a time.
            for (int x = 0; x < blockSide; ++x) {
                seen[x] = at[x] >= 0 ? depths[at[x]] : 0.0f;
            }
            for (int x = 0; x < blockSide; ++x, ++voxel) {
                const float nearest = seen[x];
                // Nothing seen there, or the voxel well behind what was or well in front of it,
                // whatever the exact depth.
                if (!(nearest > 0.0f) || std::abs(nearest - zs[x]) > 1.5f * truncation) {
                    continue;
                }
                fuseVoxel(*voxel, depth, color, {us[x], vs[x], nearest, zs[x]}, truncation, inverses);
            }
        }
    }
}

}  // namespace

std::uint64_t blockKeyOf(const cv::Vec3i& voxel)
{
    const cv::Vec3i origin = blockOriginOf(voxel);
    const auto part = [](int value) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value / blockSide) & 0x1fffffu);
    };
    return part(origin[0]) | (part(origin[1]) << 21) | (part(origin[2]) << 42);
}

PixelProjection::PixelProjection(const PinholeIntrinsics& intrinsics)
    : fx(static_cast<float>(intrinsics.fx)),
      fy(static_cast<float>(intrinsics.fy)),
      cx(static_cast<float>(intrinsics.cx)),
      cy(static_cast<float>(intrinsics.cy)),
      width(intrinsics.width),
      height(intrinsics.height)
{
}

bool PixelProjection::pixelOf(const cv::Vec3f& point, int& column, int& row) const
{
    if (!(point[2] > 0.0f)) {
        return false;
    }
    const float u = fx * point[0] / point[2] + cx;
    const float v = cy - fy * point[1] / point[2];
    if (!(u > -0.5f && v > -0.5f && u < static_cast<float>(width) - 0.5f && v < static_cast<float>(height) - 0.5f)) {
        return false;
    }
    column = static_cast<int>(u + 0.5f);
    row = static_cast<int>(v + 0.5f);
    return true;
}

VolumeSettings volumeSettingsFor(double voxelMm)
{
    VolumeSettings settings;
    settings.voxelMm = static_cast<float>(voxelMm);
    settings.truncationMm = 4.0f * settings.voxelMm;
    return settings;
}

ScanVolume::ScanVolume(VolumeSettings settings) : settings_(settings) {}

cv::Vec3f ScanVolume::centreOf(const cv::Vec3i& voxel) const
{
    return cv::Vec3f(static_cast<float>(voxel[0]), static_cast<float>(voxel[1]), static_cast<float>(voxel[2]))
           * settings_.voxelMm;
}

cv::Vec3i ScanVolume::voxelOf(const cv::Vec3f& point) const
{
    const float scale = 1.0f / settings_.voxelMm;
    return {static_cast<int>(std::floor(point[0] * scale + 0.5f)),
            static_cast<int>(std::floor(point[1] * scale + 0.5f)),
            static_cast<int>(std::floor(point[2] * scale + 0.5f))};
}

const VoxelBlock* ScanVolume::blockAt(const cv::Vec3i& voxel) const
{
    const auto found = blockIndex_.find(blockKeyOf(voxel));
    return found == blockIndex_.end() ? nullptr : &blocks_[found->second];
}

long ScanVolume::blockNumberAt(const cv::Vec3i& voxel) const
{
    const auto found = blockIndex_.find(blockKeyOf(voxel));
    return found == blockIndex_.end() ? -1 : static_cast<long>(found->second);
}

const ScanVoxel* ScanVolume::voxelAt(const cv::Vec3i& voxel) const
{
    const VoxelBlock* block = blockAt(voxel);
    if (block == nullptr) {
        return nullptr;
    }
    const cv::Vec3i local = voxel - block->origin;
    return &block->voxels[(local[2] * blockSide + local[1]) * blockSide + local[0]];
}

bool ScanVolume::distanceAt(const cv::Vec3f& point, float& distanceMm) const
{
    return VoxelReader(*this).distanceAt(point, distanceMm);
}

const ScanVoxel* VoxelReader::at(const cv::Vec3i& voxel)
{
    const cv::Vec3i local = voxel - origin_;
    if (!looked_ || local[0] < 0 || local[1] < 0 || local[2] < 0 || local[0] >= blockSide || local[1] >= blockSide
        || local[2] >= blockSide) {
        block_ = volume_.blockAt(voxel);
        origin_ = blockOriginOf(voxel);
        looked_ = true;
        return at(voxel);
    }
    return block_ == nullptr ? nullptr : &block_->voxels[(local[2] * blockSide + local[1]) * blockSide + local[0]];
}

bool VoxelReader::nearestDistance(const cv::Vec3f& point, float& distanceMm)
{
    const ScanVoxel* voxel = at(volume_.voxelOf(point));
    if (voxel == nullptr || voxel->weight == 0) {
        return false;
    }
    distanceMm = static_cast<float>(voxel->distance) / distanceSteps * volume_.settings().truncationMm;
    return true;
}

bool VoxelReader::distanceAt(const cv::Vec3f& point, float& distanceMm)
{
    const cv::Vec3f scaled = point / volume_.settings().voxelMm;
    const cv::Vec3i base(static_cast<int>(std::floor(scaled[0])), static_cast<int>(std::floor(scaled[1])),
                         static_cast<int>(std::floor(scaled[2])));
    const float fx = scaled[0] - static_cast<float>(base[0]);
    const float fy = scaled[1] - static_cast<float>(base[1]);
    const float fz = scaled[2] - static_cast<float>(base[2]);
    const ScanVoxel* corners[8];
    const ScanVoxel* first = at(base);
    const cv::Vec3i local = base - origin_;
    if (first != nullptr && local[0] < blockSide - 1 && local[1] < blockSide - 1 && local[2] < blockSide - 1) {
        // All eight in the block: its neighbours lie 1, 8 and 64 voxels on.
        for (int corner = 0; corner < 8; ++corner) {
            corners[corner] =
                first + (corner & 1) + ((corner >> 1) & 1) * blockSide + ((corner >> 2) & 1) * blockSide * blockSide;
        }
    } else {
        for (int corner = 0; corner < 8; ++corner) {
            corners[corner] = at(base + cv::Vec3i(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1));
            if (corners[corner] == nullptr) {
                return false;
            }
        }
    }
    float value[8];
    for (int corner = 0; corner < 8; ++corner) {
        if (corners[corner]->weight == 0) {
            return false;
        }
        value[corner] = static_cast<float>(corners[corner]->distance);
    }
    const float x00 = value[0] + (value[1] - value[0]) * fx;
    const float x10 = value[2] + (value[3] - value[2]) * fx;
    const float x01 = value[4] + (value[5] - value[4]) * fx;
    const float x11 = value[6] + (value[7] - value[6]) * fx;
    const float y0 = x00 + (x10 - x00) * fy;
    const float y1 = x01 + (x11 - x01) * fy;
    distanceMm = (y0 + (y1 - y0) * fz) / distanceSteps * volume_.settings().truncationMm;
    return true;
}

std::vector<std::size_t> ScanVolume::blocksSeenBy(const cv::Mat& cloud, const cv::Affine3f& cameraToModel)
{
    // Each depth's stretch of ± the truncation distance along its ray, sampled finer than a block.
    const float truncation = settings_.truncationMm;
    const int samples =
        std::max(2, static_cast<int>(std::ceil(2.0f * truncation / (blockSide * settings_.voxelMm))) * 2 + 1);
    const std::size_t limit = settings_.memoryLimit / sizeof(VoxelBlock);
    std::vector<std::size_t> touched;
    std::vector<std::uint64_t> keys;
    for (int row = 0; row < cloud.rows; row += blockSearchStep) {
        const auto* points = cloud.ptr<cv::Vec3f>(row);
        for (int column = 0; column < cloud.cols; column += blockSearchStep) {
            const cv::Vec3f point = points[column];
            const float length = static_cast<float>(cv::norm(point));
            if (!(point[2] > 0.0f) || !std::isfinite(length)) {
                continue;
            }
            const cv::Vec3f along = point * (truncation / length);
            for (int sample = 0; sample < samples; ++sample) {
                const float share = -1.0f + 2.0f * static_cast<float>(sample) / static_cast<float>(samples - 1);
                keys.push_back(blockKeyOf(voxelOf(cameraToModel * (point + along * share))));
            }
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    touched.reserve(keys.size());
    for (const std::uint64_t key : keys) {
        const auto found = blockIndex_.find(key);
        if (found != blockIndex_.end()) {
            touched.push_back(found->second);
            continue;
        }
        if (blocks_.size() >= limit) {
            full_ = true;
            continue;
        }
        VoxelBlock& block = blocks_.emplace_back();
        const auto part = [key](int shift) {
            const auto bits = static_cast<std::uint32_t>((key >> shift) & 0x1fffffu);
            // Back from 21 bits to a signed block number.
            return static_cast<int>(bits & 0x100000u ? bits | 0xffe00000u : bits) * blockSide;
        };
        block.origin = cv::Vec3i(part(0), part(21), part(42));
        blockIndex_.emplace(key, blocks_.size() - 1);
        touched.push_back(blocks_.size() - 1);
    }
    return touched;
}

void ScanVolume::fuse(const cv::Mat& cloud, const cv::Mat& color, const PixelProjection& projection,
                      const cv::Affine3f& cameraToModel)
{
    CV_Assert(cloud.type() == CV_32FC3 && (color.empty() || (color.type() == CV_8UC3 && color.size() == cloud.size())));
    const std::vector<std::size_t> touched = blocksSeenBy(cloud, cameraToModel);
    const cv::Affine3f modelToCamera = cameraToModel.inv();
    const cv::Mat depth = depthsOf(cloud);
    cv::parallel_for_(cv::Range(0, static_cast<int>(touched.size())), [&](const cv::Range& range) {
        for (int index = range.start; index < range.end; ++index) {
            VoxelBlock& block = blocks_[touched[index]];
            fuseBlock(block, centreOf(block.origin), depth, color, projection, modelToCamera, settings_);
        }
    });
}
