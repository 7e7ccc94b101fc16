/*
 * Runs a scene of one or several cameras, turn by turn. Each turn() applies timeline picks, range
 * changes, queued keys and clicks, lets the joint recording and the alignment follow, and then
 * takes new frames. When there is something new, measurements follow it and present() builds the
 * scene from the channels, all clouds being placed in the first camera's coordinates, and hands
 * newly shown frames to the sinks. Overlay, figures and panel are refreshed last, so they reflect
 * all that came before.
 */
#include "SceneSession.h"

#include "CloudPlacement.h"
#include "RigText.h"

#include <algorithm>
#include <limits>

namespace {

// Blue-green-red: orange, sky blue, green, purple, then again.
const cv::Scalar ownColors[] = {{0, 140, 255}, {235, 170, 40}, {60, 190, 60}, {200, 70, 200}};

cv::Scalar ownColorOf(std::size_t camera)
{
    // Four colours serve any number of cameras: camera 5 gets 5 % 4 = 1, sky blue, the same as
    // camera 1.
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

// Needs at least one camera, as the first one's source is given to the measuring parts. The
// sources are held by plain pointer and are not owned here.
SceneSession::SceneSession(const std::vector<SceneCamera>& cameras, std::unique_ptr<JointRecording> recording,
                           SessionView& view, std::ostream& console, const SessionOptions& options)
    : rig_(namesOf(cameras), std::move(recording), view, console, options.folder, options.now),
      frames_(view, options.now),
      view_(view),
      console_(console),
      options_(options),
      viewKeys_(view, options.settings, options.now),
      measuring_(*cameras.front().source, view, console, options.targetDistance),
      panes_(view, options.layout),
      scanning_(view, console, options.folder, options.scan),
      choice_{0, false, options.fromCamera, {}}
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
        // The board exists only with several cameras, each writing to its own line; a camera alone
        // writes straight to the view.
        StatusLine& status = rig_.status ? rig_.status->lineOf(i) : static_cast<StatusLine&>(view);
        channels_.push_back(std::make_unique<CameraChannel>(*cameras[i].source, view, status, console, channel));
        // Settings are given to each channel at once, so that its first frame is already made with
        // them.
        channels_.back()->changeSettings(viewKeys_.settings());
    }
    if (choice_.fromCamera) {
        view_.showFromCamera(true);
    }
    if (several()) {
        view_.showSelectedCamera(choice_.selected);
    }
}

SceneSession::SceneSession(FrameSource& source, SessionView& view, std::ostream& console, const SessionOptions& options)
    : SceneSession({SceneCamera{&source, options.facts.recordingFile, options.facts}}, nullptr, view, console, options)
{
}

// Recordings and channels are finished even if the owner never called finish(); after an earlier
// call it runs a second time here.
SceneSession::~SceneSession()
{
    finish();
}

void SceneSession::press(KeyAction action)
{
    // Only queued: a key pressed while a turn is handling window events waits for the next turn()
    // and cannot change the scene halfway through this one.
    pressed_.push_back(action);
}

bool SceneSession::turn()
{
    // Before the keys: a key pressed just after a click on the timeline acts on the frame moved to.
    if (const auto share = view_.takeTimelinePick()) {
        moveTogether([share](const PlaybackPosition& position) { return position.placeAt(*share); });
    }
    // The clouds are remade only if setRange() accepts the range as a change.
    if (const auto range = view_.takeRangeChange(); range && viewKeys_.setRange(*range)) {
        applyViewSettings();
    }
    while (!pressed_.empty()) {
        const KeyAction action = pressed_.front();
        pressed_.pop_front();
        act(action);
    }
    takeClicks();
    // Both see the channels after this turn's keys but before its new frames are taken.
    rig_.together.follow(channels_);
    rig_.alignment.follow(channels_);
    if (frames_.take(channels_, rig_.together)) {
        // Each new frame once: a frame shown again after a key adds nothing to a spread.
        if (measuring_.following()) {
            measuring_.follow(measuredClouds());
        }
        present();
    }
    const CameraChannel& shown = selected();
    viewKeys_.showOverlay(
        frames_.scenesShown() > 0 || !shown.shown().empty(),
        {anyColor() && !choice_.ownColors, shown.shown().infraredSpan(), shown.cameraKeys().emitterOff()});
    panes_.showPointerValue(paneRows());
    scanning_.follow();
    showSinkFigures();
    showPanelFacts();
    return !view_.wasStopped();
}

