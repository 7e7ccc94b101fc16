// The stages of one shown frame, each next to the bare library calls it is made of, at 640 × 480
// on a recorded frame delivered by the virtual camera. After the runs the ratios of our stages to
// their floors are printed (median, minimum and maximum over the repetitions).
#include "BoxMeasurement.h"
#include "CameraInternals.h"
#include "CloudAlignment.h"
#include "DepthCamera.h"
#include "Measurement.h"
#include "PointCloud.h"
#include "PointSplatting.h"
#include "RecordedPlayback.h"
#include "SyntheticScene.h"

#include <OniCAPI.h>
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/viz.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

struct Frames {
    DepthCamera camera;
    cv::Mat depthImage;
    cv::Mat colorFrameImage;
    cv::Mat cloudImage;
    cv::Mat colorImage;
    bool ready = false;
};

Frames& frames()
{
    static Frames f;
    return f;
}

bool openCamera()
{
    setenv("VIRTUALCAM_SEQUENCE", DCV_RGBD_DIR "/pcl-grabber", 0);
    setenv("VIRTUALCAM_FPS", "0", 0);
    Frames& f = frames();
    if (!f.camera.start().started || !f.camera.colorEnabled())
        return false;
    for (int attempt = 0; attempt < 50 && f.depthImage.empty(); ++attempt)
        if (auto depth = f.camera.readDepth())
            f.depthImage = depth->image;
    for (int attempt = 0; attempt < 50 && f.colorFrameImage.empty(); ++attempt)
        if (auto color = f.camera.readColor())
            f.colorFrameImage = color->image;
    if (f.depthImage.empty() || f.colorFrameImage.empty())
        return false;
    f.cloudImage = convertDepthToPointCloud(f.depthImage, f.camera);
    colorFromColorFrame(f.colorFrameImage, f.colorImage);
    f.ready = true;
    return true;
}

// The library's converter called once per pixel, and nothing else.
void bareConverterCalls(const cv::Mat& depthImage, OniStreamHandle stream)
{
    for (int row = 0; row < depthImage.rows; ++row) {
        const auto* depth = depthImage.ptr<uint16_t>(row);
        for (int column = 0; column < depthImage.cols; ++column) {
            float x = 0, y = 0, z = 0;
            oniCoordinateConverterDepthToWorld(stream, static_cast<float>(column), static_cast<float>(row),
                                               static_cast<float>(depth[column]), &x, &y, &z);
            benchmark::DoNotOptimize(x);
            benchmark::DoNotOptimize(y);
            benchmark::DoNotOptimize(z);
        }
    }
}

// The floor of a whole frame: the library calls one frame needs, in their plainest form (the
// converter into three planes merged into one image, the colour conversion, both widgets).
void frameFloor(const Frames& f)
{
    const cv::Mat& depthImage = f.depthImage;
    const OniStreamHandle stream = CameraInternals::depthStream(f.camera);
    cv::Mat planes[3] = {cv::Mat(depthImage.size(), CV_32FC1), cv::Mat(depthImage.size(), CV_32FC1),
                         cv::Mat(depthImage.size(), CV_32FC1)};
    for (int row = 0; row < depthImage.rows; ++row) {
        const auto* depth = depthImage.ptr<uint16_t>(row);
        float* x = planes[0].ptr<float>(row);
        float* y = planes[1].ptr<float>(row);
        float* z = planes[2].ptr<float>(row);
        for (int column = 0; column < depthImage.cols; ++column)
            oniCoordinateConverterDepthToWorld(stream, static_cast<float>(column), static_cast<float>(row),
                                               static_cast<float>(depth[column]), &x[column], &y[column], &z[column]);
    }
    cv::Mat cloud;
    cv::merge(planes, 3, cloud);
    cv::Mat color;
    cv::cvtColor(f.colorFrameImage, color, cv::COLOR_RGB2BGR);
    cv::viz::WCloud cloudWidget(cloud, color);
    cv::viz::WText textWidget("depth-cloud-viewer", cv::Point(20, 20), 15, cv::viz::Color::black());
    benchmark::DoNotOptimize(cloudWidget);
    benchmark::DoNotOptimize(textWidget);
}

