#pragma once

#include <opencv2/core.hpp>
#include <opencv2/viz.hpp>

#include <string>
#include <vector>

// The keys' help laid out to fit a window: its lines wrapped into as few columns as fit the
// window's height, side by side, in the largest font (from `fontSize` down) at which all fit.
struct LegendLayout {
    std::vector<std::string> columns;  // each a text of lines
    int fontSize = 0;
    int columnWidth = 0;  // window pixels
};
// In a window too small for all of it at the smallest font: as much as fits, then `legendCut`.
LegendLayout layoutLegend(const std::string& text, cv::Size window, int fontSize);
inline const char* const legendCut = "(more than the window holds: h printed every key on the console)";

// The keys' help over the window, on a dark ground so that it reads over the cloud, until hidden;
// laid out again when the window's size changes.
class KeyLegend {
public:
    bool shown() const { return !ids_.empty(); }
    void show(cv::viz::Viz3d& window, const std::string& text, int fontSize);
    void hide(cv::viz::Viz3d& window);
    // Before each frame drawn: the legend fitted to the window as it is now.
    void follow(cv::viz::Viz3d& window);

private:
    std::string text_;
    int fontSize_ = 0;
    cv::Size laidOutFor_;
    std::vector<std::string> ids_;
};
