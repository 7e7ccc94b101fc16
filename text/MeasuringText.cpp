/*
 * Turns measured figures into lines of text, with no state and no output of its own: each function
 * returns a string for the caller to show or join. Some results are whole lines; others, such as
 * boxSpread and depthError, begin with a comma and continue a line already made. Lengths come in
 * as millimetres, and cv::format, which follows printf, fixes their decimals. Region lines share
 * regionPlace, and the lines for a missing box share boxProblem.
 */
#include "MeasuringText.h"

#include <opencv2/core/utility.hpp>

namespace {

// "Region 40 x 30 at pixel (12, 8)"
std::string regionPlace(const cv::Rect& region)
{
    // Size first, then the corner: x and y of a cv::Rect are its top left pixel.
    return cv::format("Region %d x %d at pixel (%d, %d)", region.width, region.height, region.x, region.y);
}

}  // namespace

namespace message {

std::string pickedPoint(int number, const cv::Vec3d& millimetres, cv::Point pixel, const std::string& camera)
{
    // The camera's name is joined on with + because a std::string cannot be passed as a printf
    // argument.
    return cv::format("Point %d: X %.1f Y %.1f Z %.1f mm at pixel (%d, %d)", number, millimetres[0], millimetres[1],
                      millimetres[2], pixel.x, pixel.y)
           + (camera.empty() ? std::string() : " of " + camera);
}

std::string pointsOfCameras(const std::vector<std::pair<std::string, int>>& counts)
{
    std::string text = "points";
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // A space before the first count and a comma before later ones; with no counts the text is
        // just "points".
        text += (i == 0 ? " " : ", ") + std::to_string(counts[i].second) + " of " + counts[i].first;
    }
    return text;
}

std::string depthUnderPointer(cv::Point pixel, const cv::Vec3d& millimetres)
{
    // Depth is the point's Z, so element 2 is printed twice.
    return cv::format("Pixel (%d, %d): depth %.1f mm, point X %.1f Y %.1f Z %.1f mm", pixel.x, pixel.y, millimetres[2],
                      millimetres[0], millimetres[1], millimetres[2]);
}

std::string noDepthUnderPointer(cv::Point pixel)
{
    return cv::format("Pixel (%d, %d): no depth", pixel.x, pixel.y);
}

std::string colorUnderPointer(cv::Point pixel, cv::Vec3b rgb)
{
    // Element 0 is printed first, as red, so the caller passes RGB and not OpenCV's usual BGR.
    return cv::format("Pixel (%d, %d): RGB %d %d %d", pixel.x, pixel.y, rgb[0], rgb[1], rgb[2]);
}

std::string infraredUnderPointer(cv::Point pixel, int value)
{
    return cv::format("Pixel (%d, %d): infrared %d", pixel.x, pixel.y, value);
}

std::string distance(double millimetres)
{
    // The test sees the unrounded value: 1250 gives "1.250 m (1250.0 mm)", while 999.96 stays
    // below the limit and prints as "1000.0 mm".
    if (millimetres >= 1000.0) {
        return cv::format("Distance: %.3f m (%.1f mm)", millimetres / 1000.0, millimetres);
    }
    return cv::format("Distance: %.1f mm", millimetres);
}

std::string region(const RegionFigures& millimetres, std::optional<double> noiseMillimetres, int noiseFrames)
{
    // fillRate is a share, so 0.5 prints as "50.0 %"; the doubled %% yields one sign.
    std::string text =
        regionPlace(millimetres.region)
        + cv::format(": plane %.1f mm away, %.1f deg from square on, RMS %.2f mm, fill %.1f %%", millimetres.distance,
                     millimetres.angleDegrees, millimetres.rms, millimetres.fillRate * 100.0);
    // Tests whether a noise is present, not its size: a noise of 0 is still printed.
    if (noiseMillimetres) {
        text += cv::format(", temporal noise %.2f mm over %d frames", *noiseMillimetres, noiseFrames);
    }
    return text;
}

