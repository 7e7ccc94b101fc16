#pragma once

#include "FrameSource.h"
#include "SessionView.h"
#include "ShownFrame.h"
#include "ViewSettings.h"

#include <string>

// The images beside the cloud: the layout the key steps through, the panes made of the frame on
// screen (depth in the false colour of the view settings, with their filters; the second image,
// colour or infrared, as it colours the points), and what lies under the pointer over them.
class PaneView {
public:
    PaneView(SessionView& view, const FrameSource& source, PaneLayout layout = PaneLayout::cloudOnly);

    PaneLayout layout() const { return layout_; }
    void nextLayout();
    // The frame's panes, before it is presented.
    void show(const ShownFrame& frame, const ViewSettings& settings);
    // The pixel under the pointer and what is there, in a readout of its own; none elsewhere.
    void showPointerValue(const ShownFrame& frame);

private:
    SessionView& view_;
    const FrameSource& source_;
    PaneLayout layout_ = PaneLayout::cloudOnly;
    std::string readout_;  // shown now
};
