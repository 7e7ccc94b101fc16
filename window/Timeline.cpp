/*
 * Draws a playback bar as an image overlay in a viz window and turns pointer positions back into
 * shares of the recording. show() stores the share and fitWindow() reuses it after a resize; both
 * call draw() only when the drawn state is out of date. span() derives the bar from the current
 * window width each time, so drawing and picking agree.
 */
#include "Timeline.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const timelineId = "Timeline";
// Window pixels: the bar lies below the overlay's bottom line.
constexpr int margin = 8;
constexpr int bottom = 3;
constexpr int height = 6;
// A press this far above it, or beside its ends, still lands on it.
constexpr int reach = 5;
const cv::Vec3b playedColor(230, 180, 80);  // blue-green-red
const cv::Vec3b aheadColor(90, 90, 90);
const cv::Vec3b markColor(255, 255, 255);

}  // namespace

Timeline::Span Timeline::span() const
{
    // A 640-pixel window gives a bar 624 wide from x = 8; the floor of 1 keeps the image non-empty
    // in tiny windows.
    const int width = window_.getWindowSize().width;
    return {margin, std::max(1, width - 2 * margin)};
}

void Timeline::show(double played)
{
    played_ = std::clamp(played, 0.0, 1.0);
    const Span bar = span();
    const int mark = bar.left + static_cast<int>(std::lround(*played_ * (bar.width - 1)));
    if (mark != drawnMark_ || window_.getWindowSize().width != drawnWidth_) {
        draw();
    }
}

void Timeline::fitWindow()
{
    if (played_ && window_.getWindowSize().width != drawnWidth_) {
        draw();
    }
}

// Needs played_ to be set, which both callers ensure.
void Timeline::draw()
{
    const Span bar = span();
    const int mark = static_cast<int>(std::lround(*played_ * (bar.width - 1)));
    cv::Mat image(height, bar.width, CV_8UC3, cv::Scalar(aheadColor[0], aheadColor[1], aheadColor[2]));
    image.colRange(0, mark + 1).setTo(cv::Scalar(playedColor[0], playedColor[1], playedColor[2]));
    // Three pixels wide, clamped to two at either end so the range stays inside the image.
    image.colRange(std::max(0, mark - 1), std::min(bar.width, mark + 2))
        .setTo(cv::Scalar(markColor[0], markColor[1], markColor[2]));
    window_.showWidget(timelineId, cv::viz::WImageOverlay(image, cv::Rect(bar.left, bottom, bar.width, height)));
    drawnWidth_ = window_.getWindowSize().width;
    drawnMark_ = bar.left + mark;
}

std::optional<double> Timeline::shareAt(cv::Point windowPoint) const
{
    const Span bar = span();
    if (!played_ || windowPoint.y > bottom + height + reach || windowPoint.x < bar.left - reach
        || windowPoint.x > bar.left + bar.width + reach) {
        return std::nullopt;
    }
    return shareAlong(windowPoint.x);
}

double Timeline::shareAlong(int windowX) const
{
    const Span bar = span();
    // Inverts show()'s mapping; a one-pixel bar would otherwise divide by zero.
    return bar.width > 1 ? std::clamp(static_cast<double>(windowX - bar.left) / (bar.width - 1), 0.0, 1.0) : 0.0;
}
