/*
 * Finds the pose that lays a frame's cloud on the model's surface by repeated least-squares steps
 * on the points' distances from the model's planes. trackFrame builds a pyramid of images, then
 * refines one pose from the coarsest level to the finest. Each iteration has pairUp sum the normal
 * equations over stripes of rows in parallel, and solves them for a small motion. Nothing is kept
 * between calls: the caller brings the last pose and a guess. A return before the closing
 * measurement leaves linedUp false.
 */
#include "FrameTracking.h"

#include "VectorClones.h"

#include <opencv2/calib3d.hpp>

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int levels = 3;
// Iterations and the farthest a pair may lie apart, from the finest level to the coarsest.
constexpr std::array<int, levels> iterationsAt{4, 5, 8};
constexpr std::array<float, levels> pairDistanceAt{25.0f, 50.0f, 100.0f};
// Distances from the plane beyond this count less (Huber), so that what moved weighs little.
constexpr float huberMm = 8.0f;
// A frame lines up when this share of its points pair with the model, this near its planes.
constexpr float leastPairedShare = 0.35f;
constexpr float mostRmsMm = 10.0f;

// The normal equations of one step with the figures that judge it: normal and right are weighted,
// squares is not, and points counts pixels with depth whether paired or not.
struct Sums {
    cv::Matx66d normal = cv::Matx66d::zeros();
    cv::Vec6d right = cv::Vec6d::all(0.0);
    double squares = 0.0;
    int paired = 0;
    int points = 0;
};

struct Level {
    cv::Mat cloud;
    ModelView model;
    PixelProjection projection;
};

// The sums of one stripe of the level's rows (every `stripes`th from `stripe`). The normal
// matrix is symmetric: its upper triangle is summed, and copied below at the end.
DCV_VECTOR_CLONES
Sums pairStripe(const Level& level, int stripe, int stripes, const cv::Affine3f& cameraToModel,
                const cv::Affine3f& modelToReference, float pairDistance)
{
    Sums sums;
    std::array<double, 21> upper{};
    std::array<double, 6> right{};
    const cv::Mat& cloud = level.cloud;
    const float farthest = pairDistance * pairDistance;
    // Interleaved rows spread an area without depth over all stripes, so they take about equal
    // time.
    for (int row = stripe; row < cloud.rows; row += stripes) {
        const auto* points = cloud.ptr<cv::Vec3f>(row);
        for (int column = 0; column < cloud.cols; ++column) {
            // Negated so that NaN depth is skipped too, as every comparison with NaN is false.
            if (!(points[column][2] > 0.0f)) {
                continue;
            }
            ++sums.points;
            const cv::Vec3f inModel = cameraToModel * points[column];
            int u = 0;
            int v = 0;
            // The model's images are laid out by the reference camera's pixels, so the point goes
            // into that camera to find its partner; the distance is still taken in model
            // coordinates.
            if (!level.projection.pixelOf(modelToReference * inModel, u, v)) {
                continue;
            }
            const cv::Vec3f target = level.model.points.at<cv::Vec3f>(v, u);
            const cv::Vec3f normal = level.model.normals.at<cv::Vec3f>(v, u);
            const cv::Vec3f apart = inModel - target;
            // NaN needs its own test: a NaN distance is never greater than the limit and would
            // spoil every sum.
            if (std::isnan(target[0]) || apart.dot(apart) > farthest) {
                continue;
            }
            const double residual = normal.dot(apart);
            // A residual of 16 mm gets weight 0.5, so it pulls no harder than one of 8 mm.
            const double weight = std::abs(residual) < huberMm ? 1.0 : huberMm / std::abs(residual);
            // A small rotation w moves the point by w × p, which changes its distance from the
            // plane by w · (p × n).
            const cv::Vec3f turn = inModel.cross(normal);
            const std::array<double, 6> jacobian{turn[0], turn[1], turn[2], normal[0], normal[1], normal[2]};
            for (int i = 0, at = 0; i < 6; ++i) {
                const double weighted = weight * jacobian[i];
                for (int j = i; j < 6; ++j, ++at) {
                    upper[at] += weighted * jacobian[j];
                }
                right[i] -= weighted * residual;
            }
            sums.squares += residual * residual;
            ++sums.paired;
        }
    }
    for (int i = 0, at = 0; i < 6; ++i) {
        sums.right[i] = right[i];
        for (int j = i; j < 6; ++j, ++at) {
            sums.normal(i, j) = sums.normal(j, i) = upper[at];
        }
    }
    return sums;
}

