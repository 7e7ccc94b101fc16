#pragma once

#include <limits>
#include <optional>

// What the window shows of each frame, and what a cloud file and a recording's settings file hold.

// Depths outside [near, far] are dropped like pixels without depth. The default keeps every depth.
struct DepthRange {
    double nearMetres = 0.0;
    double farMetres = std::numeric_limits<double>::infinity();
};
inline bool operator==(const DepthRange& a, const DepthRange& b)
{
    return a.nearMetres == b.nearMetres && a.farMetres == b.farMetres;
}
inline bool operator!=(const DepthRange& a, const DepthRange& b)
{
    return !(a == b);
}

// The false colour of depth; jet is the viewer's first.
enum class ColorMap { jet, turbo, viridis, gray };

// The colour camera's colours where there are any, or the false colour of depth.
enum class ColorSource { camera, depth };

// Each pixel blended with its previous value, new·alpha + previous·(1 − alpha), unless it moved
// by more than the threshold (an edge that moved stays sharp); a pixel that drops out keeps its
// previous value for up to `holdFrames` frames.
struct TemporalSmoothing {
    double alpha = 0.4;
    double thresholdMillimetres = 20.0;
    int holdFrames = 3;
};
inline bool operator==(const TemporalSmoothing& a, const TemporalSmoothing& b)
{
    return a.alpha == b.alpha && a.thresholdMillimetres == b.thresholdMillimetres && a.holdFrames == b.holdFrames;
}

struct ViewSettings {
    DepthRange range;
    ColorMap colorMap = ColorMap::jet;
    ColorSource colorSource = ColorSource::camera;
    int decimation = 1;  // 1 (none), 2 or 4: blocks of that many pixels a side become one
    std::optional<TemporalSmoothing> temporal;
    int holeFillPixels = 0;  // gaps up to this wide are filled; 0: none
};
inline bool operator==(const ViewSettings& a, const ViewSettings& b)
{
    return a.range == b.range && a.colorMap == b.colorMap && a.colorSource == b.colorSource
           && a.decimation == b.decimation && a.temporal == b.temporal && a.holeFillPixels == b.holeFillPixels;
}
inline bool operator!=(const ViewSettings& a, const ViewSettings& b)
{
    return !(a == b);
}
