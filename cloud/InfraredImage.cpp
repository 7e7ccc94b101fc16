/*
 * Measures an infrared frame's span of values and maps such a span linearly onto 8-bit grey.
 */
#include "InfraredImage.h"

#include <opencv2/imgproc.hpp>

InfraredSpan infraredSpanOf(const cv::Mat& infrared)
{
    if (infrared.empty()) {
        return {};
    }
    double low = 0.0;
    double high = 0.0;
    cv::minMaxLoc(infrared, &low, &high);
    return {static_cast<int>(low), static_cast<int>(high)};
}

void colorFromInfrared(const cv::Mat& infrared, InfraredSpan span, cv::Mat& colorImage)
{
    cv::Mat grey;
    if (span.high > span.low) {
        const double scale = 255.0 / (span.high - span.low);
        // A span of 200 to 710 gives a scale of 0.5 and an offset of −100, so 710 becomes 255;
        // values outside the span saturate.
        infrared.convertTo(grey, CV_8U, scale, -span.low * scale);
    } else {
        grey = cv::Mat(infrared.size(), CV_8UC1, cv::Scalar(128));
    }
    cv::cvtColor(grey, colorImage, cv::COLOR_GRAY2BGR);
}
