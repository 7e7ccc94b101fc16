#pragma once

#include <optional>
#include <string>
#include <vector>

// The viewer's own keys, beside those of the viewer window. The key handler, the help of `h`,
// --help and the documents all come from, or are checked against, this one table.

enum class KeyAction {
    togglePause,
    toggleRecording,
    stepForward,
    stepBack,
    slower,
    faster,
    secondBack,
    secondForward,
    tenthBack,
    tenthForward,
    toFirst,
    toLast,
    saveCloud,
    saveFrame,
    toggleMirroring,
    toggleRegistration,
    nextDepthMode,
    nearCloser,
    nearFarther,
    farCloser,
    farFarther,
    nextColorMap,
    switchColorSource,
    toggleSmoothing,
    nextDecimation,
    toggleHoleFilling,
    measureRegion,
    measureBox,
    clearMeasurements,
    toggleScan,
    saveScan,
    toggleNoise,
    togglePanel,
    toggleFrameFigures,
    toggleCameraView,
    toggleInfrared,
    toggleEmitter,
    nextLayout,
    toggleCameraColors,
    alignCameras,
    writeExtrinsics,
    selectNextCamera,
};

// The part of the session that takes a key's action.
enum class KeyPart {
    playback,      // pause, steps, moves and speed, of every recording together
    recording,     // the record key
    saving,        // the clouds and frames saved
    camera,        // the settings of the selected camera
    viewSettings,  // what every cloud shows: range, colours, filters
    measuring,     // picks and the region
    window,        // the panes, the figures, the eye
    cameras,       // what only a scene of several cameras has
    scanning,      // the scan of the selected camera
};

// Where a key does anything.
enum class KeyScope { any, recording, camera, severalCameras };

// Keys without a character of their own, as the window hands them on: codes no key of X's
// Latin-1 keyboards gives (Ctrl with a letter gives 1 to 26).
namespace specialKey {
constexpr char home = '\x80';
constexpr char end = '\x81';
constexpr char pageUp = '\x82';
constexpr char pageDown = '\x83';
}  // namespace specialKey

struct KeyBinding {
    char key;
    const char* name;   // as the help and the documents write the key
    const char* label;  // of its control on the panel
    KeyAction action;
    KeyPart part;
    KeyScope scope;
    const char* description;
};

const std::vector<KeyBinding>& keyTable();

std::optional<KeyAction> actionForKey(char key);
KeyPart partOf(KeyAction action);

// One line per key: its name, then what it does; for the help of `h` and --help.
std::string keyHelp();
