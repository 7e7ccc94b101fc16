#pragma once

#include <opencv2/viz.hpp>

#include <functional>
#include <memory>

// The window's mouse events before viz handles them (its turning of the view on a drag, its
// callbacks): the filter may keep an event from viz altogether. It is in place from the first
// frame drawn on, when the window's interactor can be found.
class EventFilter {
public:
    // True: viz does not see the event.
    using Filter = std::function<bool(const cv::viz::MouseEvent& event)>;

    EventFilter(cv::viz::Viz3d& window, Filter filter);
    ~EventFilter();
    EventFilter(const EventFilter&) = delete;
    EventFilter& operator=(const EventFilter&) = delete;

    // Before each turn of the window's events: puts itself ahead of viz once it can.
    void follow();

private:
    struct Vtk;  // VTK's types, which only the window's code sees

    cv::viz::Viz3d& window_;
    Filter filter_;
    cv::viz::Widget finder_;
    std::unique_ptr<Vtk> vtk_;
};
