#pragma once

#include "ScanWorker.h"
#include "SessionView.h"
#include "SettingsFile.h"

#include <opencv2/core/affine.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The scan keys: one starts a scan of the selected camera, stops it (the model stays, to be
// saved), and after a stop starts a new one; the other saves it as scan-YYYYMMDD-HHMMSS.ply with
// its trajectory beside it. While there is a scan the window shows its surface, the camera's path
// and a line of its figures; tracking lost is said at once.
class Scanning {
public:
    enum class State { idle, scanning, stopped };

    Scanning(SessionView& view, std::ostream& console, std::filesystem::path folder, VolumeSettings settings);
    // A save asked for is finished, and said, first.
    ~Scanning();
    Scanning(const Scanning&) = delete;
    Scanning& operator=(const Scanning&) = delete;

    State state() const { return state_; }
    // As the last turn collected them.
    const ScanWorker::Figures& figures() const { return figures_; }
    // `place`: where the camera stands in the scene (in the first camera's units), which the
    // model is drawn from.
    void toggle(std::size_t camera, const SourceFacts& facts, const cv::Affine3d& place);
    // The files' comments say the scanned camera and `settings`.
    void save(const ViewSettings& settings);
    // The frames the session hands over: only while scanning, only the scanned camera's.
    bool wants(std::size_t camera) const;
    FrameSink& sink() { return *worker_; }
    // At each turn: what the scan did said, its surface, path and figures shown.
    void follow();
    // Where the scanned camera's cloud goes while it moves: its tracked pose placed in the scene
    // (the first camera's units); nothing while not scanning or before a frame was tracked.
    std::optional<cv::Affine3d> livePlace() const;

private:
    void say(const ScanWorker::Event& event);
    // The worker's saves finished and every event of it said.
    void sayTheRest();
    // A pose of the model (millimetres) in the scene's units.
    cv::Affine3d inScene(const cv::Affine3d& modelPose) const;

    SessionView& view_;
    std::ostream& console_;
    std::filesystem::path folder_;
    VolumeSettings settings_;
    State state_ = State::idle;
    std::unique_ptr<ScanWorker> worker_;
    SourceFacts facts_;  // of the scanned camera
    cv::Affine3d place_ = cv::Affine3d::Identity();
    double unitsPerMm_ = 1.0;  // of the scanned camera's cloud
    ScanWorker::Figures figures_;
    std::size_t pathShown_ = 0;  // positions of the path on screen
};
