#include "ViewingSession.h"

#include "CloudFile.h"
#include "FileNames.h"
#include "Messages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How far back a paused recording can step: a second or so of frames at their recorded pace.
constexpr std::size_t recordingHistoryFrames = 30;
// A live read waits no longer, so that a camera that stalls leaves the window responsive.
constexpr int liveWaitMs = 100;
// A step waits this long for the file's next frame; a live frame never needs as long.
constexpr int stepWaitMs = 2000;
// The window's events are waited for this long in a turn that reads no frames.
constexpr int idleWaitMs = 30;
// A camera without a depth frame for this long is said to be quiet.
constexpr auto quietAfter = std::chrono::seconds(2);
// The window opens with the first frames shown, which the tally leaves out.
constexpr long openingFrames = 10;
// A camera that is gone is opened again on each connect event, and at this pace in between.
constexpr auto reopenInterval = std::chrono::seconds(2);
// A changed range or colour stays in the overlay this long.
constexpr auto noticeFor = std::chrono::seconds(3);
// The range's keys move a limit by this much; a far limit comes in from none at the first and
// goes back to none beyond the last.
constexpr double rangeStepMetres = 0.1;
constexpr double firstFarMetres = 4.0;
constexpr double lastFarMetres = 10.0;
// Hole filling turned on by its key fills gaps this wide, unless the command line said otherwise.
constexpr int keyHoleFillPixels = 2;

double onStep(double metres)
{
    return std::round(metres / rangeStepMetres) * rangeStepMetres;
}

DepthRange movedRange(DepthRange range, KeyAction action)
{
    const double infinity = std::numeric_limits<double>::infinity();
    switch (action) {
    case KeyAction::nearCloser:
        range.nearMetres = std::max(0.0, onStep(range.nearMetres - rangeStepMetres));
        break;
    case KeyAction::nearFarther:
        range.nearMetres = std::min(onStep(range.nearMetres + rangeStepMetres),
                                    std::isfinite(range.farMetres) ? range.farMetres - rangeStepMetres : lastFarMetres);
        break;
    case KeyAction::farCloser:
        range.farMetres = std::isfinite(range.farMetres) ? onStep(range.farMetres - rangeStepMetres)
                                                         : std::max(firstFarMetres, onStep(range.nearMetres + 1.0));
        range.farMetres = std::max(range.farMetres, onStep(range.nearMetres + rangeStepMetres));
        break;
    case KeyAction::farFarther:
        if (std::isfinite(range.farMetres)) {
            range.farMetres = onStep(range.farMetres + rangeStepMetres);
            range.farMetres = range.farMetres > lastFarMetres + 1e-9 ? infinity : range.farMetres;
        }
        break;
    default:
        break;
    }
    return range;
}
// The noise colouring follows each pixel's depth over this many frames shown.
constexpr int noiseFrames = 30;
// The frame figures in the window are rewritten no more often: a text widget costs a frame's time.
constexpr auto figuresInterval = std::chrono::milliseconds(500);

long wholeSeconds(ViewingSession::Clock::duration duration)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

}  // namespace

ViewingSession::ViewingSession(FrameSource& source, SessionView& view, std::ostream& console,
                               std::filesystem::path folder, Now now, Reading reading, int fps, ViewSettings settings,
                               SourceFacts facts)
    : source_(source),
      view_(view),
      console_(console),
      folder_(std::move(folder)),
      now_(std::move(now)),
      reading_(reading),
      feed_(source),
      tally_(fps, openingFrames),
      history_(source.isPlayback() ? recordingHistoryFrames : 0),
      settings_(settings),
      facts_(std::move(facts)),
      holeFillPixels_(settings.holeFillPixels > 0 ? settings.holeFillPixels : keyHoleFillPixels),
      lastDepthAt_(now_()),
      nextReopen_(lastDepthAt_),
      deviation_(noiseFrames)
{
    feed_.setSettings(settings_);
}

void ViewingSession::press(KeyAction action)
{
    pressed_.push_back(action);
}

