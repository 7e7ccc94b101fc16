#include "SceneSession.h"

#include "CloudPlacement.h"
#include "RigText.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace {

// A camera alone is waited for no longer in a turn, so that a camera that stalls leaves the
// window responsive; several are looked at this often, until then, for a frame of any.
constexpr int liveWaitMs = 100;
constexpr auto lookAgain = std::chrono::milliseconds(2);
// Turns without any frame (each waits up to liveWaitMs for one) before the window is turned anyway.
constexpr int turnsBeforeEmptyWindow = 20;
// The window's events are waited for this long in a turn that waits for no frame of a camera alone.
constexpr int idleWaitMs = 30;

// Blue-green-red: orange, sky blue, green, purple, then again.
const cv::Scalar ownColors[] = {{0, 140, 255}, {235, 170, 40}, {60, 190, 60}, {200, 70, 200}};

cv::Scalar ownColorOf(std::size_t camera)
{
    return ownColors[camera % std::size(ownColors)];
}

std::vector<std::string> namesOf(const std::vector<SceneCamera>& cameras)
{
    std::vector<std::string> names;
    for (const SceneCamera& camera : cameras) {
        names.push_back(camera.name);
    }
    return names;
}

}  // namespace

SceneSession::SceneSession(const std::vector<SceneCamera>& cameras, std::unique_ptr<JointRecording> recording,
                           SessionView& view, std::ostream& console, const SessionOptions& options)
    : status_(cameras.size() > 1 ? std::make_unique<StatusBoard>(view, namesOf(cameras)) : nullptr),
      view_(view),
      console_(console),
      options_(options),
      viewKeys_(view, options.settings, options.now),
      measuring_(*cameras.front().source, view, console),
      panes_(view, options.layout),
      alignment_(view, console),
      together_(std::move(recording), console, options.folder),
      rigFigures_(view, options.now),
      position_(view),
      fromCamera_(options.fromCamera)
{
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        CameraChannel::Options channel;
        channel.name = cameras[i].name;
        channel.prefix = cameras.size() > 1 ? message::cameraPrefix(cameras[i].name) : std::string();
        channel.alone = cameras.size() == 1;
        channel.now = options.now;
        channel.reading = options.reading;
        channel.facts = cameras[i].facts;
        channel.folder = options.folder;
        channel.pose = cameras[i].pose;
        channel.placed = cameras[i].placed;
        StatusLine& status = status_ ? status_->lineOf(i) : static_cast<StatusLine&>(view);
        channels_.push_back(std::make_unique<CameraChannel>(*cameras[i].source, view, status, console, channel));
        channels_.back()->changeSettings(viewKeys_.settings());
    }
    if (fromCamera_) {
        view_.showFromCamera(true);
    }
    if (several()) {
        view_.showSelectedCamera(selected_);
    }
}

SceneSession::SceneSession(FrameSource& source, SessionView& view, std::ostream& console, const SessionOptions& options)
    : SceneSession({SceneCamera{&source, options.facts.recordingFile, options.facts}}, nullptr, view, console, options)
{
}

SceneSession::~SceneSession()
{
    finish();
}

void SceneSession::press(KeyAction action)
{
    pressed_.push_back(action);
}

bool SceneSession::turn()
{
    // Before the keys: a key pressed just after a click on the timeline acts on the frame moved to.
    if (const auto share = view_.takeTimelinePick()) {
        moveTogether([share](const PlaybackPosition& position) { return position.placeAt(*share); });
    }
    while (!pressed_.empty()) {
        const KeyAction action = pressed_.front();
        pressed_.pop_front();
        act(action);
    }
    takeClicks();
    together_.follow(channels_);
    alignment_.follow(channels_);
    if (takeFrames()) {
        present();
    }
    const CameraChannel& shown = selected();
    viewKeys_.showOverlay(scenesShown_ > 0 || !shown.shown().empty(),
                          {anyColor() && !ownColors_, shown.shown().infraredSpan(), shown.cameraKeys().emitterOff()});
    panes_.showPointerValue(paneRows());
    return !view_.wasStopped();
}

