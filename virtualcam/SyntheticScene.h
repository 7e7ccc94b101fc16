#pragma once

// The virtual camera's built-in scene, header-only so that tests can work out what every pixel
// must show. World coordinates in millimetres, as OpenNI2 reports them: X to the right, Y up,
// Z away from the camera. A pixel (u, v) of a W x H image sees along
// ((u / W - 0.5) * 2 tan(hfov / 2), (0.5 - v / H) * 2 tan(vfov / 2), 1), the same model the
// library's depth-to-world converter inverts, so a rendered depth converts back onto the surface.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace virtualcam {

struct SceneColor {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

inline bool operator==(SceneColor a, SceneColor b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

enum class SceneObject { nothing, wall, floor, box, sphere };

namespace scene {

constexpr double wallZ = 3000.0;
constexpr double floorY = -1000.0;

// The box stands on the floor, left of centre.
constexpr double boxMinX = -900.0;
constexpr double boxMaxX = -300.0;
constexpr double boxMinY = floorY;
constexpr double boxMaxY = -300.0;
constexpr double boxMinZ = 1800.0;
constexpr double boxMaxZ = 2300.0;

// The sphere rolls to and fro along X on the floor behind the box, one swing every
// spherePeriodFrames frames.
constexpr double sphereRadius = 350.0;
constexpr double sphereY = floorY + sphereRadius;
constexpr double sphereZ = 2500.0;
constexpr double sphereSwingX = 900.0;
constexpr int spherePeriodFrames = 120;

constexpr SceneColor nothingColor{0, 0, 0};
constexpr SceneColor wallColor{30, 60, 230};
constexpr SceneColor floorColor{40, 200, 40};
constexpr SceneColor boxColor{230, 40, 30};
constexpr SceneColor sphereColor{250, 220, 20};

}  // namespace scene

inline double sphereCentreX(int frameIndex)
{
    const double pi = 3.14159265358979323846;
    const int phase = frameIndex % scene::spherePeriodFrames;
    return scene::sphereSwingX * std::sin(2.0 * pi * phase / scene::spherePeriodFrames);
}

inline SceneColor colorOf(SceneObject object)
{
    switch (object) {
    case SceneObject::wall:
        return scene::wallColor;
    case SceneObject::floor:
        return scene::floorColor;
    case SceneObject::box:
        return scene::boxColor;
    case SceneObject::sphere:
        return scene::sphereColor;
    case SceneObject::nothing:
        break;
    }
    return scene::nothingColor;
}

struct SceneHit {
    SceneObject object = SceneObject::nothing;
    double z = 0.0;  // millimetres; 0 where nothing is hit
};

// Where a camera stands in the scene: a point p in the camera's coordinates is
// rotation * p + position in the scene's (rotation row after row, position in millimetres).
// The default is the scene's own camera.
struct ScenePose {
    double rotation[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    double position[3] = {0.0, 0.0, 0.0};
};

// A camera at (x, y, z) millimetres, panned by `panDegrees` about the vertical axis (positive
// turns its view towards +X), then tilted by `tiltDegrees` (positive up), then rolled by
// `rollDegrees` about its axis (positive clockwise as it looks).
inline ScenePose scenePose(double x, double y, double z, double panDegrees, double tiltDegrees, double rollDegrees)
{
    const double toRadians = 3.14159265358979323846 / 180.0;
    const double p = panDegrees * toRadians;
    const double t = tiltDegrees * toRadians;
    const double r = rollDegrees * toRadians;
    // Pan about Y, tilt about -X, roll about -Z, applied to the camera's own axes in that order.
    const double pan[9] = {std::cos(p), 0.0, std::sin(p), 0.0, 1.0, 0.0, -std::sin(p), 0.0, std::cos(p)};
    const double tilt[9] = {1.0, 0.0, 0.0, 0.0, std::cos(t), std::sin(t), 0.0, -std::sin(t), std::cos(t)};
    const double roll[9] = {std::cos(r), std::sin(r), 0.0, -std::sin(r), std::cos(r), 0.0, 0.0, 0.0, 1.0};
    const auto multiply = [](const double* a, const double* b, double* out) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
            }
        }
    };
    double panTilt[9];
    ScenePose pose;
    multiply(pan, tilt, panTilt);
    multiply(panTilt, roll, pose.rotation);
    pose.position[0] = x;
    pose.position[1] = y;
    pose.position[2] = z;
    return pose;
}