bool ViewingSession::turn()
{
    while (!pressed_.empty()) {
        const KeyAction action = pressed_.front();
        pressed_.pop_front();
        act(action);
    }
    if (const auto click = view_.takeClick()) {
        pick(*click);
    }
    if (const auto fault = source_.recordingFault()) {
        feed_.stop();
        const FinishedRecording finished = source_.stopRecording();
        printError(console_, message::recordingStopped(*fault, finished, recordingName_));
    }
    if (link_ != Link::gone && source_.deviceLost()) {
        loseCamera();
    }
    if (link_ == Link::gone) {
        tryReopening();
        view_.handleEvents(idleWaitMs);
    } else if (pace_ == Pace::stepping) {
        view_.handleEvents(idleWaitMs);
    } else {
        readLiveFrames();
    }
    showOverlay();
    return !view_.wasStopped();
}

void ViewingSession::finish()
{
    feed_.forget();
    if (source_.recording()) {
        stopRecording();
    }
    shown_.reset();
    shownFrame_ = {};
}

void ViewingSession::act(KeyAction action)
{
    switch (action) {
    case KeyAction::togglePause:
        togglePause();
        break;
    case KeyAction::toggleRecording:
        if (link_ != Link::gone) {
            toggleRecording();
        }
        break;
    case KeyAction::stepForward:
    case KeyAction::stepBack:
        if (pace_ == Pace::stepping) {
            step(action);
        }
        break;
    case KeyAction::saveCloud:
        saveCloud();
        break;
    case KeyAction::toggleMirroring:
    case KeyAction::toggleRegistration:
    case KeyAction::nextDepthMode:
        // A camera that is gone is opened again with the settings it had.
        if (link_ == Link::gone) {
            break;
        }
        if (action == KeyAction::toggleMirroring) {
            toggleMirroring();
        } else if (action == KeyAction::toggleRegistration) {
            toggleRegistration();
        } else {
            nextDepthMode();
        }
        break;
    case KeyAction::nearCloser:
    case KeyAction::nearFarther:
    case KeyAction::farCloser:
    case KeyAction::farFarther:
    case KeyAction::nextColorMap:
    case KeyAction::switchColorSource:
    case KeyAction::toggleSmoothing:
    case KeyAction::nextDecimation:
    case KeyAction::toggleHoleFilling:
        changeSettings(action);
        break;
    case KeyAction::measureRegion:
        measureRegion();
        break;
    case KeyAction::clearMeasurements:
        clearMeasurements();
        break;
    case KeyAction::toggleNoise:
        toggleNoise();
        break;
    case KeyAction::toggleFrameFigures:
        toggleFrameFigures();
        break;
    }
}

void ViewingSession::togglePause()
{
    lastDepthAt_ = now_();
    // A pause is no frame passed over.
    frameFigures_.clear();
    lastShownIndex_ = -1;
    if (!source_.isPlayback()) {
        pace_ = pace_ == Pace::playing ? Pace::paused : Pace::playing;
        feed_.dropFrames(pace_ == Pace::paused);
        return;
    }
    // A paused recording hands out a frame only when one is read, so playback waits, and only
    // the steps read.
    feed_.stop();
    if (pace_ == Pace::playing) {
        playbackSpeed_ = source_.playbackSpeed();
        source_.setPlaybackSpeed(-1.0f);
        pace_ = Pace::stepping;
    } else {
        source_.setPlaybackSpeed(playbackSpeed_);
        pace_ = Pace::playing;
    }
    history_.toNewest();
}

void ViewingSession::toggleRecording()
{
    // The recorder attaches to the streams, and finishing it restarts them.
    feed_.stop();
    if (source_.recording()) {
        stopRecording();
        return;
    }
    recordingName_ = freshName(folder_, timestampedFileName("recording-", false, ".oni")).string();
    const std::string error = source_.startRecording(recordingName_);
    if (error.empty()) {
        printLine(console_, message::recordingTo(recordingName_));
        // Only settings of the user's own go beside the recording: a recording of the defaults is
        // converted as it always was.
        if (settings_ != ViewSettings{}) {
            const std::filesystem::path settingsFile = settingsFileOf(recordingName_);
            const std::string settingsError = writeSettingsFile(settingsFile, settingsLines(facts(), settings_));
            if (!settingsError.empty()) {
                printError(console_, message::cannotWriteSettings(settingsFile.string(), settingsError));
            }
        }
    } else {
        printError(console_, message::cannotRecord(recordingName_, error));
    }
}

