/*
 * Formats camera poses as text and saves them in one go. writeTrajectory passes the whole string
 * from trajectoryText to saveFile, so every pose is formatted before the target is touched;
 * trajectoryText turns each rotation with quaternionOf. Nothing is kept between calls.
 */
#include "TrajectoryFile.h"

#include "CloudFile.h"
#include "SafeFile.h"

#include <cmath>

cv::Vec4d quaternionOf(const cv::Matx33d& r)
{
    // Shepperd's way: from the largest of the four, so that none is found by a small division.
    const double trace = r(0, 0) + r(1, 1) + r(2, 2);
    cv::Vec4d q;
    // A positive trace puts w above 0.5, so s, four times w, exceeds 2: the identity has trace 3,
    // s = 4, w = 1. A half turn about x has trace -1 and takes the next branch, with s = 4 and x =
    // 1.
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(1.0 + trace);
        q = {(r(2, 1) - r(1, 2)) / s, (r(0, 2) - r(2, 0)) / s, (r(1, 0) - r(0, 1)) / s, 0.25 * s};
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + r(0, 0) - r(1, 1) - r(2, 2));
        q = {0.25 * s, (r(0, 1) + r(1, 0)) / s, (r(0, 2) + r(2, 0)) / s, (r(2, 1) - r(1, 2)) / s};
    } else if (r(1, 1) > r(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + r(1, 1) - r(0, 0) - r(2, 2));
        q = {(r(0, 1) + r(1, 0)) / s, 0.25 * s, (r(1, 2) + r(2, 1)) / s, (r(0, 2) - r(2, 0)) / s};
    } else {
        const double s = 2.0 * std::sqrt(1.0 + r(2, 2) - r(0, 0) - r(1, 1));
        q = {(r(0, 2) + r(2, 0)) / s, (r(1, 2) + r(2, 1)) / s, 0.25 * s, (r(1, 0) - r(0, 1)) / s};
    }
    q /= cv::norm(q);
    // q and -q are the same rotation, so the flip changes only the sign convention.
    return q[3] < 0.0 ? -q : q;
}

std::string trajectoryText(const std::vector<TimedPose>& poses, const std::vector<std::string>& comments)
{
    std::string text;
    for (const std::string& comment : comments) {
        text += "# " + asOneLine(comment) + "\n";
    }
    for (const TimedPose& timed : poses) {
        // 1500 mm becomes 1.5; six decimals then resolve a micrometre.
        const cv::Vec3d t = timed.pose.translation() / 1000.0;
        const cv::Vec4d q = quaternionOf(timed.pose.rotation());
        text += cv::format("%.6f %.6f %.6f %.6f %.9f %.9f %.9f %.9f\n", timed.seconds, t[0], t[1], t[2], q[0], q[1],
                           q[2], q[3]);
    }
    return text;
}

std::string writeTrajectory(const std::string& path, const std::vector<TimedPose>& poses,
                            const std::vector<std::string>& comments)
{
    const int error = saveFile(path, trajectoryText(poses, comments));
    return error == 0 ? std::string() : reasonOf(error);
}
