#pragma once

// What the last frames shown say of the camera's pace and the viewer's.
struct FrameRates {
    double cameraFps = 0.0;        // frames the camera delivered per second of its own clock
    double shownFps = 0.0;         // frames presented per second
    long passedOver = 0;           // frames delivered but not shown
    double passedOverShare = 0.0;  // of the frames delivered, 0 to 1
    double meanAgeMs = 0.0;        // from a frame's arrival to its presentation
    double maxAgeMs = 0.0;
};
