#pragma once

#include <optional>

// The sensors of a depth camera that the program reads.
enum class Sensor { depth, color, infrared };

// A sensor's pixel formats, numbered as OpenNI2 numbers them.
enum class PixelFormat {
    depth1mm = 100,
    depth100um = 101,
    shift9_2 = 102,
    shift9_3 = 103,
    rgb888 = 200,
    yuv422 = 201,
    gray8 = 202,
    gray16 = 203,
    jpeg = 204,
    yuyv = 205,
};

// What a sensor streams: its image size, frames per second and pixel format.
struct VideoMode {
    int width = 0;
    int height = 0;
    int fps = 0;
    PixelFormat format = PixelFormat::depth1mm;
};

inline bool operator==(const VideoMode& a, const VideoMode& b)
{
    return a.width == b.width && a.height == b.height && a.fps == b.fps && a.format == b.format;
}

// A video mode as asked for: a size and frame rate, and a pixel format unless any will do.
struct ModeRequest {
    int width = 0;
    int height = 0;
    int fps = 0;
    std::optional<PixelFormat> format;
};

inline bool matches(const ModeRequest& request, const VideoMode& mode)
{
    return request.width == mode.width && request.height == mode.height && request.fps == mode.fps
           && (!request.format || *request.format == mode.format);
}

// The field of view of a sensor.
struct FieldOfView {
    double horizontal = 0.0;  // radians
    double vertical = 0.0;
};