void SceneSession::takeClicks()
{
    // The click is taken from the view even when no scene has been shown, so an early click is
    // dropped and not acted on later.
    if (const auto click = view_.takeClick(); click && frames_.scenesShown() > 0) {
        measuring_.points.pick(measuredClouds(), *click);
    }
    // A click on the depth image picks its pixel's point, as a click on the cloud there would.
    if (const auto click = view_.takePaneClick(); click && click->pane == PaneKind::depth) {
        const std::vector<PaneRow> rows = paneRows();
        // The row counts the images on show, not the cameras: with camera 2 selected and insets
        // shown, row 0 is camera 2. The check guards against a row that the present layout no
        // longer has.
        if (click->row < rows.size()) {
            if (const auto cloud = measuredCloudOf(rows[click->row].camera)) {
                measuring_.points.pickPixel(*cloud, click->pixel);
            }
        }
    }
}

void SceneSession::finish()
{
    // The joint recording is stopped first, while the channels it works on are still unfinished.
    rig_.together.stop(channels_);
    for (auto& channel : channels_) {
        channel->finish();
    }
}

bool SceneSession::inScene(const CameraChannel& channel) const
{
    // Alone, a camera's last frame stays in the scene for as long as it is held; among several,
    // the channel itself says whether it is showing.
    return several() ? channel.showing() : !channel.shown().empty();
}

// The pose and field of view are filled in even for a camera that is not in the scene; its cloud
// is then left empty, and callers test for that.
PlacedCloud SceneSession::placedCloudOf(std::size_t camera) const
{
    const CameraChannel& channel = *channels_[camera];
    PlacedCloud placed;
    placed.pose =
        poseInUnits(channel.pose(), channels_.front()->facts().millimetresPerUnit, channel.facts().millimetresPerUnit);
    placed.fov = cv::Vec2d(channel.facts().hfov, channel.facts().vfov);
    if (inScene(channel)) {
        const CloudFrame& cloud = channel.shown().cloud();
        // Assigning a cv::Mat shares its pixels, so this cloud is still the channel's own and must
        // not be written to.
        placed.cloud = cloud.cloud;
        placed.colors = choice_.ownColors ? cv::Mat(cloud.cloud.size(), CV_8UC3, ownColorOf(camera)) : cloud.color;
    }
    return placed;
}

