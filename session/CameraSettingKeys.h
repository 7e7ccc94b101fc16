#pragma once

#include "FrameFeed.h"
#include "FrameSource.h"
#include "SessionRecording.h"
#include "SessionView.h"
#include "SettingsFile.h"

#include <ostream>
#include <string>

// The source's depth mode, field of view and depth unit into `facts`.
void noteDepthMode(SourceFacts& facts, const FrameSource& source);

// The keys that change a running camera's settings (mirroring, registration, the depth mode,
// infrared and the emitter), and the facts of the camera as they stand, for the files saved of it.
class CameraSettingKeys {
public:
    CameraSettingKeys(FrameSource& source, FrameFeed& feed, SessionRecording& recording, SessionView& view,
                      std::ostream& console, SourceFacts facts);

    void toggleMirroring();
    void toggleRegistration();
    // True when the depth mode changed: its camera's markers are drawn anew.
    bool nextDepthMode();
    void toggleInfrared();
    void toggleEmitter();
    SourceFacts facts() const;
    // As last set or read: the projector is switched off.
    bool emitterOff() const { return emitterOff_; }

private:
    void announce(const std::string& text, bool failed);

    FrameSource& source_;
    FrameFeed& feed_;
    SessionRecording& recording_;
    SessionView& view_;
    std::ostream& console_;
    SourceFacts facts_;
    bool emitterOff_;
};
