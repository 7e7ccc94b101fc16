#pragma once

#include "KeyTable.h"
#include "SessionClock.h"
#include "SessionView.h"
#include "ViewSettings.h"

// The keys of the view settings (depth range, colour map and source, the filters) and the
// overlay that says them: a line and, while the points are coloured by depth, a colour bar.
class ViewSettingKeys {
public:
    ViewSettingKeys(SessionView& view, ViewSettings settings, Now now);

    const ViewSettings& settings() const { return settings_; }
    // True when the key changed the settings. `colorCamera`: there is one to colour by.
    bool press(KeyAction action, bool colorCamera);
    // Sent to the window only when it changes; the defaults show neither line nor bar.
    void showOverlay(bool frameShown, bool colorCamera);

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
