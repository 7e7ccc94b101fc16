/*
 * Shows the point cloud, its camera markers and the texts around it in one viz window, and passes
 * key presses on to a handler. Widgets go by fixed ids, so showing one again replaces it, while
 * flags and id lists remember what is on show and may be removed. present() records the frame size
 * from which the texts are laid out. Rendering and events go through spin(), which does nothing
 * more once the window was stopped.
 */
#include "SceneView.h"

#include <algorithm>

namespace {

const char* const cloudId = "Point Cloud";
const char* const watermarkId = "Watermark";
const char* const statusId = "Status";
const char* const noticeId = "Notice";
const double markerScale = 200.0;
const char* const settingsId = "Settings";
const char* const colorBarId = "ColorBar";
// The colour bar's labels, evenly from its low end to its high end.
constexpr int colorBarLabelCount = 5;

}  // namespace

// Scales the text with the frame: 640x480 gives position (20, 20) and font size 15, and 320x240
// gives (10, 10) and 7, as fractions are cut off.
OverlayGeometry overlayGeometry(int frameWidth, int frameHeight)
{
    const double width = frameWidth;
    const double height = frameHeight;
    OverlayGeometry geometry;
    geometry.position = cv::Point(static_cast<int>(width * 0.03125), static_cast<int>(height / 24.0));
    geometry.fontSize = static_cast<int>(width * 15.0 / 640.0);
    return geometry;
}

cv::viz::Camera makeCameraModel(cv::Vec2d depthFov, int width, int height)
{
    return cv::viz::Camera(depthFov, cv::Size(width, height));
}

SceneView::SceneView(const std::string& windowName) : window_(windowName) {}

void SceneView::setKeyHandler(KeyHandler handler)
{
    keyHandler_ = std::move(handler);
    // The window gets a plain pointer to this object, so the view must stay at its address for as
    // long as the window can report keys.
    window_.registerKeyboardCallback(&SceneView::onKeyboard, this);
}

void SceneView::onKeyboard(const cv::viz::KeyboardEvent& event, void* cookie)
{
    auto* view = static_cast<SceneView*>(cookie);
    // The viewer reports releases too; a key acts once, when pressed.
    if (event.action == cv::viz::KeyboardEvent::KEY_DOWN && view->keyHandler_ && event.code != 0) {
        view->keyHandler_(static_cast<char>(event.code));
    }
}

// Sets the pose at which present() places the cloud, so it belongs before the first frame. Called
// again for another depth mode, it replaces both markers under their ids.
void SceneView::layoutScene(const cv::viz::Camera& cameraModel)
{
    cameraPose_ = cv::viz::makeCameraPose(cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, -1), cv::Vec3d(0, -1, 0)).cast<float>();
    // Mirrors the z axis: a cloud point (x, y, 1000) lands at (x, y, -1000), on the side the
    // camera pose above looks towards.
    const cv::Affine3d transform =
        cv::viz::makeTransformToGlobal(cv::Vec3d(1, 0, 0), cv::Vec3d(0, 1, 0), cv::Vec3d(0, 0, -1), cv::Vec3d(0, 0, 0));
    const cv::Affine3d localCloudPose = cv::Affine3d::Identity().translate(cv::Vec3d(0, 0, 0));
    cloudPose_ = (transform * localCloudPose).cast<float>();

    axesMarker_.emplace(markerScale);
    frustumMarker_.emplace(cameraModel.getFov(), markerScale, cv::viz::Color::white());
    window_.showWidget("CPW", *axesMarker_, cameraPose_.cast<double>());
    window_.showWidget("CPW_FRUSTUM", *frustumMarker_, cameraPose_.cast<double>());
}

void SceneView::present(const cv::Mat& cloudImage, const cv::Mat& colorImage)
{
    const cv::viz::WCloud cloud(cloudImage, colorImage);
    window_.showWidget(cloudId, cloud, cloudPose_.cast<double>());

    const bool resized = frameSize_ != cloudImage.size();
    frameSize_ = cloudImage.size();
    // The notice was laid out for the old frame size. frameSize_ is updated first because
    // showNotice() places the text by it.
    if (resized && !notice_.empty()) {
        showNotice(notice_);
    }
    const OverlayGeometry overlay = overlayGeometry(frameSize_.width, frameSize_.height);
    const cv::viz::WText text(watermarkText, overlay.position, overlay.fontSize, cv::viz::Color::black());
    window_.showWidget(watermarkId, text);
    frameWidgetsShown_ = true;

    spin(1);
}

