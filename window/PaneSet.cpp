#include "PaneSet.h"

#include "PaneLayout.h"

#include <string>

namespace {

std::string paneId(std::size_t pane)
{
    return "Image pane " + std::to_string(pane);
}

}  // namespace

PaneSet::PaneSet(cv::viz::Viz3d& window) : window_(window) {}

void PaneSet::show(PaneLayout layout, const PaneImages& images)
{
    layout_ = layout;
    kinds_.clear();
    sizes_.clear();
    const cv::Mat* shown[2] = {&images.depth, &images.second};
    for (std::size_t pane = 0; pane < panes_.size(); ++pane) {
        const bool wanted = layout != PaneLayout::cloudOnly && !shown[pane]->empty();
        if (wanted) {
            panes_[pane].setImage(*shown[pane]);
            kinds_.push_back(static_cast<PaneKind>(pane));
            sizes_.push_back(shown[pane]->size());
        }
        if (wanted != shown_[pane]) {
            if (wanted) {
                window_.showWidget(paneId(pane), panes_[pane].widget());
            } else {
                window_.removeWidget(paneId(pane));
            }
            shown_[pane] = wanted;
        }
    }
    place();
}

void PaneSet::follow()
{
    if (!kinds_.empty() && window_.getWindowSize() != placedFor_) {
        place();
    }
}

void PaneSet::place()
{
    placedFor_ = window_.getWindowSize();
    rects_ = paneRects(layout_, placedFor_, sizes_);
    for (std::size_t i = 0; i < rects_.size(); ++i) {
        panes_[static_cast<std::size_t>(kinds_[i])].place(rects_[i]);
    }
}

std::optional<PanePixel> PaneSet::at(cv::Point windowPoint) const
{
    auto pixel = paneAt(windowPoint, rects_, sizes_);
    if (pixel) {
        pixel->pane = kinds_[static_cast<std::size_t>(pixel->pane)];
    }
    return pixel;
}

void PaneSet::remove()
{
    for (std::size_t pane = 0; pane < panes_.size(); ++pane) {
        if (shown_[pane]) {
            window_.removeWidget(paneId(pane));
            shown_[pane] = false;
        }
    }
    kinds_.clear();
    sizes_.clear();
    rects_.clear();
}