// Our own per-frame work, as the viewer does it (without the frame reads and the render call): the
// session reaches the camera through its frame source, so the converter, read for its pinhole
// model, through a virtual call.
void frameWork(Frames& f)
{
    colorFromColorFrame(f.colorFrameImage, f.colorImage);
    const FrameSource& source = f.camera;
    const CloudFrame frame = makeCloudFrame(f.depthImage, f.colorImage, source.depthMillimetresPerUnit(), source);
    cv::viz::WCloud cloudWidget(frame.cloud, frame.color);
    cv::viz::WText textWidget("depth-cloud-viewer", cv::Point(20, 20), 15, cv::viz::Color::black());
    benchmark::DoNotOptimize(cloudWidget);
    benchmark::DoNotOptimize(textWidget);
}

// Every filter on but decimation (the benchmark's argument), the range cut and the false colour of
// depth over it: the frame work with the most to do.
ViewSettings everyFilter()
{
    ViewSettings settings;
    settings.range = {0.5, 2.5};
    settings.colorSource = ColorSource::depth;
    settings.colorMap = ColorMap::turbo;
    settings.temporal = TemporalSmoothing{};
    settings.holeFillPixels = 2;
    return settings;
}

#define REQUIRE_FRAMES(state)                                                                                          \
    if (!frames().ready) {                                                                                             \
        (state).SkipWithError("the virtual camera delivered no recorded frames");                                      \
        return;                                                                                                        \
    }

void BM_BareConverterCalls(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    for (auto _ : state)
        bareConverterCalls(frames().depthImage, CameraInternals::depthStream(frames().camera));
}

void BM_ConvertDepthToPointCloud(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(convertDepthToPointCloud(frames().depthImage, frames().camera));
}

// The same cloud through the pinhole model read off the library's converter, as the frames are
// made: no library call per pixel.
void BM_ConvertDepthThroughPinholeModel(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    for (auto _ : state) {
        const auto model = pinholeModelOf(frames().camera, frames().depthImage.size());
        if (!model) {
            state.SkipWithError("the library's converter has no pinhole model here");
            return;
        }
        benchmark::DoNotOptimize(convertDepthToPointCloud(frames().depthImage, *model));
    }
}

void BM_ColorFromDepth(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    cv::Mat colorImage;
    for (auto _ : state)
        colorFromDepth(frames().depthImage, frames().camera.depthMillimetresPerUnit(), colorImage);
}

void BM_ColorFromColorFrame(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    cv::Mat colorImage;
    for (auto _ : state)
        colorFromColorFrame(frames().colorFrameImage, colorImage);
}

void BM_CloudWidget(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    for (auto _ : state) {
        cv::viz::WCloud widget(frames().cloudImage, frames().colorImage);
        benchmark::DoNotOptimize(widget);
    }
}

void BM_TextWidget(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    for (auto _ : state) {
        cv::viz::WText widget("depth-cloud-viewer", cv::Point(20, 20), 15, cv::viz::Color::black());
        benchmark::DoNotOptimize(widget);
    }
}

void BM_FrameFloor(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    for (auto _ : state)
        frameFloor(frames());
}

void BM_FrameWork(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    for (auto _ : state)
        frameWork(frames());
}

// Each filter on one thread over the 640 × 480 frame.
void BM_DecimateDepth(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(decimateDepth(frames().depthImage, static_cast<int>(state.range(0))));
}

void BM_SmoothDepth(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    TemporalState temporal;
    for (auto _ : state)
        benchmark::DoNotOptimize(smoothDepth(frames().depthImage, TemporalSmoothing{}, 1.0, temporal));
}

void BM_FillDepthHoles(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(fillDepthHoles(frames().depthImage, static_cast<int>(state.range(0))));
}

void BM_CutDepthRange(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    cv::Mat depth;
    for (auto _ : state) {
        frames().depthImage.copyTo(depth);
        cutDepthRange(depth, {0.5, 2.5}, 1.0);
    }
}

void BM_FrameWorkEveryFilter(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    Frames& f = frames();
    ViewSettings settings = everyFilter();
    settings.decimation = static_cast<int>(state.range(0));
    TemporalState temporal;
    for (auto _ : state) {
        colorFromColorFrame(f.colorFrameImage, f.colorImage);
        const FrameSource& source = f.camera;
        const CloudFrame frame =
            makeCloudFrame(f.depthImage, f.colorImage, source.depthMillimetresPerUnit(), source, settings, temporal);
        cv::viz::WCloud cloudWidget(frame.cloud, frame.color);
        benchmark::DoNotOptimize(cloudWidget);
    }
}