void SceneView::handleEvents(int waitMs)
{
    spin(waitMs);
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
    // The forced redraw brings up the widgets changed since the last spin, including those of
    // methods that do not spin themselves.
    window_.spinOnce(waitMs, true);
    stopped_ = window_.wasStopped();
}

void SceneView::showStatus(const std::string& text)
{
    const OverlayGeometry overlay = overlayGeometry(frameSize_.width, frameSize_.height);
    // The texts stack upwards in steps of two font sizes: in a 640x480 frame the watermark sits at
    // y 20, the status at 50, the notice at 80 and the settings line at 110.
    const cv::Point position(overlay.position.x, overlay.position.y + 2 * overlay.fontSize);
    window_.showWidget(statusId, cv::viz::WText(text, position, overlay.fontSize, cv::viz::Color::magenta()));
    statusShown_ = true;
    spin(1);
}

void SceneView::clearStatus()
{
    if (statusShown_) {
        window_.removeWidget(statusId);
        statusShown_ = false;
        spin(1);
    }
}

// Does not spin, so the text appears with the next spin; present() calls this just before its own.
void SceneView::showNotice(const std::string& text)
{
    const OverlayGeometry overlay = overlayGeometry(frameSize_.width, frameSize_.height);
    const cv::Point position(overlay.position.x, overlay.position.y + 4 * overlay.fontSize);
    window_.showWidget(noticeId, cv::viz::WText(text, position, overlay.fontSize, cv::viz::Color::black()));
    notice_ = text;
}

void SceneView::showCameraModel(cv::Vec2d depthFov, cv::Size depthSize)
{
    layoutScene(makeCameraModel(depthFov, depthSize.width, depthSize.height));
}

void SceneView::showOverlay(const ViewOverlay& overlay)
{
    // The old overlay goes first, since the new one may lack the line or the bar. overlayIds_
    // holds just the ids shown, so nothing absent is removed.
    for (const std::string& id : overlayIds_) {
        window_.removeWidget(id);
    }
    overlayIds_.clear();
    const OverlayGeometry geometry = overlayGeometry(frameSize_.width, frameSize_.height);
    if (!overlay.line.empty()) {
        // Above the camera settings' notice.
        const cv::Point position(geometry.position.x, geometry.position.y + 6 * geometry.fontSize);
        window_.showWidget(settingsId,
                           cv::viz::WText(overlay.line, position, geometry.fontSize, cv::viz::Color::white()));
        overlayIds_.emplace_back(settingsId);
    }
    if (overlay.bar) {
        // Window pixels from the lower-left corner, as for the text.
        const cv::Size window = window_.getWindowSize();
        // The bar follows the window's size, the text the frame's. With both at 640x480 the bar is
        // 16 by 288 at (609, 96), one font size from the right edge. The minimums keep it from
        // vanishing in a tiny window.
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
            // Lowered by half a font size to centre the text on its value: in that example a label
            // at fromBottom 0.5 gets y = 96 + 144 - 7 = 233.
            const int y = bottom + static_cast<int>(labels[i].fromBottom * barHeight) - geometry.fontSize / 2;
            const cv::Point position(left - 5 * geometry.fontSize, y);
            window_.showWidget(id,
                               cv::viz::WText(labels[i].text, position, geometry.fontSize, cv::viz::Color::white()));
            overlayIds_.push_back(id);
        }
    }
}

// Leaves the axes and the frustum standing. The next present() brings back the cloud and the
// watermark, but the notice, status and overlay must be shown anew. It does not spin.
void SceneView::removeFrameWidgets()
{
    if (!notice_.empty()) {
        window_.removeWidget(noticeId);
        // Emptied so that a later present() with another frame size does not bring the old notice
        // back.
        notice_.clear();
    }
    for (const std::string& id : overlayIds_) {
        window_.removeWidget(id);
    }
    overlayIds_.clear();
    if (statusShown_) {
        window_.removeWidget(statusId);
        statusShown_ = false;
    }
    // The viewer throws when asked to remove what it does not show.
    if (frameWidgetsShown_) {
        window_.removeWidget(cloudId);
        window_.removeWidget(watermarkId);
        frameWidgetsShown_ = false;
    }
}
