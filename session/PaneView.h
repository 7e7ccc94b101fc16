#pragma once

#include "SessionView.h"
#include "ShownFrame.h"
#include "ViewSettings.h"

#include <string>
#include <vector>

// A camera's frame on screen as the panes show it.
struct PaneRow {
    std::size_t camera = 0;
    const ShownFrame* frame = nullptr;
    double millimetresPerUnit = 1.0;  // of its depth's step
    std::string name;                 // before what lies under the pointer; empty: a camera alone
};

// The images beside the cloud: the layout the key steps through, the panes made of the frames on
// screen, a row for each camera's (depth in the false colour of the view settings, with their
// filters; the second image, colour or infrared, as it colours the points), and what lies under
// the pointer over them.
class PaneView {
public:
    PaneView(SessionView& view, PaneLayout layout = PaneLayout::cloudOnly);

    PaneLayout layout() const { return layout_; }
    void nextLayout();
    // The frames' panes, before they are presented; rows without a frame have none.
    void show(const std::vector<PaneRow>& rows, const ViewSettings& settings);
    // The pixel under the pointer and what is there, in a readout of its own; none elsewhere.
    void showPointerValue(const std::vector<PaneRow>& rows);

private:
    std::string valueUnder(const PanePixel& pointed, const PaneRow& row) const;

    SessionView& view_;
    PaneLayout layout_ = PaneLayout::cloudOnly;
    std::string readout_;  // shown now
};
