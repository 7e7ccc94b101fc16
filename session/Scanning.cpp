/*
 * Turns key presses into a scan run by a ScanWorker on its own thread, and brings its results back
 * to the window and console. Toggling starts or stops a worker; frames reach it through the sink
 * while wants() holds. Each turn, follow() collects the worker's figures, events, mesh and path,
 * and converts model millimetres into scene units with the place and scale kept at the start. A
 * stopped worker is kept, so its model can still be saved, until the next scan replaces it.
 */
#include "Scanning.h"

#include "Console.h"
#include "FileNames.h"
#include "ScanText.h"

Scanning::Scanning(SessionView& view, std::ostream& console, std::filesystem::path folder, VolumeSettings settings)
    : view_(view), console_(console), folder_(std::move(folder)), settings_(settings)
{
}

Scanning::~Scanning()
{
    sayTheRest();
}

void Scanning::sayTheRest()
{
    if (!worker_) {
        return;
    }
    // The two waits come before the events are taken, so that those of the last fused frame and of
    // every save are among them.
    worker_->pause();
    worker_->finishSaving();
    for (const ScanWorker::Event& event : worker_->takeEvents()) {
        say(event);
    }
}

void Scanning::toggle(std::size_t camera, const SourceFacts& facts, const cv::Affine3d& place)
{
    if (state_ == State::scanning) {
        worker_->pause();
        state_ = State::stopped;
        printLine(console_, message::scanStopped(worker_->figures().fused));
        return;
    }
    // Checked before the old scan is let go, so a refused start leaves that one still there to
    // save.
    if (!isFieldOfViewAngle(facts.hfov) || !isFieldOfViewAngle(facts.vfov)) {
        printError(console_, message::scanWithoutFieldOfView());
        return;
    }
    // A new scan: the one stopped before goes, saved or not, once a save asked for is written.
    sayTheRest();
    worker_ = std::make_unique<ScanWorker>(camera, facts, settings_);
    facts_ = facts;
    place_ = place;
    // At 0.25 mm per unit this is 4 units per millimetre; a zero or negative step counts as 1.
    unitsPerMm_ = facts.millimetresPerUnit > 0.0 ? 1.0 / facts.millimetresPerUnit : 1.0;
    figures_ = {};
    state_ = State::scanning;
    view_.showScanModel(nullptr, cv::Matx44d::eye());
    view_.showScanPath({});
    pathShown_ = 0;
    printLine(console_, message::scanStarted(settings_.voxelMm));
}

void Scanning::save(const ViewSettings& settings)
{
    // Asked of the worker, since figures_ is only as recent as the last turn.
    if (!worker_ || worker_->figures().fused == 0) {
        printLine(console_, message::nothingToSave());
        return;
    }
    worker_->save(folder_, timestampedFileName("scan-", false, ".ply"), settingsLines(facts_, settings));
}

bool Scanning::wants(std::size_t camera) const
{
    return state_ == State::scanning && worker_->camera() == camera;
}

cv::Affine3d Scanning::inScene(const cv::Affine3d& modelPose) const
{
    // Only the translation has a length to scale: 100 mm at 4 units per millimetre becomes 400
    // units, then place_ moves it into the scene.
    return place_ * cv::Affine3d(modelPose.rotation(), modelPose.translation() * unitsPerMm_);
}

std::optional<cv::Affine3d> Scanning::livePlace() const
{
    if (state_ != State::scanning || !figures_.cameraToModel) {
        return std::nullopt;
    }
    return inScene(*figures_.cameraToModel);
}

void Scanning::say(const ScanWorker::Event& event)
{
    using Kind = ScanWorker::Event::Kind;
    switch (event.kind) {
    case Kind::lost:
        printLine(console_, message::trackingLost(event.frame));
        view_.showNotice(message::trackingLost(event.frame));
        return;
    case Kind::found:
        printLine(console_, message::trackingFound(event.frame));
        view_.showNotice(message::trackingFound(event.frame));
        return;
    case Kind::full:
        printLine(console_, message::scanVolumeFull(figures_.bytes));
        view_.showNotice(message::scanVolumeFull(figures_.bytes));
        return;
    case Kind::saved:
        printLine(console_, message::scanSaved(event.saved.mesh, event.saved.vertices, event.saved.triangles,
                                               event.saved.trajectory));
        return;
    case Kind::notSaved:
        printError(console_, message::scanUnwritten(event.saved.error));
        return;
    case Kind::failed:
        // The worker has already stopped taking frames; this makes wants() refuse more, and the
        // next toggle start afresh.
        state_ = State::stopped;
        printError(console_, message::scanFailed(event.failure));
        return;
    }
}

void Scanning::follow()
{
    if (!worker_) {
        return;
    }
    // Refreshed before the events are said, because the full volume's message quotes these bytes.
    figures_ = worker_->figures();
    for (const ScanWorker::Event& event : worker_->takeEvents()) {
        say(event);
    }
    if (auto mesh = worker_->takeMesh()) {
        const cv::Matx44d scale(unitsPerMm_, 0, 0, 0, 0, unitsPerMm_, 0, 0, 0, 0, unitsPerMm_, 0, 0, 0, 0, 1);
        view_.showScanModel(mesh, place_.matrix * scale);
    }
    if (static_cast<std::size_t>(figures_.fused) != pathShown_) {
        std::vector<cv::Vec3d> path;
        for (const cv::Vec3d& position : worker_->path()) {
            path.push_back(place_ * (position * unitsPerMm_));
        }
        // The worker may add a position after the figures were read: with 10 fused there and 11
        // copied here, keeping 11 spares a redraw next turn.
        pathShown_ = path.size();
        view_.showScanPath(path);
    }
    view_.showReadout(Readout::scan,
                      message::scanStatus(figures_.fused, figures_.skipped, figures_.pairedShare, figures_.rmsMm,
                                          figures_.voxels, figures_.bytes, figures_.lost));
}
