#pragma once

#include "FrameSink.h"
#include "Scan.h"
#include "ScanSaving.h"
#include "SettingsFile.h"
#include "SurfaceMesh.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A scan of one camera of the scene made on a thread of its own, so that the window keeps its
// rate: the session hands it each new frame of that camera, and collects at its turns what
// became of them, the model's surface now and then, and the files once saved. It never touches
// the window and prints nothing.
class ScanWorker : public FrameSink {
public:
    // What happened that the session tells the user of, in order.
    struct Event {
        enum class Kind { lost, found, full, saved, notSaved, failed } kind;
        int frame = 0;  // the camera's frame number, of lost and found
        SavedScan saved;
        std::string failure;  // what stopped the scan, of failed
    };
    // Where the scan stands, for the overlay.
    struct Figures {
        int seen = 0;  // frames tracked, fused or not
        int fused = 0;
        int skipped = 0;  // handed over while the worker was still busy
        bool lost = false;
        float pairedShare = 0.0f;
        float rmsMm = 0.0f;
        std::size_t voxels = 0;
        std::size_t bytes = 0;
        std::optional<cv::Affine3d> cameraToModel;  // the camera's last tracked pose, millimetres
    };

    // Of the camera `camera` of the scene, whose source is told by `facts`.
    ScanWorker(std::size_t camera, const SourceFacts& facts, VolumeSettings settings);
    // Joins the thread; the saves asked for are finished first (their events are then taken).
    ~ScanWorker() override;
    ScanWorker(const ScanWorker&) = delete;
    ScanWorker& operator=(const ScanWorker&) = delete;

    std::size_t camera() const { return camera_; }
    // A frame of the scanned camera, queued; one behind the one being fused at most.
    void take(SunkFrame frame) override;
    // Stops taking frames, once the one being fused is; the model stays, to be shown and saved.
    void pause();
    // The mesh and the trajectory written beside it, on the worker's thread, as `name` in
    // `folder` or, when a file of that name is there by then, as a fresh one (see freshName).
    void save(std::filesystem::path folder, std::string name, std::vector<std::string> comments);

    std::vector<Event> takeEvents();
    // Waits until every save asked for is written (or failed).
    void finishSaving();
    Figures figures() const;
    // The surface as it stands, when it changed since it was last taken; about twice a second.
    std::shared_ptr<const ScanMesh> takeMesh();
    // Every fused frame's camera position, millimetres, in the model's coordinates.
    std::vector<cv::Vec3d> path() const;

private:
    void run();
    void fuse(const SunkFrame& frame);
    // With the lock held: a failure stops the scan, said.
    void stopOn(const std::string& failure);

    const std::size_t camera_;
    const SourceFacts facts_;
    Scan scan_;  // the worker's alone while it runs
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;  // a frame's fusion, or a save, ended
    bool saving_ = false;
    bool fusing_ = false;
    std::deque<SunkFrame> frames_;
    struct SaveAsked {
        std::filesystem::path folder;
        std::string name;
        std::vector<std::string> comments;
    };
    std::deque<SaveAsked> savesAsked_;
    bool taking_ = true;
    bool stopping_ = false;
    std::vector<Event> events_;
    Figures figures_;
    std::vector<cv::Vec3d> path_;
    std::shared_ptr<const ScanMesh> mesh_;
    bool meshNew_ = false;
    std::thread thread_;  // last: started once all the above is
};