void ViewingSession::stopRecording()
{
    const FinishedRecording finished = source_.stopRecording();
    printLine(console_, message::recorded(finished, recordingName_));
}

void ViewingSession::step(KeyAction direction)
{
    const FrameHistory::Frame* kept = direction == KeyAction::stepForward ? history_.forward() : history_.back();
    if (kept != nullptr) {
        show(kept->depth, kept->color, kept->stamp);
    } else if (direction == KeyAction::stepForward) {
        stepToNextFrame();
    }
}

// The file's next frame, shown and kept; a step that got none is dropped.
void ViewingSession::stepToNextFrame()
{
    auto frame = feed_.read(stepWaitMs, FrameFeed::Needs::newDepth);
    if (!frame) {
        return;
    }
    show(*frame);
    history_.add(shownFrame_.depth, shownFrame_.color, shownFrame_.stamp);
}

void ViewingSession::saveCloud()
{
    if (!shown_) {
        return;
    }
    const std::string file = freshName(folder_, timestampedFileName("cloud-", true, ".ply")).string();
    std::vector<std::string> comments =
        cloudComments(facts(), settings_, shownFrame_.stamp.timestamp, shownFrame_.stamp.index);
    const std::vector<std::string> measured = measurementLines();
    comments.insert(comments.end(), measured.begin(), measured.end());
    const CloudWrite written = writeCloudPly(file, shown_->cloud, shown_->color, comments);
    if (written.error.empty()) {
        printLine(console_, message::saved(written.points, file));
    } else {
        printError(console_, message::cannotSave(file, written.error));
    }
}

void ViewingSession::announce(const std::string& text, bool failed)
{
    if (failed) {
        printError(console_, text);
    } else {
        printLine(console_, text);
    }
    view_.showNotice(text);
}

void ViewingSession::finishRecordingForChange()
{
    if (source_.recording()) {
        printLine(console_, message::recordingEndsForChange());
        stopRecording();
    }
}

void ViewingSession::toggleMirroring()
{
    feed_.stop();
    const bool on = !source_.mirroring();
    const SettingChange change = source_.setMirroring(on);
    announce(change == SettingChange::done ? message::mirroringNow(on) : message::cannotChange("mirroring", change),
             change == SettingChange::failed);
}

void ViewingSession::toggleRegistration()
{
    if (!source_.offersRegistrationChange()) {
        announce(message::cannotChange("registration", SettingChange::unsupported), false);
        return;
    }
    // A new colour frame is waited for; without colour none is used.
    feed_.forget();
    finishRecordingForChange();
    const bool on = !source_.colorEnabled();
    const SettingChange change = source_.setRegistration(on);
    announce(change == SettingChange::done ? message::registrationNow(on)
                                           : message::cannotChange("registration", change),
             change == SettingChange::failed);
}

void ViewingSession::nextDepthMode()
{
    if (!source_.offersOtherDepthModes()) {
        announce(message::cannotChange("the depth mode", SettingChange::unsupported), false);
        return;
    }
    // The frames of the former mode are not shown with those of the new one.
    feed_.forget();
    finishRecordingForChange();
    const SettingChange change = source_.nextDepthMode();
    if (change != SettingChange::done) {
        announce(message::cannotChange("the depth mode", change), true);
        return;
    }
    const VideoMode mode = source_.depthMode();
    const FieldOfView fov = source_.depthFieldOfView();
    // What the saved clouds say of the camera.
    facts_.width = mode.width;
    facts_.height = mode.height;
    facts_.fps = mode.fps;
    facts_.hfov = fov.horizontal;
    facts_.vfov = fov.vertical;
    view_.showCameraModel(cv::Vec2d(fov.horizontal, fov.vertical), cv::Size(mode.width, mode.height));
    // The console says it as the start-up did; the window, beside the other settings.
    printLine(console_, message::startNote({StartStep::depthVideoModeRead, {}}, mode, {}));
    view_.showNotice(message::depthModeNow(mode));
}

SourceFacts ViewingSession::facts() const
{
    SourceFacts facts = facts_;
    facts.colorCamera = source_.colorEnabled();
    return facts;
}