BENCHMARK(BM_DecimateDepth)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothDepth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillDepthHoles)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutDepthRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWorkEveryFilter)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// What a click costs: the point under a line of sight from the camera through the image's
// centre, three window pixels wide, and the region readout of the key g there.
// The built-in scene's cloud at 640 x 480 seen from `pose`, in millimetres, with 1 mm of noise.
cv::Mat posedSceneCloud(const virtualcam::ScenePose& pose, std::uint64_t seed)
{
    const double hfov = 2.0 * std::atan(320.0 / 525.0);
    const double vfov = 2.0 * std::atan(240.0 / 525.0);
    cv::Mat depth(480, 640, CV_16UC1);
    virtualcam::renderSceneDepth(640, 480, hfov, vfov, 0, depth.ptr<std::uint16_t>(), pose);
    cv::RNG random(seed);
    cv::Mat cloud(480, 640, CV_32FC3);
    for (int v = 0; v < 480; ++v) {
        for (int u = 0; u < 640; ++u) {
            const double z = std::round(depth.at<std::uint16_t>(v, u) + random.gaussian(1.0));
            cloud.at<cv::Vec3f>(v, u) = cv::Vec3f(
                static_cast<float>((u / 640.0 - 0.5) * z * 2.0 * std::tan(hfov / 2.0)),
                static_cast<float>((0.5 - v / 480.0) * z * 2.0 * std::tan(vfov / 2.0)), static_cast<float>(z));
        }
    }
    return cloud;
}

// Two cameras 1 m apart, each turned 15 degrees towards the other, as the alignment key takes
// their clouds (80 columns across).
struct TwoCameraClouds {
    cv::Mat first = posedSceneCloud(virtualcam::scenePose(-500, 0, 0, 15, 0, 0), 1);
    cv::Mat second = posedSceneCloud(virtualcam::scenePose(500, 0, 0, -15, 0, 0), 2);
    cv::Affine3d truth = cv::Affine3d(cv::Vec3d(0, -30.0 * CV_PI / 180.0, 0), cv::Vec3d(0, 0, 0));

    TwoCameraClouds()
    {
        const auto inMetres = [](const virtualcam::ScenePose& pose) {
            return cv::Affine3d(cv::Matx33d(pose.rotation), cv::Vec3d(pose.position) / 1000.0);
        };
        truth = inMetres(virtualcam::scenePose(-500, 0, 0, 15, 0, 0)).inv()
                * inMetres(virtualcam::scenePose(500, 0, 0, -15, 0, 0));
    }
};

void BM_SurfacePoints(benchmark::State& state)
{
    const TwoCameraClouds clouds;
    for (auto _ : state) {
        benchmark::DoNotOptimize(surfacePointsOf(clouds.first, 0.001, 8));
    }
}

// One refinement of the alignment key: from 10 cm and 10 degrees off (its first), or from
// where the one before ended (each after it).
void BM_AlignCameras(benchmark::State& state)
{
    const TwoCameraClouds clouds;
    const cv::Mat fixed = surfacePointsOf(clouds.first, 0.001, 8);
    const cv::Mat moving = surfacePointsOf(clouds.second, 0.001, 8);
    const cv::Affine3d start =
        state.range(0) == 0 ? clouds.truth * cv::Affine3d(cv::Vec3d(0, 10.0 * CV_PI / 180.0, 0), {0.058, 0.058, -0.058})
                            : clouds.truth;
    for (auto _ : state) {
        benchmark::DoNotOptimize(alignSurfaces(fixed, moving, start));
    }
}
BENCHMARK(BM_SurfacePoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignCameras)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PickPoint(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    const cv::Mat& cloud = frames().cloudImage;
    const cv::Vec3d target(cloud.at<cv::Vec3f>(cloud.rows / 2, cloud.cols / 2));
    const Ray ray{cv::Vec3d(0, 0, 0), target / cv::norm(target)};
    for (auto _ : state)
        benchmark::DoNotOptimize(pickPoint(cloud, ray, 0.005));
}

