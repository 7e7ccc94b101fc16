#include "CameraFacts.h"

SourceFacts sourceFactsOf(const DepthCamera& camera)
{
    SourceFacts facts;
    facts.deviceName = camera.deviceName();
    if (camera.isPlayback()) {
        facts.recordingFile = camera.requestedUri();
    } else {
        facts.deviceUri = camera.deviceUri();
    }
    const VideoMode mode = camera.depthMode();
    facts.width = mode.width;
    facts.height = mode.height;
    facts.fps = mode.fps;
    facts.millimetresPerUnit = camera.depthMillimetresPerUnit();
    facts.hfov = camera.depthFieldOfView().horizontal;
    facts.vfov = camera.depthFieldOfView().vertical;
    facts.colorCamera = camera.colorEnabled();
    return facts;
}
