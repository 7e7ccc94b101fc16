/*
 * Converts between fields of view and pinhole intrinsics, allowing for a depth image shrunk by
 * whole blocks.
 */
#include "Intrinsics.h"

#include <cmath>

bool isFieldOfViewAngle(double radians)
{
    return std::isfinite(radians) && radians > 0.0 && radians < CV_PI;
}

PinholeIntrinsics intrinsicsOf(cv::Size fullSize, double hfov, double vfov, int decimation, cv::Size size)
{
    // Pixel j of the smaller image is pixel j·d + (d − 1)/2 of the full one.
    const double d = decimation;
    // Half the width over the tangent of half the angle: 640 pixels at 90 degrees give 320.
    const double fx = fullSize.width / (2.0 * std::tan(hfov / 2.0));
    const double fy = fullSize.height / (2.0 * std::tan(vfov / 2.0));
    // The centre inverts the pixel relation above: for a width of 640 and d = 2 it is (320 − 0.5)
    // / 2 = 159.75.
    return {size.width,
            size.height,
            fx / d,
            fy / d,
            (fullSize.width / 2.0 - (d - 1.0) / 2.0) / d,
            (fullSize.height / 2.0 - (d - 1.0) / 2.0) / d};
}

PinholeIntrinsics intrinsicsOf(cv::Size fullSize, double hfov, double vfov)
{
    return intrinsicsOf(fullSize, hfov, vfov, 1, fullSize);
}

cv::Vec2d fieldOfViewOf(const PinholeIntrinsics& intrinsics)
{
    return {2.0 * std::atan(intrinsics.width / (2.0 * intrinsics.fx)),
            2.0 * std::atan(intrinsics.height / (2.0 * intrinsics.fy))};
}
