#pragma once

#include "PointCloud.h"

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include <optional>
#include <vector>

// What a user measures on an organised cloud (a point per depth pixel, NaN where there is no
// depth, as convertDepthToPointCloud makes it): free functions, no window involved. Coordinates are
// the cloud's own.

// A line of sight from the viewer's eye, in the cloud's coordinates; `direction` has length 1.
struct Ray {
    cv::Vec3d origin;
    cv::Vec3d direction;
};

// Whether a point of the cloud holds a depth: pixels without one are NaN.
bool hasDepth(const cv::Vec3f& point);

// A measured point and the depth pixel it came from.
struct PickedPoint {
    cv::Point pixel;
    cv::Vec3f point;
};

// The point the ray shows: of the cloud's points seen within `toleranceRadians` of the ray from
// its origin, those of the surface nearest the origin (the front surface hides those behind it),
// and of these the one nearest the ray. Nothing when no point lies that close to the ray (the
// pointer is over the background or a gap). Two passes over the cloud.
std::optional<PickedPoint> pickPoint(const cv::Mat& cloud, const Ray& ray, double toleranceRadians);

// The rectangle of pixels a region readout takes around a pixel: an eighth of the image's width
// and height (at least one pixel), centred on it and kept inside the image.
cv::Rect regionAround(cv::Point pixel, cv::Size imageSize);

// A region of the cloud measured as a flat surface, in the cloud's units.
struct RegionFigures {
    cv::Rect region;
    int points = 0;           // pixels of the region that have depth
    double fillRate = 0.0;    // their share of the region's pixels, 0 to 1
    cv::Vec3d centroid;       // of those points
    cv::Vec3d normal;         // of the least-squares plane, unit length, facing the camera
    double rms = 0.0;         // of the points' distances from that plane
    double distance = 0.0;    // of the plane from the camera's origin
    double angleDegrees = 0;  // between the plane's normal and the camera's axis; 0: square on
};

// The plane through the region's points that minimises the sum of their squared distances from it
// (through their centroid, normal to the direction in which they spread least). Nothing with fewer
// than three points, or points all on one line.
std::optional<RegionFigures> measureRegion(const cv::Mat& cloud, cv::Rect region);
// The same plane through any points (its region and fill rate left for the caller).
std::optional<RegionFigures> fitPlane(const std::vector<cv::Vec3d>& points);
// The points of the region of an organised cloud that have depth, row by row.
std::vector<cv::Vec3d> pointsIn(const cv::Mat& cloud, cv::Rect region);
// The points of a cloud (any layout) that a camera of the pinhole model `camera` sees inside
// `region` of its image, from `nearest` to `farthest` along its axis, once `toCamera` has moved
// them into its coordinates; as they were in the cloud.
std::vector<cv::Vec3d> pointsSeenIn(const cv::Mat& cloud, const cv::Affine3d& toCamera, const PinholeConverter& camera,
                                    cv::Rect region, double nearest, double farthest);

// The spread of each pixel's depth over its last `frames` samples, kept up to date in one pass per
// frame (Welford's running mean and sum of squares, with the oldest sample taken out again). Pixels
// without depth in a frame add no sample.
class DepthDeviation {
public:
    explicit DepthDeviation(int frames);

    // A depth image (CV_16UC1, 0 = no depth) of the size of those before it; another size starts
    // afresh.
    void add(const cv::Mat& depthImage);
    void clear();

    // Standard deviation per pixel in depth units (CV_32FC1), NaN where fewer than two samples are
    // kept.
    cv::Mat deviation() const;
    // The mean of the region's deviations where there is one; nothing where there is none.
    std::optional<double> meanDeviation(cv::Rect region) const;
    int frames() const { return static_cast<int>(kept_.size()); }

private:
    void take(int index, double value, int sign);

    int capacity_;
    std::vector<cv::Mat> kept_;  // oldest first
    cv::Mat count_;              // CV_32SC1
    cv::Mat mean_;               // CV_64FC1
    cv::Mat sumOfSquares_;       // CV_64FC1
};

// A colour per point for the deviations: 0 to `topOfScale` onto the JET map (blue steady, red
// noisy, beyond the top saturating red), grey where there is no deviation.
cv::Mat colorFromDeviation(const cv::Mat& deviation, double topOfScale);
// A top of the scale that shows how noisy the still parts of the image are: three times the median
// deviation, rounded up to a whole unit, at least 1. What moves saturates red.
double deviationScaleTop(const cv::Mat& deviation);