std::string box(const OrientedBox& millimetres)
{
    const cv::Vec3d& sides = millimetres.sides;
    // A litre is 1e6 cubic millimetres, so a volume of 210112014 prints as "210.1 L".
    return cv::format("Box: %.1f x %.1f x %.1f mm, %.1f L (%d points, floor RMS %.1f mm)", sides[0], sides[1], sides[2],
                      millimetres.volume / 1e6, millimetres.points, millimetres.floor.rms);
}

std::string boxSpread(const BoxSpread& millimetres)
{
    // One frame has no spread; the empty string lets a caller append the result without a test.
    if (millimetres.frames() < 2) {
        return {};
    }
    const cv::Vec3d spread = millimetres.spread();
    return cv::format(", \u00b1 %.1f x %.1f x %.1f mm over %d frames", spread[0], spread[1], spread[2],
                      millimetres.frames());
}

std::string boxProblem(BoxProblem problem)
{
    // There is no default, so compilers that check enum switches can warn when a new problem has
    // no text here.
    switch (problem) {
    case BoxProblem::noDepth:
        return "the pointed pixel has no depth";
    case BoxProblem::noFloor:
        return "no plane below the pointed point for it to stand on";
    case BoxProblem::touchesEdge:
        return "the object reaches the image's edge, so it is not seen whole";
    case BoxProblem::tooSmall:
        return "the object is too small to measure";
    case BoxProblem::none:
        break;
    }
    return "no reason known";
}

std::string noBox(BoxProblem problem)
{
    return "No box: " + boxProblem(problem);
}

std::string boxCleared()
{
    return "Box cleared";
}

std::string boxSummary(const BoxSpread& millimetres, int frames)
{
    const cv::Vec3d mean = millimetres.mean();
    const cv::Vec3d spread = millimetres.spread();
    // The litres come from the mean sides, not from a mean of volumes: cubes of 100 and 200 mm
    // average to 150 mm sides and 3.4 L, not 4.5 L.
    return cv::format("Box over %d of %d frames: %.1f x %.1f x %.1f mm, \u00b1 %.1f x %.1f x %.1f mm, %.1f L",
                      millimetres.frames(), frames, mean[0], mean[1], mean[2], spread[0], spread[1], spread[2],
                      mean[0] * mean[1] * mean[2] / 1e6);
}

std::string noBoxInAnyFrame(int frames, BoxProblem problem)
{
    return cv::format("No box in any of the %d frames: ", frames) + boxProblem(problem);
}

std::string boxFrame(int number)
{
    return cv::format("Frame %d: ", number);
}

std::string depthError(double errorMillimetres, double targetMillimetres, std::optional<double> spreadMillimetres,
                       int frames)
{
    // The + flag keeps the sign on positive errors: 5 mm at 1000 mm gives "+5.0 mm (+0.50 % of
    // 1000 mm)". The target is a divisor and must not be 0.
    std::string text = cv::format(", depth error %+.1f mm (%+.2f %% of %.0f mm)", errorMillimetres,
                                  100.0 * errorMillimetres / targetMillimetres, targetMillimetres);
    if (spreadMillimetres) {
        text += cv::format(" \u00b1 %.1f mm over %d frames", *spreadMillimetres, frames);
    }
    return text;
}

std::string regionTooSparse(cv::Rect region)
{
    return regionPlace(region) + ": too few points for a plane";
}

std::string nothingPicked()
{
    return "No point of the cloud under the pointer";
}

std::string measurementsCleared()
{
    return "Measurements cleared";
}

std::string noiseScale(double topMillimetres, int frames)
{
    // The frames come first in the text, so the arguments are passed in the reverse of the
    // parameters' order.
    return cv::format("Depth noise over up to %d frames: blue 0 to red %.1f mm", frames, topMillimetres);
}

}  // namespace message
