#pragma once

// The camera's own: for code of the camera and for measurements that link OpenNI2 themselves.

#include "DepthCamera.h"

#include <OniCAPI.h>

struct CameraInternals {
    // The camera's depth stream, for calling the library's converter on it next to the camera;
    // null while there is none.
    static OniStreamHandle depthStream(const DepthCamera& camera);
};
