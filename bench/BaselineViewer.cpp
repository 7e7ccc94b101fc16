// The viewer's original single-threaded loop, exactly and with every library default, for the
// end-to-end benchmark to measure the viewer against: the first device, its depth stream and,
// registered to it, its colour stream through OpenNI2's C API; per frame a blocking depth read,
// then a blocking colour read, the converter called for every pixel into three planes that are
// merged, a new cloud and text widget, and one spinOnce(1, true). VTK's own multisampling and
// X11 interactor are left as they are.
//
// Only for the benchmark: SIGTERM ends the loop after the frame at hand (the stock interactor
// of VTK 9.1 loses the window's input after the first frame, so the window's keys cannot), and
// the age of each shown frame is tallied, two clock reads a frame; `baseline-viewer REPORT`
// writes the tally to REPORT at the end.
#include "Console.h"
#include "FrameStatistics.h"

#include <OniCAPI.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/viz.hpp>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iostream>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

void printError(const std::string& text)
{
    std::cout << text << std::endl << std::endl;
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

cv::Mat convertDepthToPointCloud(const cv::Mat& depthImage, OniStreamHandle depthStream)
{
    cv::Mat planes[3];
    for (cv::Mat& plane : planes)
        plane.create(depthImage.rows, depthImage.cols, CV_32FC1);
    const auto* depth = depthImage.ptr<uint16_t>();
    for (int row = 0; row < depthImage.rows; ++row) {
        for (int column = 0; column < depthImage.cols; ++column) {
            float x = 0.0f, y = 0.0f, z = 0.0f;
            oniCoordinateConverterDepthToWorld(depthStream, static_cast<float>(column), static_cast<float>(row),
                                               static_cast<float>(*depth++), &x, &y, &z);
            planes[0].at<float>(row, column) = x;
            planes[1].at<float>(row, column) = y;
            planes[2].at<float>(row, column) = z;
        }
    }
    cv::Mat cloud;
    cv::merge(planes, 3, cloud);
    return cloud;
}

// The streams as the loop reads them and the end lets go of them.
struct Streams {
    OniStreamHandle depth = nullptr;
    OniStreamHandle color = nullptr;
    bool colorEnabled = false;
};

// What the loop holds: its images are let go of when view() returns, after the library is shut
// down, as the original's were.
struct Held {
    OniFrame* depthFrame = nullptr;
    OniFrame* colorFrame = nullptr;
    cv::Mat depthImage, colorImage, cloudImage;
};

bool openDepth(OniDeviceHandle& device, OniStreamHandle& depthStream)
{
    if (oniDeviceOpen(nullptr, &device) != ONI_STATUS_OK) {
        printError(std::string("ERROR: Cannot open device: ") + oniGetExtendedError());
        return false;
    }
    if (oniDeviceCreateStream(device, ONI_SENSOR_DEPTH, &depthStream) != ONI_STATUS_OK) {
        printError("ERROR: Cannot create depth stream on device");
        return false;
    }
    return true;
}

OniVideoMode setUpDepth(OniStreamHandle depthStream)
{
    const int off = 0;
    oniStreamSetProperty(depthStream, ONI_STREAM_PROPERTY_MIRRORING, &off, sizeof off);
    OniVideoMode mode{};
    int size = sizeof mode;
    oniStreamGetProperty(depthStream, ONI_STREAM_PROPERTY_VIDEO_MODE, &mode, &size);
    std::cout << "Depth VideoMode: " << mode.resolutionX << " x " << mode.resolutionY << " @ " << mode.fps
              << " FPS, Unit is "
              << (mode.pixelFormat == ONI_PIXEL_FORMAT_DEPTH_1_MM     ? "1mm"
                  : mode.pixelFormat == ONI_PIXEL_FORMAT_DEPTH_100_UM ? "100um"
                                                                      : "")
              << std::endl;
    return mode;
}

cv::viz::Camera depthCamera(OniStreamHandle depthStream, const OniVideoMode& mode)
{
    float fov[2] = {0.0f, 0.0f};
    int size = sizeof(float);
    oniStreamGetProperty(depthStream, ONI_STREAM_PROPERTY_HORIZONTAL_FOV, &fov[0], &size);
    oniStreamGetProperty(depthStream, ONI_STREAM_PROPERTY_VERTICAL_FOV, &fov[1], &size);
    return cv::viz::Camera(cv::Vec2d(fov[0], fov[1]), cv::Size(mode.resolutionX, mode.resolutionY));
}

// Whether colour is read: only registered to depth, as the original had it.
bool openColor(OniDeviceHandle device, OniStreamHandle& colorStream)
{
    if (oniDeviceCreateStream(device, ONI_SENSOR_COLOR, &colorStream) != ONI_STATUS_OK) {
        printError("ERROR: Cannot create color stream on device");
        return false;
    }
    const int off = 0;
    oniStreamSetProperty(colorStream, ONI_STREAM_PROPERTY_MIRRORING, &off, sizeof off);
    if (!oniDeviceIsImageRegistrationModeSupported(device, ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR)) {
        printError("ERROR: ImageRegistration mode is not supported");
        return false;
    }
    const int registration = ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR;
    const bool colorEnabled =
        oniDeviceSetProperty(device, ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION, &registration, sizeof registration)
        == ONI_STATUS_OK;
    if (!colorEnabled)
        printError("ERROR: Failed to set imageRegistration mode");
    return colorEnabled;
}

bool startStreams(const Streams& streams)
{
    if (oniStreamStart(streams.depth) != ONI_STATUS_OK) {
        printError("ERROR: Cannot start depth stream on device");
        return false;
    }
    if (streams.colorEnabled && oniStreamStart(streams.color) != ONI_STATUS_OK) {
        printError("ERROR: Cannot start color stream on device");
        return false;
    }
    return true;
}

void showFrames(cv::viz::Viz3d& window, const Streams& streams, const cv::Affine3f& cloudPose, Held& held,
                FrameStatistics& frames)
{
    std::uint64_t timestamp = 0;
    std::chrono::steady_clock::time_point arrivedAt;
    while (!window.wasStopped() && stopRequested == 0) {
        if (readFrame(streams.depth, held.depthFrame)) {
            arrivedAt = std::chrono::steady_clock::now();
            timestamp = held.depthFrame->timestamp;
            held.depthImage = cv::Mat(held.depthFrame->height, held.depthFrame->width, CV_16UC1, held.depthFrame->data);
            if (!streams.colorEnabled) {
                held.depthImage.convertTo(held.colorImage, CV_8U, 0.062255859375, 0.0);
                cv::applyColorMap(held.colorImage, held.colorImage, cv::COLORMAP_JET);
            }
        }
        if (streams.colorEnabled && readFrame(streams.color, held.colorFrame)) {
            const cv::Mat colorFrameImage(held.colorFrame->height, held.colorFrame->width, CV_8UC3,
                                          held.colorFrame->data);
            cv::cvtColor(colorFrameImage, held.colorImage, cv::COLOR_RGB2BGR, 0);
        }
        if (held.depthImage.empty() || held.colorImage.empty())
            continue;
        held.cloudImage = convertDepthToPointCloud(held.depthImage, streams.depth);
        window.showWidget("Point Cloud", cv::viz::WCloud(held.cloudImage, held.colorImage), cloudPose.cast<double>());
        const double width = held.depthFrame->width;
        const double height = held.depthFrame->height;
        window.showWidget("Watermark",
                          cv::viz::WText("depth-cloud-viewer", cv::Point(int(width * 0.03125), int(height / 24.0)),
                                         int(width * 15.0 / 640.0), cv::viz::Color::black()));
        window.spinOnce(1, true);
        frames.shown(timestamp, arrivedAt, std::chrono::steady_clock::now());
    }
}

// In the original's order: the held frames go after the library is shut down.
void closeAll(cv::viz::Viz3d& window, OniDeviceHandle device, const Streams& streams, const Held& held)
{
    window.removeWidget("Point Cloud");
    window.removeWidget("Watermark");
    oniStreamStop(streams.depth);
    oniStreamDestroy(streams.depth);
    if (streams.colorEnabled) {
        oniStreamStop(streams.color);
        oniStreamDestroy(streams.color);
    }
    oniDeviceClose(device);
    oniShutdown();
    for (OniFrame* frame : {held.colorFrame, held.depthFrame})
        if (frame)
            oniFrameRelease(frame);
    if (streams.color && !streams.colorEnabled)
        oniStreamDestroy(streams.color);
}

int view(cv::viz::Viz3d& window, std::string& report)
{
    OniDeviceHandle device = nullptr;
    Streams streams;
    if (!openDepth(device, streams.depth))
        return 1;
    const OniVideoMode mode = setUpDepth(streams.depth);
    const cv::viz::Camera cameraModel = depthCamera(streams.depth, mode);
    streams.colorEnabled = openColor(device, streams.color);
    if (!startStreams(streams))
        return 1;

    const cv::Affine3f cameraPose =
        cv::viz::makeCameraPose(cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, -1), cv::Vec3d(0, -1, 0)).cast<float>();
    const cv::Affine3f cloudPose =
        (cv::viz::makeTransformToGlobal(cv::Vec3d(1, 0, 0), cv::Vec3d(0, 1, 0), cv::Vec3d(0, 0, -1), cv::Vec3d(0, 0, 0))
         * cv::Affine3d::Identity().translate(cv::Vec3d(0, 0, 0)))
            .cast<float>();
    const cv::viz::WCameraPosition axes(200.0);
    const cv::viz::WCameraPosition frustum(cameraModel.getFov(), 200.0, cv::viz::Color::white());
    window.showWidget("CPW", axes, cameraPose.cast<double>());
    window.showWidget("CPW_FRUSTUM", frustum, cameraPose.cast<double>());

    FrameStatistics frames(mode.fps, 10);  // as the viewer's, without the frames the window opens with
    Held held;
    showFrames(window, streams, cloudPose, held, frames);
    closeAll(window, device, streams, held);
    report = frameReport(frames, "vtk");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGTERM, requestStop);
    cv::viz::Viz3d window("Point Cloud");
    if (oniInitialize(ONI_API_VERSION) != ONI_STATUS_OK) {
        printError(std::string("After initialization: ") + oniGetExtendedError());
        return 1;
    }
    std::string report;
    const int result = view(window, report);
    if (argc > 1)
        std::ofstream(argv[1]) << report;
    return result;
}