cv::Vec3d ViewingSession::inMillimetres(const cv::Vec3f& point) const
{
    return cv::Vec3d(point) * source_.depthMillimetresPerUnit();
}

std::vector<std::string> ViewingSession::measurementLines() const
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < picks_.size(); ++i) {
        lines.push_back(message::pickedPoint(static_cast<int>(i) + 1, inMillimetres(picks_[i].point), picks_[i].pixel));
    }
    if (measuring_ == Measuring::distance) {
        lines.push_back(message::distance(cv::norm(inMillimetres(picks_[0].point) - inMillimetres(picks_[1].point))));
    }
    if (region_) {
        const double scale = source_.depthMillimetresPerUnit();
        RegionFigures figures = *region_;
        figures.centroid *= scale;
        figures.rms *= scale;
        figures.distance *= scale;
        const auto noise = regionNoise_ ? std::optional<double>(*regionNoise_ * scale) : std::nullopt;
        lines.push_back(message::region(figures, noise, regionNoiseFrames_));
    }
    return lines;
}

void ViewingSession::showMeasurements()
{
    MeasurementMarks marks;
    for (const PickedPoint& picked : picks_) {
        marks.points.push_back(picked.point);
    }
    marks.region = region_;
    view_.showMarks(marks);
    std::string text;
    for (const std::string& line : measurementLines()) {
        text += (text.empty() ? "" : "\n") + line;
    }
    view_.showReadout(Readout::measurement, text);
}

// The point is taken from the cloud on screen, so that it is one the camera measured.
void ViewingSession::pick(const LineOfSight& sight)
{
    if (!shown_) {
        return;
    }
    const auto picked = pickPoint(shown_->cloud, sight.ray, sight.toleranceRadians);
    if (!picked) {
        printLine(console_, message::nothingPicked());
        return;
    }
    if (measuring_ == Measuring::distance) {
        picks_.clear();
    }
    picks_.push_back(*picked);
    measuring_ = picks_.size() == 1 ? Measuring::onePoint : Measuring::distance;
    const std::vector<std::string> lines = measurementLines();
    // The new point's line, and with a second point the distance after it.
    const std::size_t newLines = measuring_ == Measuring::distance ? 2 : 1;
    const std::size_t first = picks_.size() - 1;
    for (std::size_t i = first; i < first + newLines; ++i) {
        printLine(console_, lines[i]);
    }
    showMeasurements();
}

void ViewingSession::measureRegion()
{
    if (!shown_) {
        return;
    }
    const auto sight = view_.pointerSight();
    const auto picked = sight ? pickPoint(shown_->cloud, sight->ray, sight->toleranceRadians) : std::nullopt;
    if (!picked) {
        printLine(console_, message::nothingPicked());
        return;
    }
    const cv::Rect region = regionAround(picked->pixel, shown_->cloud.size());
    region_ = ::measureRegion(shown_->cloud, region);
    if (!region_) {
        regionNoise_.reset();
        printLine(console_, message::regionTooSparse(region));
        showMeasurements();
        return;
    }
    regionNoise_ = coloring_ == Coloring::noise ? deviation_.meanDeviation(region) : std::nullopt;
    regionNoiseFrames_ = deviation_.frames();
    printLine(console_, measurementLines().back());
    showMeasurements();
}

void ViewingSession::clearMeasurements()
{
    picks_.clear();
    region_.reset();
    regionNoise_.reset();
    measuring_ = Measuring::nothing;
    view_.showMarks({});
    view_.showReadout(Readout::measurement, "");
    printLine(console_, message::measurementsCleared());
}

void ViewingSession::toggleNoise()
{
    deviation_.clear();
    noiseScaleShown_.clear();
    if (coloring_ == Coloring::camera) {
        coloring_ = Coloring::noise;
        return;
    }
    coloring_ = Coloring::camera;
    view_.showReadout(Readout::noiseScale, "");
}

void ViewingSession::toggleFrameFigures()
{
    if (figures_ == Figures::shown) {
        figures_ = Figures::hidden;
        view_.showReadout(Readout::frameFigures, "");
        return;
    }
    figures_ = Figures::shown;
    const std::string text = message::frameFigures(frameFigures_.figures());
    printLine(console_, text);
    view_.showReadout(Readout::frameFigures, text);
    figuresShownAt_ = FrameFeed::Clock::now();
}

