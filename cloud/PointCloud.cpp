#include "PointCloud.h"

#include <opencv2/imgproc.hpp>

namespace {
// The depth at the red end of the map: 4096 steps of the 1 mm streams the map was first made for.
constexpr double redEndMillimetres = 4096.0;
}  // namespace

void colorFromDepth(const cv::Mat& depthImage, double millimetresPerUnit, cv::Mat& colorImage)
{
    depthImage.convertTo(colorImage, CV_8U, 255.0 * millimetresPerUnit / redEndMillimetres, 0.0);
    cv::applyColorMap(colorImage, colorImage, cv::COLORMAP_JET);
}

void colorFromColorFrame(const cv::Mat& colorFrameImage, cv::Mat& colorImage)
{
    // A colour image still referring to the frame (or sharing its buffer) would be converted in
    // place, over pixels the camera still holds.
    if (colorImage.data == colorFrameImage.data)
        colorImage.release();
    cv::cvtColor(colorFrameImage, colorImage, cv::COLOR_RGB2BGR, 0);
}

void fitColorToDepth(cv::Mat& colorImage, cv::Size depthSize)
{
    if (colorImage.empty() || colorImage.size() == depthSize || depthSize.area() <= 0)
        return;
    const bool shrinking = colorImage.cols > depthSize.width || colorImage.rows > depthSize.height;
    cv::Mat fitted;
    cv::resize(colorImage, fitted, depthSize, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    colorImage = fitted;
}
