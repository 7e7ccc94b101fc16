#pragma once

#include "FramePixels.h"
#include "PointCloud.h"

#include <opencv2/core/affine.hpp>

#include <cstddef>
#include <string>

// A frame the session has just shown, of one camera of the scene, with pixels and a cloud of its
// own: the session keeps none of it, so a sink may keep it all.
struct SunkFrame {
    std::size_t camera = 0;  // its place in the scene: 0 is the first camera
    std::string name;        // the camera's URI, or its recording's path
    FramePixels pixels;
    CloudFrame cloud;
    cv::Affine3d pose = cv::Affine3d::Identity();  // in metres, in the first camera's coordinates
};

// What else takes every frame the window shows (a scan, a server): handed each new one on the
// session's thread, once it is on screen. A sink that works elsewhere hands it to its own thread;
// it never touches the window, and it prints nothing (the console is not synchronised).
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void take(SunkFrame frame) = 0;
    // A line of its own figures for the frame figures (the i key); empty: none.
    virtual std::string figuresLine() const { return {}; }
};