void ViewingSession::noteShown(const ReadyFrame& frame)
{
    // A frame made for new colour alone carries no depth frame's timestamp.
    if (frame.timestamp == 0 && frame.frameIndex < 0) {
        return;
    }
    // Arrival is on the steady clock of the feed, whatever clock the session was given.
    const auto presented = FrameFeed::Clock::now();
    // The device's frame count tells of every depth frame in between, those the library dropped
    // before the feed could read them too; without it, the feed's count of the frames it made and
    // no one took is what is known (which counts frames made for new colour as well).
    const long fedOver = feed_.passedOver();
    long passedOver = fedOver - passedOverSeen_;
    passedOverSeen_ = fedOver;
    if (frame.frameIndex >= 0 && lastShownIndex_ >= 0 && frame.frameIndex > lastShownIndex_) {
        passedOver = frame.frameIndex - lastShownIndex_ - 1;
    }
    lastShownIndex_ = frame.frameIndex;
    frameFigures_.add(frame.timestamp, frame.arrivedAt, presented, passedOver);
    if (figures_ == Figures::shown && presented - figuresShownAt_ >= figuresInterval) {
        figuresShownAt_ = presented;
        view_.showReadout(Readout::frameFigures, message::frameFigures(frameFigures_.figures()));
    }
}

void ViewingSession::loseCamera()
{
    feed_.forget();
    if (source_.recording()) {
        stopRecording();
    }
    source_.releaseDevice();
    link_ = Link::gone;
    quietSecondsShown_ = 0;
    nextReopen_ = now_() + reopenInterval;
    printLine(console_, message::cameraDisconnected());
    view_.showStatus(message::cameraDisconnected());
}

void ViewingSession::tryReopening()
{
    if (!source_.deviceCameBack() && now_() < nextReopen_) {
        return;
    }
    nextReopen_ = now_() + reopenInterval;
    if (source_.reopen()) {
        link_ = Link::sending;
        lastDepthAt_ = now_();
        printLine(console_, message::cameraReconnected());
        view_.clearStatus();
    }
}

void ViewingSession::readLiveFrames()
{
    std::optional<ReadyFrame> frame;
    if (reading_ == Reading::alongside) {
        feed_.start();
        frame = feed_.take(liveWaitMs);
    } else {
        frame = feed_.read(liveWaitMs);
    }
    const long depthFrames = feed_.depthFramesRead();
    noteDepth(depthFrames != depthFramesSeen_);
    depthFramesSeen_ = depthFrames;

    // A paused camera's frames are read and dropped, so that resuming shows the newest.
    if (frame && pace_ == Pace::playing) {
        show(*frame);
        if (source_.isPlayback()) {
            history_.add(shownFrame_.depth, shownFrame_.color, shownFrame_.stamp);
        }
    } else if (shown_) {
        // Quiet or paused: the window still turns and stops.
        view_.handleEvents(1);
    }
}

// The quiet camera's line, once, and its seconds in the window as they pass.
void ViewingSession::noteDepth(bool arrived)
{
    const auto now = now_();
    if (arrived) {
        lastDepthAt_ = now;
        if (link_ == Link::quiet) {
            link_ = Link::sending;
            quietSecondsShown_ = 0;
            printLine(console_, message::framesAgain());
            view_.clearStatus();
        }
        return;
    }
    const auto silent = now - lastDepthAt_;
    if (silent < quietAfter) {
        return;
    }
    if (link_ != Link::quiet) {
        link_ = Link::quiet;
        printLine(console_, message::cameraQuiet(wholeSeconds(quietAfter)));
    }
    if (wholeSeconds(silent) != quietSecondsShown_) {
        quietSecondsShown_ = wholeSeconds(silent);
        view_.showStatus(message::cameraQuiet(quietSecondsShown_));
    }
}

