/*
 * Gathers a source's facts, naming either its recording file or its device URI.
 */
#include "CameraFacts.h"

#include "CameraSettingKeys.h"

SourceFacts sourceFactsOf(const DepthCamera& camera)
{
    SourceFacts facts;
    facts.deviceName = camera.deviceName();
    if (camera.isPlayback()) {
        facts.recordingFile = camera.requestedUri();
    } else {
        facts.deviceUri = camera.deviceUri();
    }
    noteDepthMode(facts, camera);
    // Infrared counts too, since it can colour the points in colour's place.
    facts.colorCamera = camera.colorEnabled() || camera.infraredEnabled();
    return facts;
}
