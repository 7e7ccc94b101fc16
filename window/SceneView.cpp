/*
 * Draws a depth camera's cloud in a viz window with its markers, other clouds, a scan, image panes
 * and text, and passes the user's input back to the caller. layoutScene sets the poses and field
 * of view that the drawing calls use, so it comes before the first frame; present then shows a
 * frame and records its size, by which the text is scaled. Rendering and event handling go through
 * spin, which does nothing once the window was stopped. Mouse events are offered to the panel,
 * then the timeline; clicks and picks wait in pointer_ until taken, while keys go to one handler.
 */
#include "SceneView.h"

#include "Intrinsics.h"
#include "KeyTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// viz knows a widget by its name: showing another under the same name replaces the first.
const char* const positionId = "Position";
// One length for the axes, the frustum and the other cameras' markers, so that they are drawn to
// the same scale.
const double markerScale = 200.0;
const char* const colorBarId = "ColorBar";
// The colour bar's labels, evenly from its low end to its high end.
constexpr int colorBarLabelCount = 5;

// The keys without a character, by the X key names that VTK passes on.
std::optional<char> specialKeyNamed(const cv::String& symbol)
{
    // The KP_ names are the number pad's keys when Num Lock is off; they act as the keys of the
    // main block.
    if (symbol == "Home" || symbol == "KP_Home") {
        return specialKey::home;
    }
    if (symbol == "End" || symbol == "KP_End") {
        return specialKey::end;
    }
    if (symbol == "Prior" || symbol == "Page_Up" || symbol == "KP_Prior") {
        return specialKey::pageUp;
    }
    if (symbol == "Next" || symbol == "Page_Down" || symbol == "KP_Next") {
        return specialKey::pageDown;
    }
    return std::nullopt;
}

}  // namespace

cv::viz::Camera makeCameraModel(cv::Vec2d depthFov, int width, int height)
{
    // A field of view that is no angle of a camera is drawn flat.
    const bool usable = isFieldOfViewAngle(depthFov[0]) && isFieldOfViewAngle(depthFov[1]);
    // One unusable angle drops both, since a frustum needs the pair.
    return cv::viz::Camera(usable ? depthFov : cv::Vec2d(0.0, 0.0), cv::Size(width, height));
}

// The order in the filter matters: an event the panel takes never reaches pointer_, so a press on
// a control cannot also start a drag on a timeline beneath it. pointer_ keeps references to
// timeline_, panes_ and cloudPose_, and so sees the pose that layoutScene sets later.
SceneView::SceneView(const std::string& windowName, CloudRenderer renderer)
    : window_(windowName),
      rows_(window_),
      cloud_(window_, renderer),
      scan_(window_, renderer),
      others_(window_, renderer, markerScale),
      timeline_(window_),
      panes_(window_),
      pointer_(window_, timeline_, panes_, cloudPose_),
      panel_(window_, false),
      filter_(window_,
              [this](const cv::viz::MouseEvent& event) { return panel_.filter(event) || pointer_.filter(event); }),
      eye_(window_),
      measured_(window_)
{
    // viz keeps the bare address of this view as the cookie, as the filter's lambda does, so the
    // view must stay where it was built for as long as events can come.
    window_.registerMouseCallback(&SceneView::onMouse, this);
}

void SceneView::onMouse(const cv::viz::MouseEvent& event, void* cookie)
{
    static_cast<SceneView*>(cookie)->pointer_.handle(event);
}

std::optional<LineOfSight> SceneView::takeClick()
{
    return pointer_.takeClick();
}

std::optional<LineOfSight> SceneView::pointerSight() const
{
    // The panel hides what is beneath it.
    if (panel_.underPointer()) {
        return std::nullopt;
    }
    return pointer_.pointerSight();
}

void SceneView::showMarks(const MeasurementMarks& marks)
{
    measured_.showMarks(marks, cloudPose_.cast<double>(), depthFov_, frameSize_);
}

