#pragma once

#include "CameraEye.h"
#include "CloudDrawing.h"
#include "ControlPanel.h"
#include "EventFilter.h"
#include "KeyLegend.h"
#include "MeasuredDrawing.h"
#include "OtherCameras.h"
#include "OverlayRows.h"
#include "OverlayText.h"
#include "PaneSet.h"
#include "PointerInput.h"
#include "ScanDrawing.h"
#include "SessionView.h"
#include "Timeline.h"

#include <opencv2/core.hpp>
#include <opencv2/viz.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The viewer's camera model for the depth stream; only its field of view is used, for the
// frustum marker. The viewer module throws on a width or height that is not positive.
cv::viz::Camera makeCameraModel(cv::Vec2d depthFov, int width, int height);

// One 3D viewer window: the camera's two markers, laid out once, and per frame the cloud and
// the text overlay.
class SceneView final : public SessionView {
public:
    static constexpr const char* watermarkText = "depth-cloud-viewer (c) 2026 The depth-cloud-viewer developers";

    // Creates the window object only; nothing appears on screen before the first present().
    explicit SceneView(const std::string& windowName, CloudRenderer renderer = CloudRenderer::automatic);
    SceneView(const SceneView&) = delete;
    SceneView& operator=(const SceneView&) = delete;

    // Called with the character of each key pressed in the window, beside the viewer's own keys.
    using KeyHandler = std::function<void(char key)>;
    void setKeyHandler(KeyHandler handler);

    void layoutScene(const cv::viz::Camera& cameraModel);
    // Replaces the cloud and the overlay, renders once and handles the window's events. The
    // cloud has a point per depth pixel, so its size is the depth frame's.
    void present(const cv::Mat& cloudImage, const cv::Mat& colorImage) override;
    // Handles the window's events without a new cloud, so that a view whose camera has gone
    // quiet can still be rotated and stopped. Waits up to `waitMs` for events.
    void handleEvents(int waitMs = 1) override;
    bool wasStopped() const override;
    // A line about the camera (gone, or quiet) in a text widget of its own, just above the
    // overlay, until it is replaced or cleared; drawn at once.
    void showStatus(const std::string& text) override;
    void clearStatus() override;
    // Below the status line, in the overlay's size for the frames shown.
    void showNotice(const std::string& text) override;
    void showPosition(const std::string& text) override;
    void showCameraModel(cv::Vec2d depthFov, cv::Size depthSize) override;
    // Below the bottom line. A press on it picks a place, and so does each move of a drag that
    // began there, which leaves the view where it was.
    void showTimeline(double played) override;
    void showFromCamera(bool on) override;
    void placeEye(const cv::Affine3d& camera, cv::Vec2d fov) override;
    std::optional<double> takeTimelinePick() override;
    // The view settings' line above the status line, and the colour bar with its metres at the
    // window's right edge; kept until replaced.
    void showOverlay(const ViewOverlay& overlay) override;
    // At the window's left edge, over the scene; closed, a tab.
    void togglePanel() override;
    void showPanelFacts(const PanelFacts& facts) override;
    std::optional<DepthRange> takeRangeChange() override;
    std::optional<LineOfSight> takeClick() override;
    std::optional<LineOfSight> pointerSight() const override;
    void showMarks(const MeasurementMarks& marks) override;
    void showBox(const std::optional<BoxMarks>& box) override;
    // The measurements' and the box's readouts at the top left, one under the other.
    void showReadout(Readout readout, const std::string& text) override;
    void showScanModel(const std::shared_ptr<const ScanMesh>& mesh, const cv::Matx44d& toScene) override;
    void showScanPath(const std::vector<cv::Vec3d>& path) override;
    std::string rendererName() const override;
    // With the images alone the cloud and the camera's markers are not drawn.
    void showPanes(PaneLayout layout, const std::vector<PaneImages>& rows) override;
    std::optional<PanePixel> pointerPane() const override;
    std::optional<PanePixel> takePaneClick() override;
    // Their markers are drawn while the first camera's are.
    void showOtherClouds(const std::vector<PlacedCloud>& clouds) override;
    void showSelectedCamera(std::size_t camera) override;
    // The text over the window as a legend of keys, on a dark ground; again: hidden.
    void toggleLegend(const std::string& text);
    void removeFrameWidgets();

    const cv::Affine3f& cameraPose() const { return cameraPose_; }
    const cv::Affine3f& cloudPose() const { return cloudPose_; }

private:
    void spin(int waitMs);
    static void onKeyboard(const cv::viz::KeyboardEvent& event, void* cookie);
    static void onMouse(const cv::viz::MouseEvent& event, void* cookie);
    void showMarkers(bool shown);
    bool putEyeAtCamera();

    KeyHandler keyHandler_;
    // Declared before the markers, so that they go first and the window last.
    cv::viz::Viz3d window_;
    OverlayRows rows_;
    CloudDrawing cloud_;
    ScanDrawing scan_;
    OtherCameras others_;
    cv::Affine3f cameraPose_;
    cv::Affine3f cloudPose_;
    std::optional<cv::viz::WCameraPosition> axesMarker_;
    std::optional<cv::viz::WCameraPosition> frustumMarker_;
    bool frameWidgetsShown_ = false;
    bool statusShown_ = false;
    std::vector<std::string> overlayIds_;  // of the view settings' widgets shown
    cv::Vec2d depthFov_{1.0, 0.75};
    Timeline timeline_;
    PaneSet panes_;
    PointerInput pointer_;
    ControlPanel panel_;
    EventFilter filter_;  // the pointer's events before viz's, the panel's first
    CameraEye eye_;
    bool fromCameraAsked_ = false;
    std::optional<std::pair<cv::Affine3d, cv::Vec2d>> eyeCamera_;  // another than the first
    bool markersShown_ = false;
    std::optional<std::size_t> selectedCamera_;  // of several: its markers stand out
    MeasuredDrawing measured_;
    KeyLegend legend_;
    bool stopped_ = false;
    cv::Size frameSize_{640, 480};  // of the last frame presented
};