void SceneSession::takeClicks()
{
    if (const auto click = view_.takeClick(); click && scenesShown_ > 0) {
        measuring_.pick(measuredClouds(), *click);
    }
    // A click on the depth image picks its pixel's point, as a click on the cloud there would.
    if (const auto click = view_.takePaneClick(); click && click->pane == PaneKind::depth) {
        const std::vector<PaneRow> rows = paneRows();
        if (click->row < rows.size()) {
            if (const auto cloud = measuredCloudOf(rows[click->row].camera)) {
                measuring_.pickPixel(*cloud, click->pixel);
            }
        }
    }
}

bool SceneSession::takeFrames()
{
    if (several()) {
        if (takeFramesTogether()) {
            return true;
        }
        if (scenesShown_ > 0 || ++turnsWithoutFrame_ > turnsBeforeEmptyWindow) {
            // Before the first frame the window waits a while: viz lays out its first view from
            // what its first render shows, and an empty scene's view may leave the clouds behind the eye.
            view_.handleEvents(1);
        }
        return false;
    }
    switch (channels_.front()->turn(liveWaitMs)) {
    case CameraChannel::Turned::fresh:
        return true;
    case CameraChannel::Turned::idle:
    case CameraChannel::Turned::changed:
        view_.handleEvents(idleWaitMs);
        return false;
    case CameraChannel::Turned::nothing:
        break;
    }
    if (!channels_.front()->shown().empty() || ++turnsWithoutFrame_ > turnsBeforeEmptyWindow) {
        // Quiet or paused, or no frame came at all (a recording whose frames cannot be read): the
        // window still turns and stops. Before the first frame it waits a while, as viz lays out
        // its first view from what the first render shows.
        view_.handleEvents(1);
    }
    return false;
}

bool SceneSession::takeFramesTogether()
{
    const auto until = options_.now() + std::chrono::milliseconds(liveWaitMs);
    bool wentOrCame = false;
    while (true) {
        for (std::size_t i = 0; i < channels_.size(); ++i) {
            const CameraChannel::Turned turned = channels_[i]->turn(0);
            if (turned == CameraChannel::Turned::fresh) {
                pairing_.noteNew(i, options_.now());
                if (i == 0) {
                    together_.frameRecorded();
                }
            }
            wentOrCame = wentOrCame || turned == CameraChannel::Turned::changed;
        }
        if (wentOrCame || pairing_.paired(channels_, options_.now()) || options_.now() >= until) {
            break;
        }
        std::this_thread::sleep_for(lookAgain);
    }
    if (!wentOrCame && !pairing_.paired(channels_, options_.now())) {
        return false;
    }
    pairing_.clear();
    return true;
}

void SceneSession::finish()
{
    together_.stop(channels_);
    for (auto& channel : channels_) {
        channel->finish();
    }
}

bool SceneSession::inScene(const CameraChannel& channel) const
{
    return several() ? channel.showing() : !channel.shown().empty();
}

PlacedCloud SceneSession::placedCloudOf(std::size_t camera) const
{
    const CameraChannel& channel = *channels_[camera];
    PlacedCloud placed;
    placed.pose =
        poseInUnits(channel.pose(), channels_.front()->facts().millimetresPerUnit, channel.facts().millimetresPerUnit);
    placed.fov = cv::Vec2d(channel.facts().hfov, channel.facts().vfov);
    if (inScene(channel)) {
        const CloudFrame& cloud = channel.shown().cloud();
        placed.cloud = cloud.cloud;
        placed.colors = ownColors_ ? cv::Mat(cloud.cloud.size(), CV_8UC3, ownColorOf(camera)) : cloud.color;
    }
    return placed;
}

std::vector<PaneRow> SceneSession::paneRows() const
{
    // The images alone show every camera's; the insets the selected camera's.
    const bool every = several() && panes_.layout() == PaneLayout::imagesOnly;
    std::vector<PaneRow> rows;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (every || i == selected_) {
            const CameraChannel& channel = *channels_[i];
            rows.push_back({i, &channel.shown(), channel.source().depthMillimetresPerUnit(),
                            several() ? channel.name() : std::string()});
        }
    }
    return rows;
}

