#include "CameraFacts.h"

#include <opencv2/core/utility.hpp>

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
    facts.depthUnit = facts.millimetresPerUnit == 1.0 ? "1 mm" : cv::format("%g um", facts.millimetresPerUnit * 1000.0);
    facts.hfov = camera.depthFieldOfView().horizontal;
    facts.vfov = camera.depthFieldOfView().vertical;
    facts.colorCamera = camera.colorEnabled();
    return facts;
}
