#pragma once

#include "SessionView.h"

#include <chrono>
#include <thread>

// The view of a session without a window (the scene served to a robot's or a server's clients):
// it shows nothing and is never stopped by itself, so a stop signal ends the session; between
// turns it waits as a window would for its events.
class HeadlessView final : public SessionView {
public:
    void showStatus(const std::string&) override {}
    void clearStatus() override {}
    void present(const cv::Mat&, const cv::Mat&) override {}
    void handleEvents(int waitMs) override { std::this_thread::sleep_for(std::chrono::milliseconds(waitMs)); }
    void showOverlay(const ViewOverlay&) override {}
    void togglePanel() override {}
    void showPanelFacts(const PanelFacts&) override {}
    std::optional<DepthRange> takeRangeChange() override { return std::nullopt; }
    bool wasStopped() const override { return false; }
    void showNotice(const std::string&) override {}
    void showPosition(const std::string&) override {}
    void showTimeline(double) override {}
    std::optional<double> takeTimelinePick() override { return std::nullopt; }
    void showFromCamera(bool) override {}
    void placeEye(const cv::Affine3d&, cv::Vec2d) override {}
    void showCameraModel(cv::Vec2d, cv::Size) override {}
    std::optional<LineOfSight> takeClick() override { return std::nullopt; }
    std::optional<LineOfSight> pointerSight() const override { return std::nullopt; }
    void showMarks(const MeasurementMarks&) override {}
    void showBox(const std::optional<BoxMarks>&) override {}
    void showScanModel(const std::shared_ptr<const ScanMesh>&, const cv::Matx44d&) override {}
    void showScanPath(const std::vector<cv::Vec3d>&) override {}
    void showReadout(Readout, const std::string&) override {}
    std::string rendererName() const override { return "none"; }
    void showPanes(PaneLayout, const std::vector<PaneImages>&) override {}
    std::optional<PanePixel> pointerPane() const override { return std::nullopt; }
    std::optional<PanePixel> takePaneClick() override { return std::nullopt; }
    void showOtherClouds(const std::vector<PlacedCloud>&) override {}
    void showSelectedCamera(std::size_t) override {}
};