std::optional<MeasuredCloud> SceneSession::measuredCloudOf(std::size_t camera) const
{
    const CameraChannel& channel = *channels_[camera];
    if (channel.shown().empty() || !inScene(channel)) {
        return std::nullopt;
    }
    const PlacedCloud placed = placedCloudOf(camera);
    MeasuredCloud measured;
    measured.cloud = several() ? placeCloud(placed.cloud, placed.pose) : placed.cloud;
    measured.pose = placed.pose;
    measured.fov = placed.fov;
    measured.camera = several() ? channel.name() : std::string();
    measured.deviation = channel.noise().deviation();
    return measured;
}

std::vector<MeasuredCloud> SceneSession::measuredClouds() const
{
    std::vector<MeasuredCloud> clouds;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (auto cloud = measuredCloudOf(i)) {
            clouds.push_back(std::move(*cloud));
        }
    }
    return clouds;
}

std::vector<cv::Mat> SceneSession::placedClouds(std::vector<cv::Mat>* colors, std::vector<std::string>* names) const
{
    std::vector<cv::Mat> clouds;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const PlacedCloud placed = placedCloudOf(i);
        if (!placed.cloud.empty()) {
            clouds.push_back(placeCloud(placed.cloud, placed.pose));
            if (colors != nullptr) {
                colors->push_back(placed.colors);
            }
            if (names != nullptr) {
                names->push_back(channels_[i]->name());
            }
        }
    }
    return clouds;
}

bool SceneSession::anyColor() const
{
    return std::any_of(channels_.begin(), channels_.end(), [](const auto& channel) {
        return channel->source().colorEnabled() || channel->source().infraredEnabled();
    });
}

void SceneSession::present()
{
    showPosition();
    const std::vector<PaneRow> rows = paneRows();
    if (std::any_of(rows.begin(), rows.end(), [](const PaneRow& row) { return !row.frame->empty(); })) {
        panes_.show(rows, viewKeys_.settings());
    }
    PlacedCloud first = placedCloudOf(0);
    if (several()) {
        std::vector<PlacedCloud> others;
        for (std::size_t i = 1; i < channels_.size(); ++i) {
            others.push_back(placedCloudOf(i));
        }
        if (first.cloud.empty()) {
            // The first camera is gone: the others stay where they stand in its coordinates.
            first.cloud = cv::Mat(1, 1, CV_32FC3, cv::Scalar::all(std::numeric_limits<float>::quiet_NaN()));
            first.colors = cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0));
        }
        view_.showOtherClouds(others);
        rigFigures_.noteShown(channels_);
    }
    if (!first.cloud.empty()) {
        view_.present(first.cloud, first.colors);
        ++scenesShown_;
    }
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (channels_[i]->noteShown()) {
            handToSinks(i);
        }
    }
}

void SceneSession::showPosition()
{
    for (auto& channel : channels_) {
        if (!channel->shown().empty()) {
            channel->showPosition();
        }
    }
    if (several()) {
        position_.show(channels_, lead());
    }
}

void SceneSession::handToSinks(std::size_t camera)
{
    const CameraChannel& channel = *channels_[camera];
    if (sinks_.empty() || channel.shown().empty()) {
        return;
    }
    const FramePixels& pixels = channel.shown().pixels();
    const CloudFrame& cloud = channel.shown().cloud();
    for (FrameSink* sink : sinks_) {
        // The session makes its next cloud, and a paused one again, over these pixels: each sink
        // gets its own.
        SunkFrame frame{camera, channel.name(), {}, {}, channel.pose()};
        frame.pixels = {pixels.depth.clone(), pixels.color.clone(), pixels.infrared.clone(), pixels.stamp};
        frame.cloud = cloud;
        frame.cloud.cloud = cloud.cloud.clone();
        frame.cloud.color = cloud.color.clone();
        sink->take(std::move(frame));
    }
}