void BM_MeasureRegion(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    const cv::Mat& cloud = frames().cloudImage;
    const cv::Rect region = regionAround({cloud.cols / 2, cloud.rows / 2}, cloud.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(measureRegion(cloud, region));
}

// One box on the recorded frame: the floor (the carpet), the object at the pixel (the box on
// it) and its oriented box.
void BM_MeasureBox(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    const cv::Mat& cloud = frames().cloudImage;
    for (auto _ : state)
        benchmark::DoNotOptimize(measureBox(cloud, {440, 250}, cv::Vec3d(0, 0, 0), 1.0));
}

// The noise colouring's work per frame: the running deviation, its scale and its colours.
void BM_NoiseColoring(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    DepthDeviation deviation(30);
    for (auto _ : state) {
        deviation.add(frames().depthImage);
        const cv::Mat spread = deviation.deviation();
        benchmark::DoNotOptimize(colorFromDeviation(spread, deviationScaleTop(spread)));
    }
}

// A move in a recording: the frame at a place read from the file, its depth decoded and its
// colour frame taken, as a click on the timeline or a step does. The recording is 30 frames of the
// camera, made at the first run.
void BM_MoveInRecording(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    static const std::string file = [] {
        const std::string path = "/tmp/dcv-bench-move-" + std::to_string(getpid()) + ".oni";
        Frames& f = frames();
        if (!f.camera.startRecording(path).empty())
            return std::string();
        for (int read = 0, attempts = 0; read < 30 && attempts < 300; ++attempts)
            read += f.camera.readDepth() ? 1 : 0;
        f.camera.stopRecording();
        std::atexit([] { std::remove(file.c_str()); });
        return path;
    }();
    auto recorded = RecordedFrames::open(file);
    if (!recorded) {
        state.SkipWithError("no recording to move in");
        return;
    }
    RecordedPlayback playback(std::move(*recorded), -1.0f);
    int place = 0;
    for (auto _ : state) {
        place = (place + 7) % playback.frames();
        playback.seek(place);
        benchmark::DoNotOptimize(playback.readDepth(0));
        benchmark::DoNotOptimize(playback.readColor());
    }
}

// The point renderer's own work for the recorded cloud in a 640 x 512 window, as the viewer first
// shows it (the cloud's pose turns its depth away from the eye): projecting every point and
// keeping the nearest per pixel, then the picture of the covered pixels. The two-thread variant
// measures what splitting the projection over both cores would give: each half of the rows into
// a buffer of its own, at the cost of a second buffer to merge.
const cv::Size splatWindow(640, 512);

SplatBuffer emptySplatBuffer()
{
    SplatBuffer buffer;
    clearSplats(buffer, splatWindow);
    return buffer;
}

cv::Matx44d viewerClip()
{
    const double aspect = static_cast<double>(splatWindow.width) / splatWindow.height;
    const double focal = 1.0 / std::tan(CV_PI / 12.0);  // viz's 30 degrees
    const double nearPlane = 400.0, farPlane = 6000.0;
    const cv::Matx44d projection(focal / aspect, 0, 0, 0, 0, focal, 0, 0, 0, 0,
                                 (farPlane + nearPlane) / (nearPlane - farPlane),
                                 2 * farPlane * nearPlane / (nearPlane - farPlane), 0, 0, -1, 0);
    return projection * cv::Matx44d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
}

void BM_SplatPoints(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    const cv::Matx44d clip = viewerClip();
    SplatBuffer buffer = emptySplatBuffer();
    for (auto _ : state) {
        splatPoints(frames().cloudImage, clip, 1, buffer);
        state.PauseTiming();
        resolveSplats(buffer, frames().colorImage);
        state.ResumeTiming();
    }
}

// The view from the camera (the key V) of a window as large as the depth image: the eye at the
// camera with its field of view, each point as large as its depth pixel's footprint, here two by
// two pixels.
void BM_SplatPointsFromTheCamera(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    const double aspect = static_cast<double>(splatWindow.width) / splatWindow.height;
    const double focal = 525.0 / 240.0;  // the recorded frames' lens, over half the image's height
    const double nearPlane = 400.0, farPlane = 6000.0;
    const cv::Matx44d projection(focal / aspect, 0, 0, 0, 0, focal, 0, 0, 0, 0,
                                 (farPlane + nearPlane) / (nearPlane - farPlane),
                                 2 * farPlane * nearPlane / (nearPlane - farPlane), 0, 0, -1, 0);
    const cv::Matx44d clip = projection * cv::Matx44d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
    const float pixelAngle = static_cast<float>(2.0 * 320.0 / 525.0 / frames().cloudImage.cols);
    SplatBuffer buffer = emptySplatBuffer();
    for (auto _ : state) {
        splatPoints(frames().cloudImage, clip, 1, buffer, pixelAngle);
        state.PauseTiming();
        resolveSplats(buffer, frames().colorImage);
        state.ResumeTiming();
    }
}

void BM_SplatPointsOnTwoThreads(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    const cv::Matx44d clip = viewerClip();
    const cv::Mat& cloud = frames().cloudImage;
    const cv::Mat top = cloud.rowRange(0, cloud.rows / 2);
    const cv::Mat bottom = cloud.rowRange(cloud.rows / 2, cloud.rows);
    SplatBuffer first = emptySplatBuffer();
    SplatBuffer second = emptySplatBuffer();
    for (auto _ : state) {
        std::thread helper([&] { splatPoints(bottom, clip, 1, second); });
        splatPoints(top, clip, 1, first);
        helper.join();
        // The merge the split needs: the nearer of the two buffers per covered pixel.
        std::transform(first.nearest.begin(), first.nearest.end(), second.nearest.begin(), first.nearest.begin(),
                       [](std::uint64_t a, std::uint64_t b) { return std::min(a, b); });
        state.PauseTiming();
        std::fill(second.nearest.begin(), second.nearest.end(), SplatBuffer::emptyPixel);
        resolveSplats(first, frames().colorImage);
        state.ResumeTiming();
    }
}

void BM_ResolveSplats(benchmark::State& state)
{
    REQUIRE_FRAMES(state);
    const cv::Matx44d clip = viewerClip();
    SplatBuffer buffer = emptySplatBuffer();
    for (auto _ : state) {
        state.PauseTiming();
        splatPoints(frames().cloudImage, clip, 1, buffer);
        state.ResumeTiming();
        resolveSplats(buffer, frames().colorImage);
    }
    state.counters["covered_pixels"] = buffer.covered.area();
}

BENCHMARK(BM_SplatPoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SplatPointsFromTheCamera)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SplatPointsOnTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResolveSplats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseColoring)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveInRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareConverterCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertDepthToPointCloud)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertDepthThroughPinholeModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorFromDepth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorFromColorFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudWidget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWidget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWork)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each repetition's CPU time (the machine may be busy with other work), so
// that ratios can be given with their spread.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
    }

    void printRatio(const std::string& label, const std::string& ours, const std::string& floor, double goal) const
    {
        const auto a = times_.find(ours), b = times_.find(floor);
        if (a == times_.end() || b == times_.end() || a->second.size() != b->second.size())
            return;
        // Repetitions are interleaved, so repetition i of one ran next to repetition i of the other.
        std::vector<double> ratios;
        for (size_t i = 0; i < a->second.size(); ++i)
            ratios.push_back(a->second[i] / b->second[i]);
        std::sort(ratios.begin(), ratios.end());
        std::printf("%-44s median %.3f  min %.3f  max %.3f  (goal <= %.2f, %zu runs)\n", label.c_str(),
                    ratios[ratios.size() / 2], ratios.front(), ratios.back(), goal, ratios.size());
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!openCamera())
        std::cerr << "The virtual camera did not deliver the recorded frames of " DCV_RGBD_DIR "/pcl-grabber;"
                     " run with LD_LIBRARY_PATH=<build>/openni2-virtual.\n";
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("convertDepthToPointCloud / bare converter", "BM_ConvertDepthToPointCloud",
                        "BM_BareConverterCalls", 1.05);
    reporter.printRatio("frame work / its library calls", "BM_FrameWork", "BM_FrameFloor", 1.05);
    reporter.printRatio("pinhole model / bare converter", "BM_ConvertDepthThroughPinholeModel", "BM_BareConverterCalls",
                        1.0);
    frames().camera.close();
    benchmark::Shutdown();
    return frames().ready ? 0 : 1;
}
