/*
 * Cleans 16-bit depth images by shrinking them to block medians, smoothing over time, filling
 * short gaps and cutting to a range. A 0 is treated as missing rather than as a distance, so it
 * never enters a median or an average. Smoothing alone carries memory between calls, in the state
 * its caller passes in, so one state belongs to one stream of frames. Cutting alone changes its
 * input; the others return a new image.
 */
#include "DepthFilters.h"

#include <algorithm>
#include <cmath>
#include <vector>

cv::Mat decimateDepth(const cv::Mat& depthImage, int factor)
{
    CV_Assert(depthImage.type() == CV_16UC1 && factor >= 1);
    if (factor == 1) {
        return depthImage.clone();
    }
    // Rows and columns that do not fill a whole block are dropped: 641 columns at a factor of 2
    // give 320.
    cv::Mat decimated(depthImage.rows / factor, depthImage.cols / factor, CV_16UC1);
    std::vector<uint16_t> valid;
    valid.reserve(static_cast<std::size_t>(factor * factor));
    for (int row = 0; row < decimated.rows; ++row) {
        auto* out = decimated.ptr<uint16_t>(row);
        for (int column = 0; column < decimated.cols; ++column) {
            valid.clear();
            for (int v = row * factor; v < (row + 1) * factor; ++v) {
                const auto* depth = depthImage.ptr<uint16_t>(v);
                for (int u = column * factor; u < (column + 1) * factor; ++u) {
                    if (depth[u] != 0) {
                        valid.push_back(depth[u]);
                    }
                }
            }
            if (valid.empty()) {
                out[column] = 0;
                continue;
            }
            // With depths 1000, 1010, 3000 and 3010 the index is (4 − 1) / 2 = 1, so 1010 is
            // taken.
            const auto middle = valid.begin() + static_cast<std::ptrdiff_t>((valid.size() - 1) / 2);
            std::nth_element(valid.begin(), middle, valid.end());
            out[column] = *middle;
        }
    }
    return decimated;
}

cv::Mat smoothDepth(const cv::Mat& depthImage, const TemporalSmoothing& smoothing, double millimetresPerUnit,
                    TemporalState& state)
{
    CV_Assert(depthImage.type() == CV_16UC1 && millimetresPerUnit > 0.0);
    if (state.smoothed.size() != depthImage.size()) {
        state.smoothed = cv::Mat::zeros(depthImage.size(), CV_32FC1);
        state.held = cv::Mat::zeros(depthImage.size(), CV_8UC1);
    }
    const float alpha = static_cast<float>(smoothing.alpha);
    const float threshold = static_cast<float>(smoothing.thresholdMillimetres / millimetresPerUnit);
    cv::Mat result(depthImage.size(), CV_16UC1);
    for (int row = 0; row < depthImage.rows; ++row) {
        const auto* depth = depthImage.ptr<uint16_t>(row);
        auto* previous = state.smoothed.ptr<float>(row);
        auto* held = state.held.ptr<uint8_t>(row);
        auto* out = result.ptr<uint16_t>(row);
        for (int column = 0; column < depthImage.cols; ++column) {
            const float now = depth[column];
            float& kept = previous[column];
            if (now == 0.0f) {
                // A depth that drops out is held for a few frames, then let go.
                if (kept != 0.0f && held[column] < smoothing.holdFrames) {
                    // With holdFrames at 3, three missing frames repeat the kept depth and the
                    // fourth gives 0.
                    ++held[column];
                } else {
                    kept = 0.0f;
                }
            } else {
                held[column] = 0;
                // Small changes are blended and larger ones taken at once: at alpha 0.4, 1000
                // followed by 1010 gives 1004. The fraction stays in the state, since rounding it
                // there would let small changes stall.
                kept = kept != 0.0f && std::abs(now - kept) <= threshold ? kept + alpha * (now - kept) : now;
            }
            out[column] = static_cast<uint16_t>(std::lround(kept));
        }
    }
    return result;
}

namespace {

// Fills the gaps along one line of `count` pixels `stride` apart.
void fillLine(uint16_t* first, int count, std::ptrdiff_t stride, int maxPixels)
{
    int lastValid = -1;
    for (int i = 0; i < count; ++i) {
        const uint16_t depth = first[i * stride];
        if (depth == 0) {
            continue;
        }
        const int gap = i - lastValid - 1;
        // A gap at the start or end of the line has depth on one side only and stays open. With
        // maxPixels 2, 800 0 0 1200 becomes 800 1200 1200 1200; with 1 it is left alone.
        if (lastValid >= 0 && gap > 0 && gap <= maxPixels) {
            const uint16_t fill = std::max(depth, first[lastValid * stride]);
            for (int j = lastValid + 1; j < i; ++j) {
                first[j * stride] = fill;
            }
        }
        lastValid = i;
    }
}

}  // namespace

cv::Mat fillDepthHoles(const cv::Mat& depthImage, int maxPixels)
{
    CV_Assert(depthImage.type() == CV_16UC1);
    cv::Mat filled = depthImage.clone();
    if (maxPixels <= 0) {
        return filled;
    }
    // Counted in 16-bit elements, not bytes, because it steps a uint16_t pointer.
    const std::ptrdiff_t rowStride = static_cast<std::ptrdiff_t>(filled.step1());
    for (int row = 0; row < filled.rows; ++row) {
        fillLine(filled.ptr<uint16_t>(row), filled.cols, 1, maxPixels);
    }
    // Works on the rows' result, so a pixel filled there can bound a gap here.
    for (int column = 0; column < filled.cols; ++column) {
        fillLine(filled.ptr<uint16_t>(0) + column, filled.rows, rowStride, maxPixels);
    }
    return filled;
}

void cutDepthRange(cv::Mat& depthImage, const DepthRange& range, double millimetresPerUnit)
{
    CV_Assert(depthImage.type() == CV_16UC1 && millimetresPerUnit > 0.0);
    if (range == DepthRange{}) {
        return;
    }
    // In the image's units: a depth is kept when near ≤ depth ≤ far.
    const double nearUnits = std::ceil(range.nearMetres * 1000.0 / millimetresPerUnit - 1e-9);
    // The 1e-9 absorbs rounding noise: a limit that comes out as 2999.9999999999 still counts as
    // 3000.
    const double farUnits = std::floor(range.farMetres * 1000.0 / millimetresPerUnit + 1e-9);
    const uint16_t low = static_cast<uint16_t>(std::clamp(nearUnits, 1.0, 65535.0));
    // Judged before clamping, because a near limit of 70000 would be clamped to 65535 and let that
    // depth through. Limits that fall between two steps, such as 500.4 and 500.6, become 501 and
    // 500 and keep nothing.
    const bool nothingKept = nearUnits > 65535.0 || farUnits < nearUnits;
    const uint16_t high = static_cast<uint16_t>(std::clamp(farUnits, 0.0, 65535.0));
    for (int row = 0; row < depthImage.rows; ++row) {
        auto* depth = depthImage.ptr<uint16_t>(row);
        for (int column = 0; column < depthImage.cols; ++column) {
            if (nothingKept || depth[column] < low || depth[column] > high) {
                depth[column] = 0;
            }
        }
    }
}
