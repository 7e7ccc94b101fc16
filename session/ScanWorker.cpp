#include "ScanWorker.h"

#include "FileNames.h"
#include "ScanInput.h"

#include <algorithm>
#include <chrono>

namespace {

// The surface is made again this often while frames are fused, and no more often than takes
// three times as long as making it did, so that it takes at most a quarter of the worker's time:
// a large model's costs many frames' fusing.
constexpr auto meshInterval = std::chrono::milliseconds(500);
// Frames waiting beside the one being fused; a newer one pushes the oldest out.
constexpr std::size_t queueLimit = 1;

// What `work` threw, in words; empty when it did not: the scan stops with it said, the viewer
// goes on (a block or a mesh that memory cannot hold, say).
template <typename Work>
std::string failureOf(Work work)
{
    try {
        work();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

}  // namespace

ScanWorker::ScanWorker(std::size_t camera, const SourceFacts& facts, VolumeSettings settings)
    : camera_(camera), facts_(facts), scan_(settings), thread_([this] { run(); })
{
}

ScanWorker::~ScanWorker()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ScanWorker::take(SunkFrame frame)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!taking_ || frame.camera != camera_) {
            return;
        }
        if (frames_.size() > queueLimit - 1) {
            frames_.pop_front();
            ++figures_.skipped;
        }
        frames_.push_back(std::move(frame));
    }
    wake_.notify_all();
}

void ScanWorker::pause()
{
    std::unique_lock<std::mutex> lock(mutex_);
    taking_ = false;
    frames_.clear();
    // The frame being fused is finished first, so that the figures are the scan's last.
    idle_.wait(lock, [this] { return !fusing_; });
}

void ScanWorker::save(std::filesystem::path folder, std::string name, std::vector<std::string> comments)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        savesAsked_.push_back({std::move(folder), std::move(name), std::move(comments)});
    }
    wake_.notify_all();
}

void ScanWorker::finishSaving()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return savesAsked_.empty() && !saving_; });
}

std::vector<ScanWorker::Event> ScanWorker::takeEvents()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> events;
    events.swap(events_);
    return events;
}

ScanWorker::Figures ScanWorker::figures() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return figures_;
}

std::shared_ptr<const ScanMesh> ScanWorker::takeMesh()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!meshNew_) {
        return nullptr;
    }
    meshNew_ = false;
    return mesh_;
}

std::vector<cv::Vec3d> ScanWorker::path() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

void ScanWorker::fuse(const SunkFrame& frame)
{
    const bool wasFull = scan_.volume().full();
    const ScanStep step = scan_.add(scanFrameOf(frame.cloud, facts_, frame.pixels.stamp.timestamp));
    const Tracking& tracking = scan_.lastTracking();
    const std::lock_guard<std::mutex> lock(mutex_);
    const int number = frame.pixels.stamp.index + 1;
    // Lost once the scan is (a blank view before anything was fused has lost nothing).
    if (scan_.lost() && !figures_.lost) {
        events_.push_back({Event::Kind::lost, number, {}, {}});
    } else if (step == ScanStep::found) {
        events_.push_back({Event::Kind::found, number, {}, {}});
    }
    if (scan_.volume().full() && !wasFull) {
        events_.push_back({Event::Kind::full, number, {}, {}});
    }
    ++figures_.seen;
    figures_.fused = scan_.framesFused();
    figures_.lost = scan_.lost();
    figures_.pairedShare = tracking.pairedShare;
    figures_.rmsMm = tracking.rmsMm;
    figures_.voxels = scan_.volume().blockCount() * blockVoxels;
    figures_.bytes = scan_.volume().bytes();
    if (step == ScanStep::fused || step == ScanStep::found) {
        const cv::Affine3d pose(cv::Matx44d(tracking.cameraToModel.matrix));
        figures_.cameraToModel = pose;
        path_.push_back(pose.translation());
    }
}

void ScanWorker::run()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextMesh = Clock::now();
    bool meshStale = false;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait_for(lock, meshInterval, [this] { return stopping_ || !savesAsked_.empty() || !frames_.empty(); });
        while (!savesAsked_.empty()) {
            const SaveAsked asked = std::move(savesAsked_.front());
            savesAsked_.pop_front();
            saving_ = true;
            lock.unlock();
            // Named now, once the saves before are on the disk: two within a second get -2.
            SavedScan saved = saveScan(scan_, freshName(asked.folder, asked.name).string(), asked.comments);
            lock.lock();
            saving_ = false;
            const Event::Kind kind = saved.error.empty() ? Event::Kind::saved : Event::Kind::notSaved;
            events_.push_back({kind, 0, std::move(saved), {}});
            idle_.notify_all();
        }
        if (stopping_) {
            return;
        }
        if (!frames_.empty()) {
            const SunkFrame frame = std::move(frames_.front());
            frames_.pop_front();
            fusing_ = true;
            lock.unlock();
            const std::string failure = failureOf([&] { fuse(frame); });
            meshStale = true;
            lock.lock();
            fusing_ = false;
            stopOn(failure);
            idle_.notify_all();
        }
        if (meshStale && !stopping_ && Clock::now() >= nextMesh) {
            lock.unlock();
            const Clock::time_point start = Clock::now();
            std::shared_ptr<const ScanMesh> mesh;
            const std::string failure =
                failureOf([&] { mesh = std::make_shared<const ScanMesh>(extractMesh(scan_.volume())); });
            const Clock::time_point end = Clock::now();
            lock.lock();
            stopOn(failure);
            if (mesh) {
                mesh_ = std::move(mesh);
                meshNew_ = true;
            }
            meshStale = false;
            nextMesh = end + std::max<Clock::duration>(meshInterval, 3 * (end - start));
        }
    }
}

void ScanWorker::stopOn(const std::string& failure)
{
    if (!failure.empty()) {
        taking_ = false;
        frames_.clear();
        events_.push_back({Event::Kind::failed, 0, {}, failure});
    }
}
