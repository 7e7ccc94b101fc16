// What the renderer alone costs for the viewer's cloud, with nothing else to do: the recorded
// 640 x 480 frame as a cloud in a viz window set up as the viewer's, rendered again and again,
// first unchanged and then as a new cloud each time, by VTK's points and by the viewer's own
// point renderer in turn. The frames a second with a new cloud are the most the viewer can show of
// that camera on this machine's OpenGL. Each spin renders once, on its timer, as the viewer's do.
#include "CloudDrawing.h"
#include "ControlPanel.h"
#include "MemoryReuse.h"
#include "Multisampling.h"
#include "PointCloud.h"
#include "SharedDisplay.h"
#include "WindowWorkaround.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/viz.hpp>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

template <typename Turn>
void measure(const char* name, cv::viz::Viz3d& window, int renders, Turn turn)
{
    for (int i = 0; i < 10; ++i) {
        turn();
        window.spinOnce(1, false);
    }
    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < renders; ++i) {
        turn();
        window.spinOnce(1, false);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("%-36s %6.1f ms a render, %6.1f ms of CPU, %5.1f renders a second\n", name, wall / renders * 1e3,
                (cpuSeconds() - cpu0) / renders * 1e3, renders / wall);
}

}  // namespace

int main(int argc, char** argv)
{
    const int renders = argc > 1 ? std::atoi(argv[1]) : 100;
    const std::string stem = std::string(DCV_RGBD_DIR) + "/pcl-grabber/frame0";
    const cv::Mat depth = cv::imread(stem + "-depth.png", cv::IMREAD_UNCHANGED);
    const cv::Mat color = cv::imread(stem + "-rgb.png");
    if (depth.empty() || color.empty() || depth.type() != CV_16UC1 || renders < 1) {
        std::fprintf(stderr, "render-floor: no recorded frame at %s\n", stem.c_str());
        return 1;
    }
    if (sharedXDisplay() == nullptr) {
        std::fprintf(stderr, "render-floor: no display\n");
        return 1;
    }
    installWindowWorkaround();
    turnOffMultisampling();
    keepFreedMemoryForReuse();
    // Through a 525-pixel pinhole, the recording's nominal lens.
    const float width = static_cast<float>(depth.cols);
    const float height = static_cast<float>(depth.rows);
    const cv::Mat cloud =
        convertDepthToPointCloud(depth, PinholeConverter{width, height, width / 525.0f, height / 525.0f});

    cv::viz::Viz3d window("Render floor");
    const int runs = 3;
    for (int run = 0; run < runs; ++run) {
        for (const CloudRenderer renderer : {CloudRenderer::vtk, CloudRenderer::points}) {
            CloudDrawing drawing(window, renderer);
            const std::string name = drawing.name();
            drawing.show(cloud, color, cv::Affine3d());
            if (run == 0 && renderer == CloudRenderer::vtk) {
                window.resetCamera();
            }
            window.spinOnce(1, true);
            measure((name + ": the same cloud again").c_str(), window, renders, [] {});
            measure((name + ": a new cloud each render").c_str(), window, renders,
                    [&] { drawing.show(cloud, color, cv::Affine3d()); });
            drawing.remove();
        }
        // The viewer's own renderer again, with the panel of controls open over it.
        CloudDrawing drawing(window, CloudRenderer::points);
        drawing.show(cloud, color, cv::Affine3d());
        const ControlPanel panel(window, true);
        measure("points: a new cloud each render, the panel open", window, renders,
                [&] { drawing.show(cloud, color, cv::Affine3d()); });
        drawing.remove();
    }
    return 0;
}
