/*
 * Rescales 16-bit depths from one step size to another, pixel by pixel.
 */
#include "DepthScale.h"

#include <cmath>
#include <cstdint>

cv::Mat depthInSteps(const cv::Mat& depthImage, double millimetresPerUnit, double stepsPerMetre)
{
    CV_Assert(depthImage.type() == CV_16UC1);
    const double stepsPerUnit = millimetresPerUnit * stepsPerMetre / 1000.0;
    cv::Mat scaled(depthImage.size(), CV_16UC1);
    for (int row = 0; row < depthImage.rows; ++row) {
        const auto* in = depthImage.ptr<std::uint16_t>(row);
        auto* out = scaled.ptr<std::uint16_t>(row);
        for (int column = 0; column < depthImage.cols; ++column) {
            const double steps = std::round(in[column] * stepsPerUnit);
            // From 1 mm steps to 5000 a metre the factor is 5: 13107 becomes 65535, the last that
            // fits, and 13108 becomes 0.
            out[column] = steps <= 65535.0 ? static_cast<std::uint16_t>(steps) : 0;
        }
    }
    return scaled;
}
