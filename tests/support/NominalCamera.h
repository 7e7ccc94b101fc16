#pragma once

#include <cmath>

// The virtual camera's fields of view when none is set: those of a 525-pixel focal length over a
// 640 x 480 image, as the test's own reckoning of them.
inline const double nominalHfov = 2.0 * std::atan(320.0 / 525.0);
inline const double nominalVfov = 2.0 * std::atan(240.0 / 525.0);