// The panel gets each readout's text, whichever it is. Three readouts also have a row of their own
// in the window and return from the switch; the other four leave it and go to measured_. The
// switch names them instead of using a default, so that a compiler can warn when a new readout is
// not placed.
void SceneView::showReadout(Readout readout, const std::string& text)
{
    panel_.showReadout(readout, text);
    const OverlayGeometry overlay = overlayGeometry(frameSize_.width, frameSize_.height);
    switch (readout) {
    case Readout::frameFigures:
        rows_.show(OverlayRow::frameFigures, text, cv::viz::Color::black(), overlay);
        return;
    case Readout::noiseScale:
        rows_.show(OverlayRow::noiseScale, text, cv::viz::Color::black(), overlay);
        return;
    case Readout::pointerValue:
        rows_.show(OverlayRow::pointerValue, text, cv::viz::Color::white(), overlay);
        return;
    case Readout::measurement:
    case Readout::box:
    case Readout::scan:
    case Readout::sinks:
        break;
    }
    measured_.showReadout(readout, text, overlay);
}

void SceneView::showScanModel(const std::shared_ptr<const ScanMesh>& mesh, const cv::Matx44d& toScene)
{
    scan_.showModel(mesh, toScene, cloudPose_.cast<double>());
}

void SceneView::showScanPath(const std::vector<cv::Vec3d>& path)
{
    scan_.showPath(path, cloudPose_.cast<double>());
}

void SceneView::toggleLegend(const std::string& text)
{
    if (legend_.shown()) {
        legend_.hide(window_);
    } else {
        legend_.show(window_, text, overlayGeometry(frameSize_.width, frameSize_.height).fontSize);
    }
}

void SceneView::showBox(const std::optional<BoxMarks>& box)
{
    measured_.showBox(box, cloudPose_.cast<double>());
}

void SceneView::setKeyHandler(KeyHandler handler)
{
    keyHandler_ = std::move(handler);
    window_.registerKeyboardCallback(&SceneView::onKeyboard, this);
}

void SceneView::onKeyboard(const cv::viz::KeyboardEvent& event, void* cookie)
{
    auto* view = static_cast<SceneView*>(cookie);
    // The viewer reports releases too; a key acts once, when pressed.
    if (event.action != cv::viz::KeyboardEvent::KEY_DOWN || !view->keyHandler_) {
        return;
    }
    // A code of 0 means that the key has no character, and only then is its name looked up; names
    // that specialKeyNamed does not know are dropped.
    if (event.code != 0) {
        view->keyHandler_(static_cast<char>(event.code));
    } else if (const auto key = specialKeyNamed(event.symbol)) {
        view->keyHandler_(*key);
    }
}

void SceneView::layoutScene(const cv::viz::Camera& cameraModel)
{
    // The camera stands at the origin and looks along negative z, while the cloud's depths grow
    // along positive z. cloudPose_ therefore flips z alone: the cloud's point (1, 2, 3) is drawn
    // at (1, 2, -3), in front of the camera. This is a mirroring and not a rotation, so code that
    // takes window coordinates back to the cloud has to invert the whole pose.
    cameraPose_ = cv::viz::makeCameraPose(cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, -1), cv::Vec3d(0, -1, 0)).cast<float>();
    cloudPose_ =
        cv::viz::makeTransformToGlobal(cv::Vec3d(1, 0, 0), cv::Vec3d(0, 1, 0), cv::Vec3d(0, 0, -1), cv::Vec3d(0, 0, 0))
            .cast<float>();

    depthFov_ = cameraModel.getFov();
    axesMarker_.emplace(markerScale);
    // Before any camera was selected the comparison is false, so the frustum gets the colour of an
    // unselected one.
    frustumMarker_.emplace(cameraModel.getFov(), markerScale, frustumColor(selectedCamera_ == 0u));
    showMarkers(!eye_.atCamera() && panes_.layout() != PaneLayout::imagesOnly);
    if (eye_.atCamera()) {
        putEyeAtCamera();  // the new mode's field of view
    }
}

