#pragma once

#include "InfraredImage.h"
#include "KeyTable.h"
#include "SessionClock.h"
#include "SessionView.h"
#include "ViewSettings.h"

#include <optional>

// The keys of the view settings (depth range, colour map and source, the filters) and the
// overlay that says them: a line and, while the points are coloured by depth, a colour bar.
class ViewSettingKeys {
public:
    ViewSettingKeys(SessionView& view, ViewSettings settings, Now now);

    const ViewSettings& settings() const { return settings_; }
    // True when the key changed the settings. `colorCamera`: there is one to colour by.
    bool press(KeyAction action, bool colorCamera);
    // The depth range the panel's slider set; true when it changed (a range whose near limit is
    // not below its far one changes nothing).
    bool setRange(DepthRange range);
    // What the camera colours by and whether its projector is dark, for the overlay's line.
    struct CameraState {
        bool colorCamera = false;
        std::optional<InfraredSpan> infrared;  // the colours are the infrared's grey, over this
        bool emitterOff = false;
    };
    // Sent to the window only when it changes; the defaults show neither line nor bar. Points
    // coloured by infrared always say what its grey stretches over, and a dark projector is said.
    void showOverlay(bool frameShown, const CameraState& camera);

private:
    SessionView& view_;
    ViewSettings settings_;
    Now now_;
    int holeFillPixels_;                    // what hole filling fills when turned on
    SessionClock::time_point noticeUntil_;  // the range and colour stay in the overlay until then
    ViewOverlay overlayShown_;
};

// The depth range as a range key moves it.
DepthRange movedRange(DepthRange range, KeyAction action);
