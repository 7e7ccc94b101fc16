#pragma once

#include <opencv2/core.hpp>

// An infrared frame shown as grey: its contrast stretched over the frame's own values.

// The lowest and highest value of a 16-bit infrared image; both 0 for an empty one.
struct InfraredSpan {
    int low = 0;
    int high = 0;
};

InfraredSpan infraredSpanOf(const cv::Mat& infrared);

// Blue-green-red grey, `span.low` black and `span.high` white (one value only: mid-grey).
void colorFromInfrared(const cv::Mat& infrared, InfraredSpan span, cv::Mat& colorImage);
