/*
 * Keeps the viewer's own keys as one constant array and answers what can be asked of it: the
 * action a pressed character stands for, the part of the session that takes an action, and the
 * text of the help. A caller can lead a key press through the first search to a KeyAction and from
 * there through the second to a KeyPart. The searches and the help read the array through
 * keyTable(), so a new row reaches them with no other change here. Row order counts twice: the
 * help prints in that order, and a search stops at its first match.
 */
#include "KeyTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// In the order the help lists them. The window's own keys are taken: viz's 'o' switches the
// projection, so recording is on 'v'.
constexpr KeyBinding bindings[] = {
    {' ', "space", "Pause / resume", KeyAction::togglePause, KeyPart::playback, KeyScope::any, "pause and resume"},
    {'v', "v", "Record", KeyAction::toggleRecording, KeyPart::recording, KeyScope::any,
     "start and stop recording to recording-YYYYMMDD-HHMMSS.oni"},
    {'.', ".", "Step forward", KeyAction::stepForward, KeyPart::playback, KeyScope::recording,
     "on a paused recording: one frame forward"},
    {',', ",", "Step back", KeyAction::stepBack, KeyPart::playback, KeyScope::recording,
     "on a paused recording: one frame back"},
    {'<', "<", "1 s back", KeyAction::secondBack, KeyPart::playback, KeyScope::recording,
     "on a recording: one second back"},
    {'>', ">", "1 s forward", KeyAction::secondForward, KeyPart::playback, KeyScope::recording,
     "on a recording: one second forward"},
    {specialKey::pageUp, "PageUp", "A tenth back", KeyAction::tenthBack, KeyPart::playback, KeyScope::recording,
     "on a recording: a tenth of it back"},
    {specialKey::pageDown, "PageDown", "A tenth forward", KeyAction::tenthForward, KeyPart::playback,
     KeyScope::recording, "on a recording: a tenth of it forward"},
    {specialKey::home, "Home", "To the first frame", KeyAction::toFirst, KeyPart::playback, KeyScope::recording,
     "on a recording: to its first frame"},
    {specialKey::end, "End", "To the last frame", KeyAction::toLast, KeyPart::playback, KeyScope::recording,
     "on a recording: to its last frame"},
    {'(', "(", "Slower", KeyAction::slower, KeyPart::playback, KeyScope::recording,
     "on a recording: slower (a quarter, a half, normal, twice, as fast as it can)"},
    {')', ")", "Faster", KeyAction::faster, KeyPart::playback, KeyScope::recording, "on a recording: faster"},
    {'x', "x", "Save the cloud", KeyAction::saveCloud, KeyPart::saving, KeyScope::any,
     "save the cloud on screen to cloud-YYYYMMDD-HHMMSS-mmm.ply"},
    {'X', "X", "Save the frame", KeyAction::saveFrame, KeyPart::saving, KeyScope::any,
     "save the frame on screen as files named frame-YYYYMMDD-HHMMSS-mmm: its depth PNG (millimetres), "
     "colour JPEG, intrinsics (Open3D's) and PLY"},
    {'y', "y", "Mirror", KeyAction::toggleMirroring, KeyPart::camera, KeyScope::camera,
     "on a camera: mirroring on and off"},
    {'A', "A", "Registration", KeyAction::toggleRegistration, KeyPart::camera, KeyScope::camera,
     "on a camera: registration on and off (colour camera or depth colours)"},
    {'d', "d", "Next depth mode", KeyAction::nextDepthMode, KeyPart::camera, KeyScope::camera,
     "on a camera: the next depth mode (a recording running is finished first)"},
    {'[', "[", "Near closer", KeyAction::nearCloser, KeyPart::viewSettings, KeyScope::any,
     "near limit of the depth range 0.1 m closer"},
    {']', "]", "Near farther", KeyAction::nearFarther, KeyPart::viewSettings, KeyScope::any,
     "near limit of the depth range 0.1 m farther"},
    {'{', "{", "Far closer", KeyAction::farCloser, KeyPart::viewSettings, KeyScope::any,
     "far limit of the depth range 0.1 m closer (from none: 4 m)"},
    {'}', "}", "Far farther", KeyAction::farFarther, KeyPart::viewSettings, KeyScope::any,
     "far limit of the depth range 0.1 m farther (beyond 10 m: none)"},
    {'b', "b", "Next colour map", KeyAction::nextColorMap, KeyPart::viewSettings, KeyScope::any,
     "next colour map of depth: jet, turbo, viridis, gray"},
    {'/', "/", "Colour by camera / depth", KeyAction::switchColorSource, KeyPart::viewSettings, KeyScope::any,
     "colour by the colour camera or by depth"},
    {'1', "1", "Smoothing", KeyAction::toggleSmoothing, KeyPart::viewSettings, KeyScope::any,
     "temporal smoothing on and off"},
    {'2', "2", "Decimation", KeyAction::nextDecimation, KeyPart::viewSettings, KeyScope::any, "decimation: off, 2, 4"},
    {'4', "4", "Hole filling", KeyAction::toggleHoleFilling, KeyPart::viewSettings, KeyScope::any,
     "hole filling on and off"},
    {'g', "g", "Measure the region", KeyAction::measureRegion, KeyPart::measuring, KeyScope::any,
     "measure the region under the pointer: its plane, flatness (RMS) and fill rate"},
    {'B', "B", "Measure a box", KeyAction::measureBox, KeyPart::measuring, KeyScope::any,
     "measure the object under the pointer as a box on the floor it stands on: its sides and volume, "
     "then their spread over the frames after"},
    {'z', "z", "Clear the measurements", KeyAction::clearMeasurements, KeyPart::measuring, KeyScope::any,
     "clear the picked points, the region and the box"},
    {'5', "5", "Scan", KeyAction::toggleScan, KeyPart::scanning, KeyScope::any,
     "start a scan of the selected camera: each frame tracked and fused into a model; again: stop it (the model "
     "stays, to be saved); again: a new scan"},
    {'%', "%", "Save the scan", KeyAction::saveScan, KeyPart::scanning, KeyScope::any,
     "save the scan as scan-YYYYMMDD-HHMMSS.ply (a coloured mesh) and its trajectory beside it"},
    {'n', "n", "Depth noise colours", KeyAction::toggleNoise, KeyPart::camera, KeyScope::any,
     "colour the points by their depth noise over the last 30 frames, and back"},
    {'N', "N", "Controls", KeyAction::togglePanel, KeyPart::window, KeyScope::any,
     "the panel of controls at the window's left edge open and closed (a click on its tab does the same)"},
    {'i', "i", "Frame figures", KeyAction::toggleFrameFigures, KeyPart::window, KeyScope::any,
     "show and hide the frame figures: camera and shown frame rates, frames passed over, age"},
    {'V', "V", "View from the camera", KeyAction::toggleCameraView, KeyPart::window, KeyScope::any,
     "the view from the camera (its place, axis and field of view) and back to the view as turned"},
    {'G', "G", "Next layout", KeyAction::nextLayout, KeyPart::window, KeyScope::any,
     "the images: the cloud alone, the cloud with the depth and colour (or infrared) images at its top, "
     "the images alone"},
    {'I', "I", "Infrared", KeyAction::toggleInfrared, KeyPart::camera, KeyScope::any,
     "infrared on and off: the points coloured by the infrared camera (a device that cannot stream both "
     "stops colour meanwhile)"},
    {'D', "D", "Projector", KeyAction::toggleEmitter, KeyPart::camera, KeyScope::camera,
     "on a camera: the projector (which casts the dots) on and off"},
    {'#', "#", "Own colours", KeyAction::toggleCameraColors, KeyPart::cameras, KeyScope::severalCameras,
     "with several cameras: each cloud in a colour of its own, to judge their overlap, and back"},
    {'a', "a", "Align the cameras", KeyAction::alignCameras, KeyPart::cameras, KeyScope::severalCameras,
     "with several cameras: align the others to the first from what they see now, refined over 5 frames; "
     "again: stop aligning"},
    {'=', "=", "Write the extrinsics", KeyAction::writeExtrinsics, KeyPart::cameras, KeyScope::severalCameras,
     "with several cameras: write where they stand to the --extrinsics file (or extrinsics.txt)"},
    {'\t', "Tab", "Select the next camera", KeyAction::selectNextCamera, KeyPart::cameras, KeyScope::severalCameras,
     "with several cameras: select the next, which the keys of one camera act on"},
};

}  // namespace