// Asking for the markers before layoutScene has made them does nothing; layoutScene calls this
// again once they exist. Showing them when they are already shown puts the current widgets in
// place of the old, which layoutScene relies on after a change of mode.
void SceneView::showMarkers(bool shown)
{
    if (shown && axesMarker_ && frustumMarker_) {
        window_.showWidget("CPW", *axesMarker_, cameraPose_.cast<double>());
        window_.showWidget("CPW_FRUSTUM", *frustumMarker_, cameraPose_.cast<double>());
        markersShown_ = true;
    } else if (!shown && markersShown_) {
        // The viewer throws when asked to remove what it does not show.
        window_.removeWidget("CPW");
        window_.removeWidget("CPW_FRUSTUM");
        markersShown_ = false;
    }
}

void SceneView::showPanes(PaneLayout layout, const std::vector<PaneImages>& rows)
{
    const bool imagesOnly = layout == PaneLayout::imagesOnly;
    // Read before panes_.show, which changes the layout; afterwards the two could not be compared.
    const bool wasImagesOnly = panes_.layout() == PaneLayout::imagesOnly;
    panes_.show(layout, rows);
    if (imagesOnly != wasImagesOnly) {
        showMarkers(!imagesOnly && !eye_.atCamera());
        if (imagesOnly) {
            // Nothing here draws the cloud again when the layout changes back: the next present
            // does.
            cloud_.remove();
        }
    }
}

std::optional<PanePixel> SceneView::pointerPane() const
{
    if (panel_.underPointer()) {
        return std::nullopt;
    }
    return pointer_.pointerPane();
}

std::optional<PanePixel> SceneView::takePaneClick()
{
    return pointer_.takePaneClick();
}

void SceneView::showSelectedCamera(std::size_t camera)
{
    selectedCamera_ = camera;
    if (frustumMarker_) {
        // The colour is set even while the markers are hidden, so that showMarkers later brings
        // them back in the right one.
        frustumMarker_->setColor(frustumColor(camera == 0));
        if (markersShown_) {
            window_.showWidget("CPW_FRUSTUM", *frustumMarker_, cameraPose_.cast<double>());
        }
    }
}

void SceneView::showOtherClouds(const std::vector<PlacedCloud>& clouds)
{
    // Camera 0 is this view's own, so the others count from 1 and their clouds from 0: camera 3 is
    // clouds[2]. With camera 0 or none selected there is no index; subtracting 1 from 0 would wrap
    // round to a huge one.
    const auto selected =
        selectedCamera_.value_or(0) > 0 ? std::optional<std::size_t>(*selectedCamera_ - 1) : std::nullopt;
    others_.show(clouds, cloudPose_.cast<double>(), cameraPose_.cast<double>(), markersShown_, selected);
}

void SceneView::showFromCamera(bool on)
{
    // The wish is kept apart from the eye's actual state: where the eye cannot be put at the
    // camera yet, present sees the difference after its spin and tries again.
    fromCameraAsked_ = on;
    if (on == eye_.atCamera()) {
        return;
    }
    if (!on) {
        eye_.putBack();
        showMarkers(panes_.layout() != PaneLayout::imagesOnly);
        spin(1);
        return;
    }
    // viz lays out its first view from the first render: until then, the eye waits.
    if (putEyeAtCamera()) {
        // Seen from where they stand, the camera's markers would cover the window.
        showMarkers(false);
        spin(1);
    }
}

void SceneView::placeEye(const cv::Affine3d& camera, cv::Vec2d fov)
{
    // Kept even while the eye is elsewhere, so that a later showFromCamera starts from this
    // camera.
    eyeCamera_ = std::make_pair(camera, fov);
    if (eye_.atCamera()) {
        putEyeAtCamera();
        spin(1);
    }
}

bool SceneView::putEyeAtCamera()
{
    // The cloud's coordinates are drawn mirrored in depth (cloudPose_).
    if (eyeCamera_) {
        // The product applies the camera's pose first and the mirroring second: a camera at (0, 0,
        // 2) in the cloud's coordinates stands at (0, 0, -2) in the window. Without a placed
        // camera the eye goes to the cloud's origin, with the depth camera's own field of view.
        return eye_.putAtCamera(eyeCamera_->second, cloudPose_.cast<double>() * eyeCamera_->first);
    }
    return eye_.putAtCamera(depthFov_, cloudPose_.cast<double>());
}

