#pragma once

#include "KeyTable.h"
#include "SessionView.h"
#include "ViewSettings.h"

#include <opencv2/viz.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the open panel shows, row after row from its top, every section open: a section's heading,
// the depth range's slider, or a key's control.
struct PanelRow {
    enum class Kind { section, range, pointSize, control };
    Kind kind = Kind::control;
    std::string text;                     // the heading, or the control's label with its key
    const KeyBinding* binding = nullptr;  // a control's
};
std::vector<PanelRow> panelRows();
// Where the closed panel's tab is in a window of `size`, from its top left.
cv::Rect panelTab(cv::Size window);

// The panel of controls at the window's left edge, made from the key table: a section for each
// part of the viewer, a button for each key (its description as its tooltip), and the depth range
// as a slider of two handles. Closed, it is a small tab; a click on it or its key opens it.
class ControlPanel {
public:
    // `open`: the panel starts open instead of as its tab.
    ControlPanel(cv::viz::Viz3d& window, bool open);
    ~ControlPanel();
    ControlPanel(const ControlPanel&) = delete;
    ControlPanel& operator=(const ControlPanel&) = delete;

    bool open() const { return open_; }
    void toggle() { open_ = !open_; }

    // Before viz sees a mouse event: true for the panel's own, which viz is not to see (a drag on
    // a slider turns nothing).
    bool filter(const cv::viz::MouseEvent& event);

    // The pointer is over the panel (or its tab), which hides what is beneath it.
    bool underPointer() const { return over(pointer_); }
    // What it shows beside its controls: which keys' settings are on, the source, the recording,
    // the readouts (the measurements, the box, the frame figures) and where a recording plays.
    void showFacts(const PanelFacts& facts) { facts_ = facts; }
    void showReadout(Readout readout, const std::string& text) { readouts_[readout] = text; }
    void showPosition(const std::string& text) { position_ = text; }
    // The depth range the slider shows, as the view settings have it.
    void showRange(DepthRange range) { range_ = range; }
    // Each once: the keys of the controls clicked, and a depth range the slider set.
    std::vector<char> takeClickedKeys();
    std::optional<DepthRange> takeRangeChange();
    std::optional<int> takePointSizeChange();
    // Who draws the cloud, said under the point size.
    void showRenderer(const std::string& name) { renderer_ = name; }

private:
    void build();
    void buildTab();
    void buildSections();
    void buildRange();
    void buildPointSize();
    void buildControl(const PanelRow& row);
    // What the controls act on, under them.
    void buildFacts();
    bool over(cv::Point topLeftPixel) const;

    cv::viz::Viz3d& window_;
    struct Vtk;  // VTK's types, which only the window's code sees
    cv::viz::Widget widget_;
    std::unique_ptr<Vtk> vtk_;
    bool open_;
    bool capturing_ = false;       // a press began on the panel, and its release has not come
    cv::Point pointer_{-1, -1};    // from the top left
    std::vector<cv::Rect> drawn_;  // the panel's windows as last drawn, from the top left
    DepthRange range_;
    PanelFacts facts_;
    std::map<Readout, std::string> readouts_;
    std::string position_;
    std::optional<DepthRange> rangeChange_;
    int pointSize_ = 1;
    std::optional<int> pointSizeChange_;
    std::string renderer_;
    std::vector<char> clicked_;
};
