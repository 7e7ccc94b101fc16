#pragma once

#include "CloudRenderer.h"
#include "KeyTable.h"

#include "Measurement.h"
#include "PointCloud.h"
#include "SurfaceMesh.h"

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A line of sight through a point of the window, in the cloud's coordinates, and how far from it
// a point may lie, as an angle, and still be under the pointer.
struct LineOfSight {
    Ray ray;
    double toleranceRadians = 0.0;
};

// What the window draws of the measurements, in the cloud's coordinates.
struct MeasurementMarks {
    std::vector<cv::Vec3f> points;        // a small sphere each; two are joined by a line
    std::optional<RegionFigures> region;  // its fitted plane, over the region
};

// A measured box as the window draws it, in the cloud's coordinates: its edges, and the lengths of
// the three that meet at its fifth corner written along them (fifth to sixth, fifth to eighth,
// first to fifth).
struct BoxMarks {
    std::array<cv::Vec3d, 8> corners;  // on the floor in order round, then those above them
    std::array<std::string, 3> sides;
};

// The text readouts of the window, each in a place of its own; the box's under the measurements'.
enum class Readout { measurement, box, scan, sinks, frameFigures, noiseScale, pointerValue };

// How the window shares itself between the cloud and the images: the cloud alone, the cloud
// with the images as insets along an edge, or the images alone side by side.
enum class PaneLayout { cloudOnly, cloudWithImages, imagesOnly };
// The images of the panes, blue-green-red: depth as coloured, and the second image (colour or
// infrared); an empty one has no pane.
struct PaneImages {
    cv::Mat depth;
    cv::Mat second;
};
enum class PaneKind { depth, second };
// A pixel of a pane's image, from its top-left corner.
struct PanePixel {
    PaneKind pane = PaneKind::depth;
    cv::Point pixel;
    std::size_t row = 0;  // of the panes' rows, a camera's each
};

// What the window shows of the view settings: a line of text and, while the points are coloured
// by depth, a colour bar of the map over its span.
struct ColorBarShown {
    ColorMap map = ColorMap::jet;
    DepthSpan span;
};
struct ViewOverlay {
    std::string line;  // empty: none
    std::optional<ColorBarShown> bar;
    DepthRange range;  // the settings', for the panel's slider
};
inline bool operator==(const ViewOverlay& a, const ViewOverlay& b)
{
    const auto sameBar = [](const ColorBarShown& x, const ColorBarShown& y) {
        return x.map == y.map && x.span.lowMillimetres == y.span.lowMillimetres
               && x.span.highMillimetres == y.span.highMillimetres;
    };
    return a.line == b.line && a.bar.has_value() == b.bar.has_value() && (!a.bar || sameBar(*a.bar, *b.bar))
           && a.range == b.range;
}

// A cloud of another camera in the scene: where that camera stands in the first camera's
// coordinates (in the first camera's cloud units) and its field of view, for its markers.
struct PlacedCloud {
    cv::Mat cloud;
    cv::Mat colors;
    cv::Affine3d pose = cv::Affine3d::Identity();
    cv::Vec2d fov{1.0, 0.75};
};

// What the panel of controls shows beside its controls.
struct PanelFacts {
    std::vector<std::pair<KeyAction, bool>> states;  // of the keys that switch something on and off
    std::string source;                              // the selected camera's device or recording
    std::string recording;                           // the file being recorded, and its size; empty: none
};
inline bool operator==(const PanelFacts& a, const PanelFacts& b)
{
    return a.states == b.states && a.source == b.source && a.recording == b.recording;
}

// A line about the camera in the window until it is replaced or cleared.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    virtual void showStatus(const std::string& text) = 0;
    virtual void clearStatus() = 0;
};

