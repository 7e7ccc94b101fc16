/*
 * Shows each camera's images as panes in the window and tells which image pixel lies under a
 * window point. A call of show fills slots_ and sizes_ in the same order, and place turns the
 * sizes into rectangles, so one index finds a pane's slot, size and rectangle. Panes out of use
 * are hidden and kept for later.
 */
#include "PaneSet.h"

#include "PaneLayout.h"

#include <string>

namespace {

constexpr std::size_t panesInARow = 2;  // depth, second

std::string paneId(std::size_t pane)
{
    return "Image pane " + std::to_string(pane);
}

}  // namespace

PaneSet::PaneSet(cv::viz::Viz3d& window) : window_(window) {}

void PaneSet::show(PaneLayout layout, const std::vector<PaneImages>& rows)
{
    layout_ = layout;
    slots_.clear();
    sizes_.clear();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const cv::Mat* images[panesInARow] = {&rows[row].depth, &rows[row].second};
        sizes_.emplace_back();
        for (std::size_t kind = 0; kind < panesInARow; ++kind) {
            // Numbered by row and kind even where an image is missing, so a pane keeps its
            // widget's name: row 1's second image is always pane 3.
            const std::size_t pane = row * panesInARow + kind;
            const bool wanted = layout != PaneLayout::cloudOnly && !images[kind]->empty();
            showPane(pane, wanted ? images[kind] : nullptr);
            if (wanted) {
                slots_.push_back({row, static_cast<PaneKind>(kind), pane});
                sizes_.back().push_back(images[kind]->size());
            }
        }
    }
    // Rows that an earlier call had and this one lacks.
    for (std::size_t pane = rows.size() * panesInARow; pane < panes_.size(); ++pane) {
        showPane(pane, nullptr);
    }
    place();
}

void PaneSet::showPane(std::size_t pane, const cv::Mat* image)
{
    while (panes_.size() <= pane) {
        // Held by pointer, as an ImagePane can be neither copied nor moved when the vector grows.
        panes_.push_back(std::make_unique<ImagePane>());
        shown_.push_back(false);
    }
    if (image != nullptr) {
        panes_[pane]->setImage(*image);
    }
    const bool wanted = image != nullptr;
    if (wanted != shown_[pane]) {
        if (wanted) {
            window_.showWidget(paneId(pane), panes_[pane]->widget());
        } else {
            window_.removeWidget(paneId(pane));
        }
        shown_[pane] = wanted;
    }
}

void PaneSet::follow()
{
    if (!slots_.empty() && window_.getWindowSize() != placedFor_) {
        place();
    }
}

void PaneSet::place()
{
    placedFor_ = window_.getWindowSize();
    rects_ = paneRects(layout_, placedFor_, sizes_);
    // A window without area yields no rectangles; the panes then stay where they were.
    for (std::size_t i = 0; i < rects_.size() && i < slots_.size(); ++i) {
        panes_[slots_[i].pane]->place(rects_[i]);
    }
}

std::optional<PanePixel> PaneSet::at(cv::Point windowPoint) const
{
    std::vector<cv::Size> sizes;
    for (const std::vector<cv::Size>& row : sizes_) {
        sizes.insert(sizes.end(), row.begin(), row.end());
    }
    auto pixel = paneAt(windowPoint, rects_, sizes);
    if (pixel) {
        // paneAt gives a position among the rectangles, not yet a kind. If row 0 has only a depth
        // image, position 1 is row 1's depth image.
        const Slot& slot = slots_[static_cast<std::size_t>(pixel->pane)];
        pixel->pane = slot.kind;
        pixel->row = slot.row;
    }
    return pixel;
}

void PaneSet::remove()
{
    for (std::size_t pane = 0; pane < panes_.size(); ++pane) {
        showPane(pane, nullptr);
    }
    slots_.clear();
    sizes_.clear();
    rects_.clear();
}