void SceneView::present(const cv::Mat& cloudImage, const cv::Mat& colorImage)
{
    if (panes_.layout() != PaneLayout::imagesOnly) {
        cloud_.show(cloudImage, colorImage, cloudPose_.cast<double>(), depthFov_);
    }

    // Taken even when the images are shown alone, since the text is scaled by it in that layout
    // too.
    frameSize_ = cloudImage.size();
    const OverlayGeometry overlay = overlayGeometry(frameSize_.width, frameSize_.height);
    rows_.fit(overlay);
    if (!frameWidgetsShown_) {
        // Needed only for the first frame and after removeFrameWidgets, which takes away all rows
        // and clears the flag.
        rows_.show(OverlayRow::bottom, watermarkText, cv::viz::Color::black(), overlay);
    }
    frameWidgetsShown_ = true;
    legend_.follow(window_);

    spin(1);
    // Tried after the spin, because the eye can be placed only once viz has rendered.
    // showFromCamera spins but does not call present, so this cannot recurse.
    if (fromCameraAsked_ && !eye_.atCamera()) {
        showFromCamera(true);
    }
}

void SceneView::handleEvents(int waitMs)
{
    spin(waitMs);
}

std::string SceneView::rendererName() const
{
    return cloud_.name();
}

bool SceneView::wasStopped() const
{
    return stopped_;
}

// The viewer module tells of a stop once only, and a spin after it opens the window anew, so
// the stop is kept here and ends the spinning.
void SceneView::spin(int waitMs)
{
    if (stopped_) {
        return;
    }
    panes_.follow();
    filter_.follow();
    // Not forced: viz's interactor style renders on the spin's own timer, and a forced render
    // before it draws the same picture a second time.
    window_.spinOnce(waitMs, false);
    stopped_ = window_.wasStopped();
    // The panel's controls are built while the window renders: they act after it.
    if (const auto size = panel_.takePointSizeChange()) {
        // Both get the same size, so that clouds of several cameras look alike; the scan's
        // vertices keep the size set in ScanDrawing.
        cloud_.setPointSize(*size);
        others_.setPointSize(*size);
    }
    panel_.showRenderer(cloud_.name());
    // A clicked control arrives as a key and goes through the keyboard's handler, so the two
    // cannot come to act differently.
    for (const char key : panel_.takeClickedKeys()) {
        if (keyHandler_) {
            keyHandler_(key);
        }
    }
    timeline_.fitWindow();
}

void SceneView::showStatus(const std::string& text)
{
    rows_.show(OverlayRow::status, text, cv::viz::Color::magenta(),
               overlayGeometry(frameSize_.width, frameSize_.height));
    statusShown_ = true;
    // Draws the text at once, for a caller about to do something long without handling events.
    spin(1);
}

void SceneView::clearStatus()
{
    // Without a status shown, a call costs neither a text change nor a spin.
    if (statusShown_) {
        rows_.show(OverlayRow::status, "", cv::viz::Color::magenta(),
                   overlayGeometry(frameSize_.width, frameSize_.height));
        statusShown_ = false;
        spin(1);
    }
}

void SceneView::showNotice(const std::string& text)
{
    rows_.show(OverlayRow::notice, text, cv::viz::Color::black(), overlayGeometry(frameSize_.width, frameSize_.height));
}

void SceneView::showPosition(const std::string& text)
{
    panel_.showPosition(text);
    // At the right end of the bottom line; a line up where the watermark leaves no room for it.
    const OverlayGeometry overlay = overlayGeometry(frameSize_.width, frameSize_.height);
    // The margin on the right equals the one on the left: in a window 640 wide, a text 200 wide
    // with a margin of 10 starts at 640 - 200 - 10 = 430.
    cv::Point position(window_.getWindowSize().width - textWidth(text.size(), overlay.fontSize) - overlay.position.x,
                       overlay.position.y);
    // The two extra characters keep a gap after the watermark. If it and the gap are 450 wide and
    // the margin is 10, a start at 430 lies before 460, and the text moves up to the status row's
    // height.
    if (position.x < overlay.position.x + textWidth(std::strlen(watermarkText) + 2, overlay.fontSize)) {
        position.y = overlayRowPosition(OverlayRow::status, overlay).y;
    }
    window_.showWidget(positionId, cv::viz::WText(text, position, overlay.fontSize, cv::viz::Color::black()));
}

