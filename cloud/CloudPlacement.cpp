/*
 * Brings clouds from several cameras into one camera's units and coordinates: a metric pose is
 * rescaled, applied to a cloud, and the results can be joined into one column. Nothing here keeps
 * state, and the inputs stay unmodified.
 */
#include "CloudPlacement.h"

cv::Affine3d poseInUnits(const cv::Affine3d& metres, double firstMillimetresPerUnit, double ownMillimetresPerUnit)
{
    // Own units become first units as they turn: at 0.1 mm against 1 mm the factor is 0.1, so 5000
    // becomes 500.
    const cv::Matx33d rotation = metres.rotation() * (ownMillimetresPerUnit / firstMillimetresPerUnit);
    const cv::Vec3d translation = metres.translation() * (1000.0 / firstMillimetresPerUnit);
    cv::Matx44d matrix = cv::Matx44d::eye();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            matrix(row, column) = rotation(row, column);
        }
        matrix(row, 3) = translation[row];
    }
    return cv::Affine3d(matrix);
}

cv::Mat placeCloud(const cv::Mat& cloud, const cv::Affine3d& pose)
{
    CV_Assert(cloud.type() == CV_32FC3);
    const cv::Matx44d& m = pose.matrix;
    const cv::Matx34d transform(m(0, 0), m(0, 1), m(0, 2), m(0, 3), m(1, 0), m(1, 1), m(1, 2), m(1, 3), m(2, 0),
                                m(2, 1), m(2, 2), m(2, 3));
    cv::Mat placed;
    cv::transform(cloud, placed, transform);
    return placed;
}

cv::Mat stackedPixels(const std::vector<cv::Mat>& images)
{
    std::vector<cv::Mat> columns;
    for (const cv::Mat& image : images) {
        if (!image.empty()) {
            // The clone is continuous even for a cropped view, which reshape needs to change the
            // row count.
            columns.push_back(image.clone().reshape(image.channels(), static_cast<int>(image.total())));
        }
    }
    cv::Mat stacked;
    if (!columns.empty()) {
        cv::vconcat(columns, stacked);
    }
    return stacked;
}
