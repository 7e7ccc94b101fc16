/*
 * Gathers what the panel says about the selected camera and the session, and passes it to the view
 * when it has changed. turn() calls showPanelFacts() at its end, after keys and new frames have
 * had their effect, so the panel follows the state itself and not the key presses.
 */
#include "SceneSession.h"

#include "FileCommandText.h"

#include <filesystem>
#include <system_error>

PanelFacts SceneSession::panelFacts() const
{
    const CameraChannel& channel = selected();
    const FrameSource& source = channel.source();
    const ViewSettings& settings = viewKeys_.settings();
    PanelFacts facts;
    facts.states = {
        {KeyAction::togglePause, channel.pace() != Pace::playing},
        {KeyAction::toggleRecording, several() ? rig_.together.running() : source.recording()},
        {KeyAction::toggleMirroring, source.mirroring()},
        {KeyAction::toggleSmoothing, settings.temporal.has_value()},
        {KeyAction::toggleHoleFilling, settings.holeFillPixels > 0},
        {KeyAction::toggleNoise, channel.noise().state() == NoiseColoring::State::noise},
        {KeyAction::toggleCameraView, choice_.fromCamera},
        {KeyAction::toggleInfrared, source.infraredEnabled()},
        {KeyAction::toggleEmitter, !channel.cameraKeys().emitterOff()},
        {KeyAction::toggleCameraColors, choice_.ownColors},
        {KeyAction::alignCameras, rig_.alignment.running()},
    };
    const SourceFacts& about = channel.facts();
    facts.source = about.deviceName + ": " + (about.recordingFile.empty() ? about.deviceUri : about.recordingFile);
    // With several cameras each records a file of its own: none of them is the recording.
    const std::string& file = channel.recordingFile();
    if (!several() && source.recording() && !file.empty()) {
        std::error_code error;
        // The error_code form does not throw: a file whose size cannot be read counts as 0 bytes.
        // The size is read anew each time, so a growing recording changes the facts and refreshes
        // the panel.
        const auto size = std::filesystem::file_size(file, error);
        facts.recording = message::recordingGrowing(file, error ? 0 : size);
    }
    return facts;
}

void SceneSession::showPanelFacts()
{
    PanelFacts facts = panelFacts();
    // Compared with the facts last sent, so an unchanged panel is left alone.
    if (!(facts == choice_.factsShown)) {
        view_.showPanelFacts(facts);
        choice_.factsShown = std::move(facts);
    }
}