void SceneView::showTimeline(double played)
{
    timeline_.show(played);
}

std::optional<double> SceneView::takeTimelinePick()
{
    return pointer_.takeTimelinePick();
}

void SceneView::showCameraModel(cv::Vec2d depthFov, cv::Size depthSize)
{
    layoutScene(makeCameraModel(depthFov, depthSize.width, depthSize.height));
}

void SceneView::togglePanel()
{
    panel_.toggle();
}

void SceneView::showPanelFacts(const PanelFacts& facts)
{
    panel_.showFacts(facts);
}

std::optional<DepthRange> SceneView::takeRangeChange()
{
    return panel_.takeRangeChange();
}

void SceneView::showOverlay(const ViewOverlay& overlay)
{
    panel_.showRange(overlay.range);
    // overlayIds_ names exactly the widgets shown here before, so none is removed that the viewer
    // does not have. An overlay without a bar thus leaves neither the old bar nor its labels
    // behind.
    for (const std::string& id : overlayIds_) {
        window_.removeWidget(id);
    }
    overlayIds_.clear();
    const OverlayGeometry geometry = overlayGeometry(frameSize_.width, frameSize_.height);
    rows_.show(OverlayRow::settings, overlay.line, cv::viz::Color::white(), geometry);
    if (overlay.bar) {
        // Window pixels from the lower-left corner, as for the text.
        const cv::Size window = window_.getWindowSize();
        // In a window of 1280 × 720 with a font size of 16, the bar is 32 wide and 432 high, with
        // its left edge at 1280 - 32 - 16 = 1232 and its bottom at (720 - 432) / 2 = 144. The
        // least sizes keep it from vanishing in a tiny window.
        const int barWidth = std::max(8, window.width / 40);
        const int barHeight = std::max(16, window.height * 3 / 5);
        const int left = window.width - barWidth - geometry.fontSize;
        const int bottom = (window.height - barHeight) / 2;
        const cv::Mat bar = colorBarImage(overlay.bar->map, barWidth, barHeight);
        window_.showWidget(colorBarId, cv::viz::WImageOverlay(bar, cv::Rect(left, bottom, barWidth, barHeight)));
        overlayIds_.emplace_back(colorBarId);
        const std::vector<ColorBarLabel> labels = colorBarLabels(overlay.bar->span, colorBarLabelCount);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const std::string id = colorBarId + std::to_string(i);
            // Half the font size is taken off to centre the text on its value: halfway up a bar
            // 432 high that starts at 144, a font of 16 gives 144 + 216 - 8 = 352.
            const int y = bottom + static_cast<int>(labels[i].fromBottom * barHeight) - geometry.fontSize / 2;
            const cv::Point position(left - 5 * geometry.fontSize, y);
            window_.showWidget(id,
                               cv::viz::WText(labels[i].text, position, geometry.fontSize, cv::viz::Color::white()));
            overlayIds_.push_back(id);
        }
    }
}

// Clears what belongs to the frames; the camera's markers, the scan, the timeline and the panel
// are left as they are.
void SceneView::removeFrameWidgets()
{
    others_.remove();
    rows_.removeAll();
    for (const std::string& id : overlayIds_) {
        window_.removeWidget(id);
    }
    overlayIds_.clear();
    measured_.removeAll();
    legend_.hide(window_);
    // The status row went with the others, so clearStatus has nothing left to clear.
    statusShown_ = false;
    panes_.remove();
    // The viewer throws when asked to remove what it does not show.
    if (frameWidgetsShown_) {
        cloud_.remove();
        frameWidgetsShown_ = false;
    }
}
