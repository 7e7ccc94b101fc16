/*
 * Keeps the overlay's texts and draws them as widgets, touching only rows whose wrapped text or
 * place changed. Both show and fit end in place, which lays out all rows together and compares
 * them with drawn_, the record of what the viewer holds.
 */
#include "OverlayRows.h"

namespace {

std::string rowId(std::size_t row)
{
    return "Overlay row " + std::to_string(row);
}

}  // namespace

void OverlayRows::show(OverlayRow row, const std::string& text, const cv::viz::Color& color,
                       const OverlayGeometry& geometry)
{
    texts_[static_cast<std::size_t>(row)] = text;
    colors_[static_cast<std::size_t>(row)] = color;
    place(geometry);
}

void OverlayRows::fit(const OverlayGeometry& geometry)
{
    if (geometry.fontSize != fontSize_ || window_.getWindowSize().width != width_) {
        place(geometry);
    }
}

void OverlayRows::place(const OverlayGeometry& geometry)
{
    fontSize_ = geometry.fontSize;
    width_ = window_.getWindowSize().width;
    // A text of several lines moves the rows above it: at font size 15 two status lines need 2 *
    // 20 + 5 = 45 pixels, 15 more than the row's own 30.
    const auto placed = placeOverlayRows(texts_, geometry, width_);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const PlacedRow& row = placed[i];
        PlacedRow& drawn = drawn_[i];
        if (row.wrapped.empty()) {
            if (!drawn.wrapped.empty()) {
                window_.removeWidget(rowId(i));
            }
        } else if (row.wrapped != drawn.wrapped || row.at != drawn.at) {
            window_.showWidget(rowId(i), cv::viz::WText(row.wrapped, row.at, geometry.fontSize, colors_[i]));
        }
        drawn = row;
    }
}

void OverlayRows::removeAll()
{
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        if (!drawn_[i].wrapped.empty()) {
            window_.removeWidget(rowId(i));
        }
        // The text goes too, or the next place would draw it again.
        drawn_[i] = PlacedRow{};
        texts_[i].clear();
    }
}