// How far along the ray from `o` along `d`, in steps of `d`, it enters the box; nothing when it misses
// it. Behind `o` too: traceRay keeps only what is ahead.
inline std::optional<double> boxDistance(const double (&o)[3], const double (&d)[3])
{
    // Slabs: the ray is inside the box between the latest entry and the earliest exit.
    double enter = -std::numeric_limits<double>::infinity();
    double leave = std::numeric_limits<double>::infinity();
    const auto clip = [&](int axis, double low, double high) {
        if (d[axis] == 0.0) {
            if (low > o[axis] || high < o[axis]) {
                leave = -1.0;
            }
            return;
        }
        double a = (low - o[axis]) / d[axis];
        double b = (high - o[axis]) / d[axis];
        if (a > b) {
            std::swap(a, b);
        }
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    };
    clip(0, scene::boxMinX, scene::boxMaxX);
    clip(1, scene::boxMinY, scene::boxMaxY);
    clip(2, scene::boxMinZ, scene::boxMaxZ);
    if (enter <= leave) {
        return enter;
    }
    return std::nullopt;
}

// How far along the ray, as boxDistance tells it, it first meets the sphere, which moves from frame
// to frame; nothing when it misses it.
inline std::optional<double> sphereDistance(const double (&o)[3], const double (&d)[3], int frameIndex)
{
    // |o + Z d - c|^2 = r^2, a quadratic in Z.
    const double c[3] = {sphereCentreX(frameIndex) - o[0], scene::sphereY - o[1], scene::sphereZ - o[2]};
    const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double b = d[0] * c[0] + d[1] * c[1] + d[2] * c[2];
    const double cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2] - scene::sphereRadius * scene::sphereRadius;
    const double discriminant = b * b - a * cc;
    if (discriminant >= 0.0) {
        return (b - std::sqrt(discriminant)) / a;
    }
    return std::nullopt;
}

// The nearest surface seen from the camera at `pose` along its ray (dx, dy, 1); points on it are
// Z * (dx, dy, 1) in the camera's coordinates.
inline SceneHit traceRay(double dx, double dy, int frameIndex, const ScenePose& pose = {})
{
    const double* m = pose.rotation;
    const double o[3] = {pose.position[0], pose.position[1], pose.position[2]};
    const double d[3] = {m[0] * dx + m[1] * dy + m[2], m[3] * dx + m[4] * dy + m[5], m[6] * dx + m[7] * dy + m[8]};

    SceneHit best;
    best.z = std::numeric_limits<double>::infinity();
    // `z`: how far along the ray, which is the point's Z in the camera's coordinates.
    const auto consider = [&](SceneObject object, double z) {
        if (z > 0.0 && z < best.z) {
            best.object = object;
            best.z = z;
        }
    };

    if (d[2] != 0.0) {
        consider(SceneObject::wall, (scene::wallZ - o[2]) / d[2]);
    }
    if (d[1] < 0.0) {
        consider(SceneObject::floor, (scene::floorY - o[1]) / d[1]);
    }
    if (const auto z = boxDistance(o, d)) {
        consider(SceneObject::box, *z);
    }
    if (const auto z = sphereDistance(o, d, frameIndex)) {
        consider(SceneObject::sphere, *z);
    }

    if (best.object == SceneObject::nothing) {
        best.z = 0.0;
    }
    return best;
}

inline SceneHit tracePixel(int u, int v, int width, int height, double hfov, double vfov, int frameIndex,
                           const ScenePose& pose = {})
{
    const double dx = (static_cast<double>(u) / width - 0.5) * 2.0 * std::tan(hfov / 2.0);
    const double dy = (0.5 - static_cast<double>(v) / height) * 2.0 * std::tan(vfov / 2.0);
    return traceRay(dx, dy, frameIndex, pose);
}

// Depth in whole millimetres, width * height values, row after row.
inline void renderSceneDepth(int width, int height, double hfov, double vfov, int frameIndex, std::uint16_t* depthMm,
                             const ScenePose& pose = {})
{
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            const double z = tracePixel(u, v, width, height, hfov, vfov, frameIndex, pose).z;
            *depthMm++ = static_cast<std::uint16_t>(std::lround(std::min(z, 65535.0)));
        }
    }
}

// Colour as packed red, green, blue bytes, width * height pixels, row after row.
inline void renderSceneColor(int width, int height, double hfov, double vfov, int frameIndex, std::uint8_t* rgb,
                             const ScenePose& pose = {})
{
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            const SceneColor color = colorOf(tracePixel(u, v, width, height, hfov, vfov, frameIndex, pose).object);
            *rgb++ = color.r;
            *rgb++ = color.g;
            *rgb++ = color.b;
        }
    }
}

}  // namespace virtualcam
