#pragma once

#include "ArrivalPairing.h"
#include "JointRecording.h"
#include "KeyTable.h"
#include "RigAlignment.h"
#include "RigFigures.h"
#include "RigMember.h"
#include "RigRecording.h"
#include "SessionView.h"
#include "ViewSettingKeys.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

// How a scene of several cameras runs, beyond its cameras and its view.
struct RigOptions {
    std::filesystem::path folder;          // of the files it saves; empty: the working directory
    std::filesystem::path extrinsicsFile;  // where the key writes the poses; empty: extrinsics.txt in the folder
    Now now = SessionClock::now;
    ViewSettings settings;
    bool fromCamera = false;  // the eye starts where the first camera is
};

// What the window shows of several started cameras, turn by turn: each camera's newest frame,
// paired by their arrival, its cloud where the camera stands in the first camera's coordinates.
class RigSession {
public:
    // `recording`: of every member's camera at once; none: the record key records nothing.
    RigSession(std::vector<std::unique_ptr<RigMember>> members, std::unique_ptr<JointRecording> recording,
               SessionView& view, std::ostream& console, const RigOptions& options = {});
    ~RigSession();

    void press(KeyAction action);
    // One turn of the loop. False once the view was stopped.
    bool turn();
    // A recording is finished and split, and the cameras' workers joined, before their devices close.
    void finish();

    const std::vector<std::unique_ptr<RigMember>>& members() const { return members_; }
    bool aligning() const { return alignment_.running(); }
    long framesShown() const { return figures_.framesShown(); }

private:
    void act(KeyAction action);
    // Follows each camera and takes its new frames; true when the scene is to be shown again.
    bool takeFrames();
    PlacedCloud placedCloudOf(std::size_t camera) const;
    void present();
    void saveClouds(bool oneFile);

    std::vector<std::unique_ptr<RigMember>> members_;
    SessionView& view_;
    std::ostream& console_;
    RigOptions options_;
    ViewSettingKeys viewKeys_;
    RigAlignment alignment_;
    RigRecording recording_;
    std::deque<KeyAction> pressed_;
    ArrivalPairing pairing_;
    RigFigures figures_;
    int turnsWithoutFrame_ = 0;
    bool ownColors_ = false;
    bool fromCamera_ = false;
};
