/*
 * Reads a camera's trajectory from a text file and gives the camera's pose at any moment along it.
 * Reading checks each line, converts metres to millimetres and normalises the rotations, so that
 * the later lookup can rely on ordered times, unit quaternions and at least one pose. The lookup
 * finds the two poses around the moment, blends them, expresses the result relative to the first
 * pose and applies that movement to the caller's starting pose.
 */
#include "CameraPath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

namespace virtualcam {

namespace {

using Quaternion = std::array<double, 4>;  // x, y, z, w

// Divides by the length, so a zero quaternion must not get here; read refuses lengths below 1e-6
// first.
Quaternion normalised(Quaternion q)
{
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q) {
        c /= length;
    }
    return q;
}

// Blends two unit quaternions at constant angular speed, from a at t = 0 to b at t = 1. Halfway
// from no turn to 90 degrees about z, dot is 0.707, the angle 45 degrees and both weights 0.541,
// which gives a turn of 45 degrees.
Quaternion slerp(Quaternion a, Quaternion b, double t)
{
    double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // The shorter way round.
    if (dot < 0.0) {
        // q and -q are the same rotation, so flipping b changes only which way the blend goes.
        for (double& c : b) {
            c = -c;
        }
        dot = -dot;
    }
    Quaternion q;
    // Nearly equal rotations are blended linearly: sin(angle) would be close to zero as a divisor,
    // and rounding can lift dot above 1, where acos gives NaN.
    if (dot > 0.9995) {
        for (int i = 0; i < 4; ++i) {
            q[i] = a[i] + t * (b[i] - a[i]);
        }
        return normalised(q);
    }
    const double angle = std::acos(dot);
    const double wa = std::sin((1.0 - t) * angle) / std::sin(angle);
    const double wb = std::sin(t * angle) / std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        q[i] = wa * a[i] + wb * b[i];
    }
    return q;
}

// The rotation matrix of a unit quaternion, row after row.
void matrixOf(const Quaternion& q, double (&m)[9])
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double values[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                              2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                              2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    std::copy(std::begin(values), std::end(values), std::begin(m));
}

}  // namespace

std::optional<CameraPath> CameraPath::read(const std::string& file, std::string& error)
{
    std::ifstream in(file);
    if (!in) {
        error = file + " cannot be read";
        return std::nullopt;
    }
    CameraPath path;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The first test must come first: it catches lines without any text, for which the index
        // in the second would be npos. Skipped lines still count in `number`, so an error names
        // the line as an editor shows it.
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') {
            continue;
        }
        std::istringstream fields(line);
        Pose pose{};
        Quaternion q{};
        std::string more;
        // Extraction skips whitespace, so a carriage return at the end is accepted while a ninth
        // field is refused. Equal timestamps pass; only a step back in time fails.
        if (!(fields >> pose.time >> pose.position[0] >> pose.position[1] >> pose.position[2] >> q[0] >> q[1] >> q[2]
              >> q[3])
            || (fields >> more) || !std::isfinite(pose.time)
            || std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) < 1e-6
            || (!path.poses_.empty() && pose.time < path.poses_.back().time)) {
            error =
                file + ": line " + std::to_string(number) + " is not 'timestamp tx ty tz qx qy qz qw' in time order";
            return std::nullopt;
        }
        for (double& p : pose.position) {
            p *= 1000.0;
        }
        q = normalised(q);
        std::copy(q.begin(), q.end(), std::begin(pose.rotation));
        path.poses_.push_back(pose);
    }
    if (path.poses_.empty()) {
        error = file + " holds no pose";
        return std::nullopt;
    }
    return path;
}

ScenePose CameraPath::at(double seconds, const ScenePose& start) const
{
    // Negative times count as the start. poses_ must not be empty, which read ensures.
    const double time = poses_.front().time + std::max(0.0, seconds);
    // Finds the first pose strictly later than `time`, so among poses with the same timestamp the
    // last one becomes `a`.
    const auto after =
        std::upper_bound(poses_.begin(), poses_.end(), time, [](double t, const Pose& pose) { return t < pose.time; });
    const Pose& a = after == poses_.begin() ? poses_.front() : *(after - 1);
    const Pose& b = after == poses_.end() ? poses_.back() : *after;
    // With poses at 10 s and 12 s, 0.5 s into the path is time 10.5 and share 0.25. Past the end a
    // and b are both the last pose; their equal times give 0 instead of a division by zero.
    const double share = b.time > a.time ? std::clamp((time - a.time) / (b.time - a.time), 0.0, 1.0) : 0.0;
    const Quaternion qa{a.rotation[0], a.rotation[1], a.rotation[2], a.rotation[3]};
    const Quaternion qb{b.rotation[0], b.rotation[1], b.rotation[2], b.rotation[3]};
    double now[9];
    matrixOf(slerp(qa, qb, share), now);
    double position[3];
    for (int i = 0; i < 3; ++i) {
        position[i] = a.position[i] + share * (b.position[i] - a.position[i]);
    }
    // Relative to the first pose: first⁻¹ · now, then placed where the camera starts.
    const Pose& first = poses_.front();
    double firstRotation[9];
    matrixOf({first.rotation[0], first.rotation[1], first.rotation[2], first.rotation[3]}, firstRotation);
    double relative[9];
    double offset[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The inverse of a rotation is its transpose, so firstRotation is read down its
            // columns (i, 3 + i, 6 + i). At the path's start this gives the identity and a zero
            // offset, so the camera stands at `start`.
            relative[3 * i + j] =
                firstRotation[i] * now[j] + firstRotation[3 + i] * now[3 + j] + firstRotation[6 + i] * now[6 + j];
        }
        offset[i] = firstRotation[i] * (position[0] - first.position[0])
                    + firstRotation[3 + i] * (position[1] - first.position[1])
                    + firstRotation[6 + i] * (position[2] - first.position[2]);
    }
    ScenePose pose;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Here start.rotation is read along its rows, not transposed: the movement is turned
            // into the directions the camera starts with. The offset is in millimetres, so
            // start.position must be too.
            pose.rotation[3 * i + j] = start.rotation[3 * i] * relative[j] + start.rotation[3 * i + 1] * relative[3 + j]
                                       + start.rotation[3 * i + 2] * relative[6 + j];
        }
        pose.position[i] = start.position[i] + start.rotation[3 * i] * offset[0] + start.rotation[3 * i + 1] * offset[1]
                           + start.rotation[3 * i + 2] * offset[2];
    }
    return pose;
}

}  // namespace virtualcam
