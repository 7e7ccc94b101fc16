/*
 * Holds the view settings and changes them by key press or by a range from the panel. A true
 * result tells the session to pass the settings on to the feed and, when paused or quiet, to
 * remake the cloud on screen. Both kinds of change can also set a deadline, which the overlay
 * compares with the clock each time the session asks for it, so a notice ends without a timer.
 */
#include "ViewSettingKeys.h"

#include "PointCloud.h"
#include "SessionText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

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
    // Rounding to whole steps keeps repeated additions of 0.1, which binary cannot hold exactly,
    // from drifting.
    return std::round(metres / rangeStepMetres) * rangeStepMetres;
}

}  // namespace

DepthRange movedRange(DepthRange range, KeyAction action)
{
    const double infinity = std::numeric_limits<double>::infinity();
    switch (action) {
    case KeyAction::nearCloser:
        range.nearMetres = std::max(0.0, onStep(range.nearMetres - rangeStepMetres));
        break;
    case KeyAction::nearFarther:
        // The near limit stops one step below a finite far limit: with far at 4.0, a near of 3.9
        // stays at 3.9.
        range.nearMetres = std::min(onStep(range.nearMetres + rangeStepMetres),
                                    std::isfinite(range.farMetres) ? range.farMetres - rangeStepMetres : lastFarMetres);
        break;
    case KeyAction::farCloser:
        // From no far limit, the first press gives 4.0, or a metre past the near limit if that is
        // more: near 3.5 gives 4.5. The next line keeps far at least a step beyond near.
        range.farMetres = std::isfinite(range.farMetres) ? onStep(range.farMetres - rangeStepMetres)
                                                         : std::max(firstFarMetres, onStep(range.nearMetres + 1.0));
        range.farMetres = std::max(range.farMetres, onStep(range.nearMetres + rangeStepMetres));
        break;
    case KeyAction::farFarther:
        if (std::isfinite(range.farMetres)) {
            range.farMetres = onStep(range.farMetres + rangeStepMetres);
            // 9.9 goes to 10.0 and stays finite; the next press makes 10.1 and so no limit. The
            // small margin absorbs rounding error at 10.0.
            range.farMetres = range.farMetres > lastFarMetres + 1e-9 ? infinity : range.farMetres;
        }
        break;
    default:
        break;
    }
    return range;
}

ViewSettingKeys::ViewSettingKeys(SessionView& view, ViewSettings settings, Now now)
    : view_(view),
      settings_(settings),
      now_(std::move(now)),
      holeFillPixels_(settings.holeFillPixels > 0 ? settings.holeFillPixels : keyHoleFillPixels)
{
}

bool ViewSettingKeys::press(KeyAction action, bool colorCamera)
{
    ViewSettings changed = settings_;
    bool notice = true;
    switch (action) {
    case KeyAction::nextColorMap:
        changed.colorMap = nextColorMap(changed.colorMap);
        changed.colorSource = ColorSource::depth;
        break;
    case KeyAction::switchColorSource:
        if (colorCamera) {
            changed.colorSource = changed.colorSource == ColorSource::camera ? ColorSource::depth : ColorSource::camera;
        }
        break;
    case KeyAction::toggleSmoothing:
        changed.temporal = changed.temporal ? std::nullopt : std::optional<TemporalSmoothing>(TemporalSmoothing{});
        notice = false;
        break;
    case KeyAction::nextDecimation:
        // Cycles 1, 2, 4 and back to 1.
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
    // Set before the comparison below, so a range key already at its limit still brings up the
    // range.
    if (notice) {
        noticeUntil_ = now_() + noticeFor;
    }
    if (changed == settings_) {
        return false;
    }
    settings_ = changed;
    return true;
}

bool ViewSettingKeys::setRange(DepthRange range)
{
    // Written as a negation so that a NaN limit is refused too.
    if (range == settings_.range || !(range.nearMetres < range.farMetres)) {
        return false;
    }
    settings_.range = range;
    // Said as a range key says it.
    noticeUntil_ = now_() + noticeFor;
    return true;
}

void ViewSettingKeys::showOverlay(bool frameShown, const CameraState& camera)
{
    ViewOverlay overlay;
    overlay.range = settings_.range;
    // Without a colour camera the points count as coloured by depth, whatever the settings ask
    // for.
    const bool byDepth = !camera.colorCamera || settings_.colorSource == ColorSource::depth;
    const std::optional<InfraredSpan> byInfrared = byDepth ? std::nullopt : camera.infrared;
    // Settings back at their defaults drop the line at once, even while a notice is running,
    // unless infrared or a dark projector needs it.
    if (frameShown && (settings_ != ViewSettings{} || byInfrared || camera.emitterOff)) {
        overlay.line = message::viewSettings(settings_, byDepth, now_() < noticeUntil_, byInfrared);
        if (camera.emitterOff) {
            overlay.line += (overlay.line.empty() ? "" : " | ") + message::emitterOffMark();
        }
        if (byDepth) {
            overlay.bar = ColorBarShown{settings_.colorMap, colorSpanOf(settings_.range)};
        }
    }
    if (!(overlay == overlayShown_)) {
        view_.showOverlay(overlay);
        overlayShown_ = overlay;
    }
}
