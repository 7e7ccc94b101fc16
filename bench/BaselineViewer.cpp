// The simplest program that does the viewer's work, with every library default: the first device,
// depth and registered colour through OpenNI2's C API, the converter called for every pixel (depth
// 0 included), a new cloud and text widget every frame, one spinOnce(1, true) per frame, and VTK's
// own multisampling. The end-to-end benchmark measures the viewer against it on the same camera.
#include "WindowWorkaround.h"

#include <OniCAPI.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/viz.hpp>

#include <cstdint>
#include <iostream>

namespace {

void fail(const char* what)
{
    std::cerr << "baseline-viewer: " << what << ": " << oniGetExtendedError() << std::endl;
}

bool readFrame(OniStreamHandle stream, OniFrame*& held)
{
    OniFrame* frame = nullptr;
    if (oniStreamReadFrame(stream, &frame) != ONI_STATUS_OK)
        return false;
    if (held)
        oniFrameRelease(held);
    held = frame;
    return true;
}

int view()
{
    OniDeviceHandle device = nullptr;
    OniStreamHandle depthStream = nullptr;
    OniStreamHandle colorStream = nullptr;
    if (oniDeviceOpen(nullptr, &device) != ONI_STATUS_OK) {
        fail("cannot open the first device");
        return 1;
    }
    const int registration = ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR;
    if (oniDeviceCreateStream(device, ONI_SENSOR_DEPTH, &depthStream) != ONI_STATUS_OK
        || oniDeviceCreateStream(device, ONI_SENSOR_COLOR, &colorStream) != ONI_STATUS_OK
        || oniDeviceSetProperty(device, ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION, &registration, sizeof registration)
               != ONI_STATUS_OK
        || oniStreamStart(depthStream) != ONI_STATUS_OK || oniStreamStart(colorStream) != ONI_STATUS_OK) {
        fail("cannot stream depth and registered colour");
        return 1;
    }
    float hfov = 0.0f, vfov = 0.0f;
    int size = sizeof(float);
    oniStreamGetProperty(depthStream, ONI_STREAM_PROPERTY_HORIZONTAL_FOV, &hfov, &size);
    oniStreamGetProperty(depthStream, ONI_STREAM_PROPERTY_VERTICAL_FOV, &vfov, &size);

    cv::viz::Viz3d window("Baseline Viewer");
    const cv::Affine3d cameraPose =
        cv::viz::makeCameraPose(cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, -1), cv::Vec3d(0, -1, 0));
    const cv::Affine3d cloudPose =
        cv::viz::makeTransformToGlobal(cv::Vec3d(1, 0, 0), cv::Vec3d(0, 1, 0), cv::Vec3d(0, 0, -1), cv::Vec3d(0, 0, 0));
    window.showWidget("CPW", cv::viz::WCameraPosition(200.0), cameraPose);
    window.showWidget("CPW_FRUSTUM", cv::viz::WCameraPosition(cv::Vec2d(hfov, vfov), 200.0, cv::viz::Color::white()),
                      cameraPose);

    OniFrame* depthFrame = nullptr;
    OniFrame* colorFrame = nullptr;
    cv::Mat colorImage;
    while (!window.wasStopped()) {
        if (!readFrame(depthStream, depthFrame) || !readFrame(colorStream, colorFrame))
            continue;
        const cv::Mat depthImage(depthFrame->height, depthFrame->width, CV_16UC1, depthFrame->data);
        const cv::Mat colorFrameImage(colorFrame->height, colorFrame->width, CV_8UC3, colorFrame->data);
        if (depthImage.size() != colorFrameImage.size())
            continue;
        cv::cvtColor(colorFrameImage, colorImage, cv::COLOR_RGB2BGR);

        cv::Mat cloudImage(depthImage.size(), CV_32FC3);
        for (int row = 0; row < depthImage.rows; ++row) {
            const auto* depth = depthImage.ptr<uint16_t>(row);
            auto* point = cloudImage.ptr<cv::Vec3f>(row);
            for (int column = 0; column < depthImage.cols; ++column)
                oniCoordinateConverterDepthToWorld(depthStream, static_cast<float>(column), static_cast<float>(row),
                                                   static_cast<float>(depth[column]), &point[column][0],
                                                   &point[column][1], &point[column][2]);
        }

        window.showWidget("Point Cloud", cv::viz::WCloud(cloudImage, colorImage), cloudPose);
        window.showWidget("Watermark",
                          cv::viz::WText("baseline viewer", cv::Point(20, 20), 15, cv::viz::Color::black()));
        window.spinOnce(1, true);
    }

    for (OniFrame* frame : {depthFrame, colorFrame})
        if (frame)
            oniFrameRelease(frame);
    oniStreamStop(colorStream);
    oniStreamStop(depthStream);
    oniStreamDestroy(colorStream);
    oniStreamDestroy(depthStream);
    oniDeviceClose(device);
    return 0;
}

}  // namespace

int main()
{
    // Not a speed-up: on VTK 9.1 viz's window loses its input after the first spinOnce and
    // wasStopped() never turns true, so without the mend the benchmark could not stop this program.
    installWindowWorkaround();
    if (oniInitialize(ONI_API_VERSION) != ONI_STATUS_OK) {
        fail("OpenNI2 does not start");
        return 1;
    }
    const int result = view();
    oniShutdown();
    return result;
}