// Gives out the rows as a vector, so that code outside can walk them without seeing the array,
// which is local to this source. A row's texts are pointers to string literals, so copying rows
// copies no text.
const std::vector<KeyBinding>& keyTable()
{
    // Built on the first call and kept until the program ends, so the reference returned, and
    // references to its rows, stay good between calls. The language makes this first construction
    // happen once even if two threads call together.
    static const std::vector<KeyBinding> table(std::begin(bindings), std::end(bindings));
    return table;
}

// Compares the character exactly, so case matters: 'x' gives saveCloud and 'X' gives saveFrame.
// The row's scope is not looked at: 'y' gives toggleMirroring whatever the source is, and whether
// the action applies there is left to the caller.
std::optional<KeyAction> actionForKey(char key)
{
    // Goes from the first row down. Were two rows to share a key, the later one would still be
    // listed in the help but could not be reached by its key, so each key may stand in one row
    // only.
    for (const KeyBinding& binding : keyTable()) {
        if (binding.key == key) {
            return binding.action;
        }
    }
    // A character without a row, such as 'o', which the window uses itself, gives an empty result
    // rather than some neutral action, so the caller can tell it apart and leave it alone.
    return std::nullopt;
}

// Searches the same rows by action instead of by key. Part and scope are separate columns:
// toggleNoise belongs to the camera part although its scope is any, so one cannot be worked out
// from the other.
KeyPart partOf(KeyAction action)
{
    for (const KeyBinding& binding : keyTable()) {
        if (binding.action == action) {
            return binding.part;
        }
    }
    // Only an action without a row gets here, and it would go to the window's part with no sign of
    // an error. A new KeyAction therefore needs its row, with the part that handles it.
    return KeyPart::window;  // every action has a key: the table's test holds it to that
}

// Goes over the rows twice, because the column where the descriptions start depends on the longest
// key name, which is known only after all of them have been seen.
std::string keyHelp()
{
    // Ends as the length of the longest name, at present the 8 characters of "PageDown". It is
    // measured anew from the table, so a longer name moves the column by itself.
    std::size_t width = 0;
    for (const KeyBinding& binding : keyTable()) {
        width = std::max(width, std::strlen(binding.name));
    }
    std::string help;
    for (const KeyBinding& binding : keyTable()) {
        // Two spaces, the name, then padding up to the widest name and two more: "v" gets 8 - 1 +
        // 2 = 9 spaces and "PageDown" gets 2, so both descriptions start after 12 characters. The
        // subtraction is unsigned and cannot wrap, since no name is longer than the width. Long
        // descriptions are not wrapped.
        help += "  " + std::string(binding.name) + std::string(width - std::strlen(binding.name) + 2, ' ')
                + binding.description + "\n";
    }
    // The last row ends in a newline too, so a caller need not add one.
    return help;
}