std::vector<PaneRow> SceneSession::paneRows() const
{
    // The images alone show every camera's; the insets the selected camera's.
    const bool every = several() && panes_.layout() == PaneLayout::imagesOnly;
    std::vector<PaneRow> rows;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (every || i == choice_.selected) {
            const CameraChannel& channel = *channels_[i];
            // Rows point at the channels' frames and do not copy them, so they are built afresh
            // for each use.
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
    // A camera alone defines the coordinates itself, so its cloud is measured as it is; several
    // are moved into the first camera's.
    measured.cloud = several() ? placeCloud(placed.cloud, placed.pose) : placed.cloud;
    measured.pose = placed.pose;
    measured.fov = placed.fov;
    measured.camera = several() ? channel.name() : std::string();
    measured.deviation = channel.noise().deviation();
    measured.deviationMillimetresPerUnit = channel.source().depthMillimetresPerUnit();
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

// The results are packed: with the second of cameras A, B and C out of the scene, the names are A
// and C, and index 1 means C. Either pointer may be null when that list is not wanted.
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
    // Panes are left as they are when none of their rows has a frame, for instance when the
    // selected camera has none yet.
    if (std::any_of(rows.begin(), rows.end(), [](const PaneRow& row) { return !row.frame->empty(); })) {
        panes_.show(rows, viewKeys_.settings());
    }
    PlacedCloud first = placedCloudOf(0);
    // A camera being scanned is drawn where it was tracked to, in its model.
    const std::optional<cv::Affine3d> live = scanning_.livePlace();
    if (several()) {
        std::vector<PlacedCloud> others;
        for (std::size_t i = 1; i < channels_.size(); ++i) {
            others.push_back(placedCloudOf(i));
            // Only the drawn pose is replaced by the tracked one; the channel keeps its own, which
            // the sinks are given.
            if (live && scanning_.wants(i)) {
                others.back().pose = *live;
            }
        }
        if (first.cloud.empty()) {
            // The first camera is gone: the others stay where they stand in its coordinates.
            first.cloud = cv::Mat(1, 1, CV_32FC3, cv::Scalar::all(std::numeric_limits<float>::quiet_NaN()));
            first.colors = cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0));
        }
        view_.showOtherClouds(others);
        rig_.figures.noteShown(channels_);
    }
    // Among several cameras this always holds, as the single NaN point above keeps the cloud from
    // being empty. Alone, nothing is presented or counted until there is a frame.
    if (!first.cloud.empty()) {
        view_.present(live && scanning_.wants(0) ? placeCloud(first.cloud, *live) : first.cloud, first.colors);
        frames_.noteShown();
    }
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        // Handing over depends on the channel's answer, so a scene drawn again after a key need
        // not send the same frame twice.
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
        // Comes after the channels' own lines, and takes its time from the longest recording.
        rig_.position.show(channels_, lead());
    }
}

void SceneSession::showSinkFigures()
{
    const bool shown = selected().figures().shown();
    const auto now = options_.now();
    // Switching the figures on or off takes effect at once; while on, they are rewritten at most
    // every 500 ms. After a refresh at 0 ms, a turn at 480 ms returns here and one at 510 ms
    // writes again. Switching off sends an empty text once, which clears the readout.
    if (shown == sinkFiguresShown_ && (!shown || now - sinkFiguresAt_ < std::chrono::milliseconds(500))) {
        return;
    }
    sinkFiguresShown_ = shown;
    sinkFiguresAt_ = now;
    std::string lines;
    for (const FrameSink* sink : sinks_) {
        if (const std::string line = sink->figuresLine(); shown && !line.empty()) {
            lines += (lines.empty() ? "" : "\n") + line;
        }
    }
    view_.showReadout(Readout::sinks, lines);
}

void SceneSession::handToSinks(std::size_t camera)
{
    const CameraChannel& channel = *channels_[camera];
    // A copy, because the scan's sink is added for this camera and this call only.
    std::vector<FrameSink*> sinks = sinks_;
    if (scanning_.wants(camera)) {
        sinks.push_back(&scanning_.sink());
    }
    // Checked before any cloning, so a session without sinks pays nothing for it.
    if (sinks.empty() || channel.shown().empty()) {
        return;
    }
    const FramePixels& pixels = channel.shown().pixels();
    const CloudFrame& cloud = channel.shown().cloud();
    for (FrameSink* sink : sinks) {
        // The session makes its next cloud, and a paused one again, over these pixels: each sink
        // gets its own.
        SunkFrame frame{camera, channel.name(), {}, {}, channel.pose()};
        frame.pixels = {pixels.depth.clone(), pixels.color.clone(), pixels.infrared.clone(), pixels.stamp};
        // This copies the other fields but shares the matrices; the two clones that follow are
        // what separate the sink's cloud from the session's.
        frame.cloud = cloud;
        frame.cloud.cloud = cloud.cloud.clone();
        frame.cloud.color = cloud.color.clone();
        sink->take(std::move(frame));
    }
}