void ViewingSession::show(const cv::Mat& depth, const cv::Mat& color, FrameStamp stamp)
{
    // Kept with pixels of their own, so that a change of settings while paused can show it again.
    if (depth.data != shownFrame_.depth.data) {
        depth.copyTo(shownFrame_.depth);
    }
    if (color.empty()) {
        shownFrame_.color.release();
    } else if (color.data != shownFrame_.color.data) {
        color.copyTo(shownFrame_.color);
    }
    shownFrame_.stamp = stamp;
    shown_ = makeCloudFrame(shownFrame_.depth, shownFrame_.color, source_.depthMillimetresPerUnit(), source_, settings_,
                            temporal_);
    colorByNoise(shownFrame_.depth, false);
    view_.present(shown_->cloud, shown_->color);
}

// In the noise colouring, the shown frame's colours are its pixels' deviations; `fresh`: a frame
// not shown before, which adds to them.
void ViewingSession::colorByNoise(const cv::Mat& depth, bool fresh)
{
    // A decimated cloud has fewer points than the depth frame has pixels: it keeps its colours.
    if (coloring_ == Coloring::noise && depth.size() == shown_->cloud.size()) {
        if (fresh) {
            deviation_.add(depth);
        }
        const cv::Mat deviation = deviation_.deviation();
        const double top = deviationScaleTop(deviation);
        shown_->color = colorFromDeviation(deviation, top);
        const std::string scale = message::noiseScale(top * source_.depthMillimetresPerUnit(), noiseFrames);
        if (scale != noiseScaleShown_) {
            noiseScaleShown_ = scale;
            view_.showReadout(Readout::noiseScale, scale);
        }
    }
}

void ViewingSession::show(ReadyFrame& frame)
{
    shown_ = std::move(frame.cloud);
    shownFrame_ = {frame.depth, frame.color, {frame.timestamp, frame.frameIndex}};
    colorByNoise(frame.depth, true);
    view_.present(shown_->cloud, shown_->color);
    tally_.shown(frame.timestamp, FrameFeed::Clock::now() - frame.arrivedAt);
    noteShown(frame);
}

void ViewingSession::changeSettings(KeyAction action)
{
    ViewSettings changed = settings_;
    bool notice = true;
    switch (action) {
    case KeyAction::nextColorMap:
        changed.colorMap = nextColorMap(changed.colorMap);
        changed.colorSource = ColorSource::depth;
        break;
    case KeyAction::switchColorSource:
        if (source_.colorEnabled()) {
            changed.colorSource = changed.colorSource == ColorSource::camera ? ColorSource::depth : ColorSource::camera;
        }
        break;
    case KeyAction::toggleSmoothing:
        changed.temporal = changed.temporal ? std::nullopt : std::optional<TemporalSmoothing>(TemporalSmoothing{});
        notice = false;
        break;
    case KeyAction::nextDecimation:
        changed.decimation = changed.decimation == 1 ? 2 : changed.decimation == 2 ? 4 : 1;
        notice = false;
        break;
    case KeyAction::toggleHoleFilling:
        changed.holeFillPixels = changed.holeFillPixels > 0 ? 0 : holeFillPixels_;
        notice = false;
        break;
    default:
        changed.range = movedRange(changed.range, action);
        break;
    }
    if (notice) {
        noticeUntil_ = now_() + noticeFor;
    }
    if (changed == settings_) {
        return;
    }
    settings_ = changed;
    feed_.setSettings(settings_);
    // A paused or quiet view shows its frame as the new settings have it.
    if (shown_ && (pace_ != Pace::playing || link_ != Link::sending)) {
        show(shownFrame_.depth, shownFrame_.color, shownFrame_.stamp);
    }
}

// The line and the colour bar, sent to the window only when they change. The defaults show neither.
void ViewingSession::showOverlay()
{
    ViewOverlay overlay;
    const bool byDepth = !source_.colorEnabled() || settings_.colorSource == ColorSource::depth;
    if (shown_ && settings_ != ViewSettings{}) {
        overlay.line = message::viewSettings(settings_, byDepth, now_() < noticeUntil_);
        if (byDepth) {
            overlay.bar = ColorBarShown{settings_.colorMap, colorSpanOf(settings_.range)};
        }
    }
    if (!(overlay == overlayShown_)) {
        view_.showOverlay(overlay);
        overlayShown_ = overlay;
    }
}
