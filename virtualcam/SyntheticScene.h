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

// The nearest surface seen along the ray (dx, dy, 1); points on it are Z * (dx, dy, 1).
inline SceneHit traceRay(double dx, double dy, int frameIndex)
{
    SceneHit best;
    best.z = std::numeric_limits<double>::infinity();
    const auto consider = [&](SceneObject object, double z) {
        if (z > 0.0 && z < best.z) {
            best.object = object;
            best.z = z;
        }
    };

    consider(SceneObject::wall, scene::wallZ);
    if (dy < 0.0) {
        consider(SceneObject::floor, scene::floorY / dy);
    }

    // Slabs: the ray is inside the box between the latest entry and the earliest exit.
    double enter = scene::boxMinZ;
    double leave = scene::boxMaxZ;
    const auto clip = [&](double direction, double low, double high) {
        if (direction == 0.0) {
            if (low > 0.0 || high < 0.0) {
                leave = -1.0;
            }
            return;
        }
        double a = low / direction;
        double b = high / direction;
        if (a > b) {
            std::swap(a, b);
        }
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    };
    clip(dx, scene::boxMinX, scene::boxMaxX);
    clip(dy, scene::boxMinY, scene::boxMaxY);
    if (enter <= leave) {
        consider(SceneObject::box, enter);
    }

    // |Z d - c|^2 = r^2, a quadratic in Z.
    const double cx = sphereCentreX(frameIndex);
    const double a = dx * dx + dy * dy + 1.0;
    const double b = dx * cx + dy * scene::sphereY + scene::sphereZ;
    const double c = cx * cx + scene::sphereY * scene::sphereY + scene::sphereZ * scene::sphereZ
                     - scene::sphereRadius * scene::sphereRadius;
    const double discriminant = b * b - a * c;
    if (discriminant >= 0.0) {
        consider(SceneObject::sphere, (b - std::sqrt(discriminant)) / a);
    }

    if (best.object == SceneObject::nothing) {
        best.z = 0.0;
    }
    return best;
}

inline SceneHit tracePixel(int u, int v, int width, int height, double hfov, double vfov, int frameIndex)
{
    const double dx = (static_cast<double>(u) / width - 0.5) * 2.0 * std::tan(hfov / 2.0);
    const double dy = (0.5 - static_cast<double>(v) / height) * 2.0 * std::tan(vfov / 2.0);
    return traceRay(dx, dy, frameIndex);
}

// Depth in whole millimetres, width * height values, row after row.
inline void renderSceneDepth(int width, int height, double hfov, double vfov, int frameIndex, std::uint16_t* depthMm)
{
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            const double z = tracePixel(u, v, width, height, hfov, vfov, frameIndex).z;
            *depthMm++ = static_cast<std::uint16_t>(std::lround(std::min(z, 65535.0)));
        }
    }
}

// Colour as packed red, green, blue bytes, width * height pixels, row after row.
inline void renderSceneColor(int width, int height, double hfov, double vfov, int frameIndex, std::uint8_t* rgb)
{
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            const SceneColor color = colorOf(tracePixel(u, v, width, height, hfov, vfov, frameIndex).object);
            *rgb++ = color.r;
            *rgb++ = color.g;
            *rgb++ = color.b;
        }
    }
}

}  // namespace virtualcam