Sums pairUp(const Level& level, const cv::Affine3f& cameraToModel, const cv::Affine3f& modelToReference,
            float pairDistance)
{
    // A fixed number of stripes, added up in order, gives the same rounding however many threads
    // run. Each stripe writes only its own slot, so no lock is needed.
    constexpr int stripes = 8;
    std::vector<Sums> partial(stripes);
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        for (int stripe = range.start; stripe < range.end; ++stripe) {
            partial[stripe] = pairStripe(level, stripe, stripes, cameraToModel, modelToReference, pairDistance);
        }
    });
    Sums total;
    for (const Sums& sums : partial) {
        total.normal += sums.normal;
        total.right += sums.right;
        total.squares += sums.squares;
        total.paired += sums.paired;
        total.points += sums.points;
    }
    return total;
}

}  // namespace

// Pixels are picked, not averaged, so NaN and depth edges don't bleed into neighbours. They are
// read as three floats, so the image must be CV_32FC3.
cv::Mat halvedImage(const cv::Mat& image)
{
    cv::Mat halved(image.rows / 2, image.cols / 2, image.type());
    for (int row = 0; row < halved.rows; ++row) {
        const auto* source = image.ptr<cv::Vec3f>(2 * row);
        auto* target = halved.ptr<cv::Vec3f>(row);
        for (int column = 0; column < halved.cols; ++column) {
            target[column] = source[2 * column];
        }
    }
    return halved;
}

// Pixel u of the half is pixel 2u of the whole, so the centre halves with no half-pixel shift: cx
// 160 becomes 80.
PixelProjection halvedProjection(const PixelProjection& projection)
{
    PixelProjection halved = projection;
    halved.fx *= 0.5f;
    halved.fy *= 0.5f;
    halved.cx *= 0.5f;
    halved.cy *= 0.5f;
    halved.width /= 2;
    halved.height /= 2;
    return halved;
}

Tracking trackFrame(const cv::Mat& cloud, const ModelView& model, const PixelProjection& projection,
                    const cv::Affine3f& reference, const cv::Affine3f& guess)
{
    std::array<Level, levels> pyramid{Level{cloud, model, projection}, Level{cloud, model, projection},
                                      Level{cloud, model, projection}};
    // Level 0 stays as given; a 320 by 240 cloud becomes 160 by 120, then 80 by 60.
    for (int level = 1; level < levels; ++level) {
        const Level& finer = pyramid[level - 1];
        pyramid[level] = Level{halvedImage(finer.cloud),
                               {halvedImage(finer.model.points), halvedImage(finer.model.normals)},
                               halvedProjection(finer.projection)};
    }
    const cv::Affine3f modelToReference = reference.inv();
    Tracking tracking;
    tracking.cameraToModel = guess;
    Sums last;
    for (int level = levels - 1; level >= 0; --level) {
        for (int iteration = 0; iteration < iterationsAt[level]; ++iteration) {
            last = pairUp(pyramid[level], tracking.cameraToModel, modelToReference, pairDistanceAt[level]);
            // Six unknowns need at least six pairs.
            if (last.paired < 6) {
                return tracking;
            }
            cv::Vec6d step;
            // Cholesky fails when the matrix is not positive definite, as can happen when the
            // planes leave a direction free, such as sliding along a flat wall.
            if (!cv::solve(last.normal, last.right, step, cv::DECOMP_CHOLESKY)) {
                return tracking;
            }
            cv::Matx33d turn;
            cv::Rodrigues(cv::Vec3d(step[0], step[1], step[2]), turn);
            // Applied on the left, because the jacobian was taken in model coordinates.
            const cv::Affine3f increment(
                cv::Matx33f(turn),
                cv::Vec3f(static_cast<float>(step[3]), static_cast<float>(step[4]), static_cast<float>(step[5])));
            // Made a rotation again (Rodrigues goes by the nearest one), as float products drift from one.
            const cv::Affine3f moved = increment * tracking.cameraToModel;
            tracking.cameraToModel = cv::Affine3f(moved.rvec(), moved.translation());
        }
    }
    // The last sums were taken before the last step, so the final pose is measured afresh.
    last = pairUp(pyramid[0], tracking.cameraToModel, modelToReference, pairDistanceAt[0]);
    tracking.pairedShare = last.points > 0 ? static_cast<float>(last.paired) / static_cast<float>(last.points) : 0.0f;
    tracking.rmsMm = last.paired > 0 ? static_cast<float>(std::sqrt(last.squares / last.paired)) : 0.0f;
    // Without pairs rmsMm is 0, and it is the share that rejects the frame.
    tracking.linedUp = tracking.pairedShare >= leastPairedShare && tracking.rmsMm <= mostRmsMm;
    return tracking;
}
