#pragma once

// What the virtual camera's infrared sensor sees, header-only so that tests can work out every
// pixel: the scene's reflectance (the grey of its colour) in the room's light and, while the
// emitter is on, the projector's speckle pattern lit on it. Values are 16-bit with 10 bits used,
// as PS1080 devices send them.

#include <cstdint>

namespace virtualcam {

constexpr int infraredAmbientMax = 300;  // a white surface without the projector
constexpr int infraredSignificantBits = 10;

// The projector's dots, fixed in the image: about one pixel in eight.
inline bool isSpeckle(int u, int v)
{
    std::uint32_t hash = static_cast<std::uint32_t>(u) * 73856093u ^ static_cast<std::uint32_t>(v) * 19349663u;
    hash *= 2654435761u;
    return (hash >> 29) == 0;
}

// A pixel of reflectance `grey` (0 black, 255 white); a dot of the pattern on it is brighter the
// more the surface reflects.
inline std::uint16_t infraredValue(std::uint8_t grey, bool lit)
{
    const int ambient = (grey * infraredAmbientMax + 127) / 255;
    return static_cast<std::uint16_t>(lit ? 2 * ambient + 300 : ambient);
}

}  // namespace virtualcam