// What the viewing session needs of the window.
class SessionView : public StatusLine {
public:
    // Replaces the cloud, renders once and handles the window's events.
    virtual void present(const cv::Mat& cloudImage, const cv::Mat& colorImage) = 0;
    // Handles the window's events without a new cloud, waiting up to `waitMs` for them.
    virtual void handleEvents(int waitMs) = 0;
    // Replaces the overlay of the view settings; drawn with the next frame or event.
    virtual void showOverlay(const ViewOverlay& overlay) = 0;
    // The panel of controls opened, or closed.
    virtual void togglePanel() = 0;
    // Replaces what the panel shows beside its controls.
    virtual void showPanelFacts(const PanelFacts& facts) = 0;
    // A depth range set on the panel since the last call, once; nothing when none was.
    virtual std::optional<DepthRange> takeRangeChange() = 0;
    virtual bool wasStopped() const = 0;
    // A line about a setting just changed, until the next one.
    virtual void showNotice(const std::string& text) = 0;
    // Where a recording's playing is, along the window's bottom edge, until replaced.
    virtual void showPosition(const std::string& text) = 0;
    // A recording's timeline along the window's bottom edge, `played` (0 to 1) of the way along.
    virtual void showTimeline(double played) = 0;
    // Where along the timeline the last click, or the drag going on, was since the last call: 0
    // at its left end, 1 at its right; once, nothing when there was none.
    virtual std::optional<double> takeTimelinePick() = 0;
    // On: the eye where the camera is, looking along its axis with its field of view, so that the
    // cloud fills the window as the camera saw it; off: back to the view as the user had turned
    // it. Asked before the first frame, from when it is drawn.
    virtual void showFromCamera(bool on) = 0;
    // The camera the eye goes to: where it stands in the first camera's coordinates (in its cloud
    // units) and its field of view; the first camera until told otherwise.
    virtual void placeEye(const cv::Affine3d& camera, cv::Vec2d fov) = 0;
    // The camera's frustum for a new depth mode.
    virtual void showCameraModel(cv::Vec2d depthFov, cv::Size depthSize) = 0;

    // The line of sight of the last click (a press and release of the left button without
    // dragging), once; nothing when there was none since.
    virtual std::optional<LineOfSight> takeClick() = 0;
    // The line of sight under the pointer now; nothing when the pointer was never over the window.
    virtual std::optional<LineOfSight> pointerSight() const = 0;
    // Replaces the marks drawn before; none clears them. Drawn with the next frame or events.
    virtual void showMarks(const MeasurementMarks& marks) = 0;
    // Replaces the box drawn before; none clears it. Drawn with the next frame or events.
    virtual void showBox(const std::optional<BoxMarks>& box) = 0;
    // Replaces the readout's text; an empty one hides it. Drawn with the next frame or events.
    // A scan's surface, placed in the scene by `toScene` (from the model's millimetres); null: none.
    virtual void showScanModel(const std::shared_ptr<const ScanMesh>& mesh, const cv::Matx44d& toScene) = 0;
    // The scanned camera's path through the scene; empty: none.
    virtual void showScanPath(const std::vector<cv::Vec3d>& path) = 0;
    virtual void showReadout(Readout readout, const std::string& text) = 0;
    // The renderer drawing the cloud: "points" or "vtk".
    virtual std::string rendererName() const = 0;

    // Replaces the panes (none with the cloud alone, which hides the cloud with the images alone),
    // a row of them for each camera's images, from the top; drawn with the next frame or events.
    virtual void showPanes(PaneLayout layout, const std::vector<PaneImages>& rows) = 0;
    // The pane pixel under the pointer now; nothing away from the panes.
    virtual std::optional<PanePixel> pointerPane() const = 0;
    // The pane pixel of the last click on a pane, once; such a click is no click on the cloud.
    virtual std::optional<PanePixel> takePaneClick() = 0;

    // The other cameras of a scene of several, each cloud with its own markers, drawn from the
    // next present() on with the first camera's; none leaves the first camera alone.
    virtual void showOtherClouds(const std::vector<PlacedCloud>& clouds) = 0;
    // With several cameras: the markers of the selected one (0: the first) stand out from the others'.
    virtual void showSelectedCamera(std::size_t camera) = 0;
};
