// The scan's stages on two threads: a frame tracked, fused and raycast (every frame of a 30 fps
// camera needs under 33 ms), the mesh, and the memory a room takes at the default voxel size.
#include "SceneScan.h"
#include "SurfaceMesh.h"

#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

#include <cmath>
#include <vector>

namespace {

// One leg of the walk has poses 0 to 59. The mesh benchmark fuses this leg once, and walkFrame
// runs it forwards and backwards.
constexpr int frameCount = 60;

// The walk round the box of the scan's tests, 12 mm and 0.6° a frame: a hand-held camera's pace at 30 fps.
virtualcam::ScenePose walkPose(int k)
{
    // Position in millimetres, then pan, tilt and roll in degrees: from x = -450 and pan -12 at k
    // = 0 to x = 258 and pan 23.4 at k = 59.
    return virtualcam::scenePose(-450.0 + 12.0 * k, 200.0 - 3.0 * k, 300.0 + 4.0 * k, -12.0 + 0.6 * k, -20.0 + 0.2 * k,
                                 0.3 * k);
}

// The walk there and back, 640 × 480 with 2 mm of depth noise, so that the scan goes on for ever.
const std::vector<ScanFrame>& walkFrames()
{
    static const std::vector<ScanFrame> frames = [] {
        // A fixed state makes every draw from OpenCV's generator here repeat from run to run.
        cv::theRNG().state = 11;
        std::vector<ScanFrame> made;
        for (int k = 0; k < frameCount; ++k) {
            made.push_back(sceneFrame(walkPose(k), 640, 480, 2.0, 33333u * k));
        }
        return made;
    }();
    return frames;
}

// The two end frames come once a round, so successive steps are always neighbouring poses. With a
// period of 118, step 59 gives frame 59, step 60 gives 118 - 60 = 58, and step 118 is frame 0
// again. The step must not be negative.
const ScanFrame& walkFrame(long step)
{
    const long period = 2 * (frameCount - 1);
    const long phase = step % period;
    return walkFrames()[phase < frameCount ? phase : period - phase];
}

// The arguments are threads, voxel size in millimetres and truncation in voxels: {2, 5, 4}
// truncates at 20 mm. One scan lives through all iterations, so later frames meet a volume already
// filled.
void BM_ScanFrame(benchmark::State& state)
{
    cv::setNumThreads(static_cast<int>(state.range(0)));
    // Builds the frames before the clock starts; otherwise the first iteration would pay for all
    // 60.
    walkFrames();
    VolumeSettings settings;
    settings.voxelMm = static_cast<float>(state.range(1));
    settings.truncationMm = static_cast<float>(state.range(2)) * settings.voxelMm;
    Scan scan(settings);
    long step = 0;
    int lost = 0;
    for (auto _ : state) {
        lost += scan.add(walkFrame(step++)) == ScanStep::lost ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    // A total over the run, not a rate, so it has to be read against the iteration count.
    state.counters["lost"] = lost;
    state.counters["MB"] = static_cast<double>(scan.volume().bytes()) / (1 << 20);
    // The thread count outlives this function; a negative number restores OpenCV's default for
    // whatever runs next.
    cv::setNumThreads(-1);
}

void BM_FuseFrame(benchmark::State& state)
{
    cv::setNumThreads(2);
    ScanVolume volume(VolumeSettings{});
    const ScanFrame& frame = walkFrames().front();
    const PixelProjection projection(frame.intrinsics);
    for (auto _ : state) {
        volume.fuse(frame.cloud, frame.color, projection, cv::Affine3f::Identity());
    }
    state.counters["blocks"] = static_cast<double>(volume.blockCount());
    cv::setNumThreads(-1);
}

void BM_RaycastModel(benchmark::State& state)
{
    cv::setNumThreads(2);
    ScanVolume volume(VolumeSettings{});
    const ScanFrame& frame = walkFrames().front();
    volume.fuse(frame.cloud, frame.color, PixelProjection(frame.intrinsics), cv::Affine3f::Identity());
    // Only the raycast is timed, at the halved size that tracking also uses.
    const cv::Mat half = halvedImage(frame.cloud);
    for (auto _ : state) {
        benchmark::DoNotOptimize(raycastModel(volume, cv::Affine3f::Identity(), half));
    }
    cv::setNumThreads(-1);
}

void BM_TrackFrame(benchmark::State& state)
{
    cv::setNumThreads(2);
    ScanVolume volume(VolumeSettings{});
    const ScanFrame& first = walkFrames()[0];
    volume.fuse(first.cloud, first.color, PixelProjection(first.intrinsics), cv::Affine3f::Identity());
    const ModelView model = raycastModel(volume, cv::Affine3f::Identity(), halvedImage(first.cloud));
    const cv::Mat next = halvedImage(walkFrames()[1].cloud);
    // The new cloud, the model and the projection must share the halved resolution, or pixels
    // would be looked up in the wrong place.
    const PixelProjection projection = halvedProjection(PixelProjection(first.intrinsics));
    for (auto _ : state) {
        // Both poses are the identity, where frame 0 was fused, so each iteration solves the same
        // single step of the walk afresh.
        benchmark::DoNotOptimize(
            trackFrame(next, model, projection, cv::Affine3f::Identity(), cv::Affine3f::Identity()));
    }
    cv::setNumThreads(-1);
}

void BM_ExtractMesh(benchmark::State& state)
{
    cv::setNumThreads(2);
    Scan scan;
    for (int k = 0; k < frameCount; ++k) {
        scan.add(walkFrames()[k]);
    }
    std::size_t triangles = 0;
    for (auto _ : state) {
        triangles = extractMesh(scan.volume()).triangles.size();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    cv::setNumThreads(-1);
}

// A camera in the middle of an empty 4 × 4 × 3 m room, turned round every wall, the floor and the
// ceiling: what its blocks cost.
void BM_RoomMemory(benchmark::State& state)
{
    cv::setNumThreads(2);
    constexpr int width = 320;
    constexpr int height = 240;
    const PinholeIntrinsics intrinsics = intrinsicsOf({width, height}, nominalHfov, nominalVfov);
    const cv::Vec3d low(-2000, -1500, -2000), high(2000, 1500, 2000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A fresh volume each time, so the bytes are those of one room: 5 tilts by 18 pans, 90
        // views.
        ScanVolume volume(VolumeSettings{});
        for (int tilt = -60; tilt <= 60; tilt += 30) {
            for (int pan = 0; pan < 360; pan += 20) {
                const cv::Affine3d camera = affineOf(virtualcam::scenePose(0, 0, 0, pan, tilt, 0));
                cv::Mat cloud(height, width, CV_32FC3);
                for (int v = 0; v < height; ++v) {
                    for (int u = 0; u < width; ++u) {
                        // With z = 1, the scale found below is the depth along the camera's axis.
                        const cv::Vec3d ray((u - intrinsics.cx) / intrinsics.fx, (intrinsics.cy - v) / intrinsics.fy,
                                            1.0);
                        const cv::Vec3d along = camera.rotation() * ray;
                        double nearest = 1e9;
                        for (int axis = 0; axis < 3; ++axis) {
                            // A ray parallel to a pair of walls never meets them, and dividing by
                            // zero is avoided.
                            if (along[axis] != 0.0) {
                                // From inside the box the smallest quotient is the wall hit first:
                                // along (0.5, 0, 1) gives 4000 for x and 2000 for z, so 2000.
                                nearest = std::min(nearest, (along[axis] > 0 ? high[axis] : low[axis]) / along[axis]);
                            }
                        }
                        // Stored in the camera's own axes, hence ray and not along; the pose given
                        // to fuse turns it into the room.
                        cloud.at<cv::Vec3f>(v, u) = cv::Vec3f(ray * nearest);
                    }
                }
                volume.fuse(cloud, cv::Mat(), PixelProjection(intrinsics), cv::Affine3f(cv::Matx44f(camera.matrix)));
            }
        }
        bytes = volume.bytes();
    }
    state.counters["room_MB"] = static_cast<double>(bytes) / (1 << 20);
    cv::setNumThreads(-1);
}

}  // namespace

// Wall time is reported because OpenCV's worker threads do part of the work, which the main
// thread's CPU time would miss.
BENCHMARK(BM_ScanFrame)
    ->Args({1, 5, 4})
    ->Args({2, 4, 4})
    ->Args({2, 5, 4})
    ->Args({2, 5, 3})
    ->Args({2, 6, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FuseFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RaycastModel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrackFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
// One pass is enough, as the memory counter is the result wanted.
BENCHMARK(BM_RoomMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
