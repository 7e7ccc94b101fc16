#pragma once

#include <opencv2/core.hpp>
#include <opencv2/viz.hpp>

#include <optional>

// A recording's timeline along the bottom edge of a viz window: the part played, and a mark at
// the frame shown. It tells which share of the recording a point of the window on it stands for.
class Timeline {
public:
    explicit Timeline(cv::viz::Viz3d& window) : window_(window) {}

    // `played` of the way along, 0 to 1; drawn again only when that moves it by a pixel or the
    // window's width changed.
    void show(double played);
    // Drawn again for the window's width, when shown.
    void fitWindow();
    // The share of the recording at a window point (from the lower-left corner) on the timeline
    // or just beside it; nothing elsewhere, or when none is shown.
    std::optional<double> shareAt(cv::Point windowPoint) const;
    // The share for a point dragged to from the timeline: anywhere along the window.
    double shareAlong(int windowX) const;

private:
    struct Span {
        int left = 0;
        int width = 1;
    };
    Span span() const;
    void draw();

    cv::viz::Viz3d& window_;
    std::optional<double> played_;
    int drawnWidth_ = 0;  // of the window
    int drawnMark_ = -1;  // window pixel
};
