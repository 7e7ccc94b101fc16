#pragma once

#include "OverlayText.h"

#include <opencv2/viz.hpp>

#include <array>
#include <string>

// The texts of the overlay's rows along the window's left edge, above its bottom line (see
// OverlayRow, placeOverlayRows): wrapped, none cut at the window's edge nor running into the row
// above.
class OverlayRows {
public:
    explicit OverlayRows(cv::viz::Viz3d& window) : window_(window) {}

    // Replaces the row's text (empty: none), for frames of the overlay's `geometry`.
    void show(OverlayRow row, const std::string& text, const cv::viz::Color& color, const OverlayGeometry& geometry);
    // Drawn again where the window's width or the overlay's size changed.
    void fit(const OverlayGeometry& geometry);
    void removeAll();

private:
    void place(const OverlayGeometry& geometry);

    cv::viz::Viz3d& window_;
    std::array<std::string, overlayRowCount> texts_;
    std::array<cv::viz::Color, overlayRowCount> colors_;
    std::array<PlacedRow, overlayRowCount> drawn_;
    int fontSize_ = 0;
    int width_ = 0;  // of the window when placed
};
