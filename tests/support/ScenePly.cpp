/*
 * Loads a PLY cloud through VTK and works out which frame of the rendered scene it shows. Each
 * point is projected back to the pixel it came from, and the depth traced for that pixel must
 * equal the point's z. matchScene first finds the frames for which this holds everywhere, then
 * checks the first of them for exact position, doubled or missing pixels, and colour. Callers
 * should look at the cloud's error before matching, because a failed read leaves the points empty.
 */
#include "ScenePly.h"

#include "NominalCamera.h"
#include "SyntheticScene.h"

#include <opencv2/imgproc.hpp>
#include <vtkPLYReader.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

const double hfov = nominalHfov;
const double vfov = nominalVfov;
constexpr double tolerance = 0.05;  // millimetres

// The false colour of a depth in millimetres: 0 to 4.096 m onto the JET map, red, green, blue.
cv::Vec3b jetOfDepth(double depth)
{
    // Built once, on the first call, by colouring a row of all 256 grey levels; later calls only
    // look up.
    static const cv::Mat map = [] {
        cv::Mat levels(1, 256, CV_8UC1);
        for (int i = 0; i < 256; ++i)
            levels.at<uchar>(0, i) = static_cast<uchar>(i);
        cv::Mat bgr;
        cv::applyColorMap(levels, bgr, cv::COLORMAP_JET);
        return bgr;
    }();
    // A depth of 1024 gives 63.75 and so entry 64; depths beyond the range clamp to entry 255.
    // OpenCV stores blue first, so the return swaps the channels.
    const cv::Vec3b c = map.at<cv::Vec3b>(0, cv::saturate_cast<uchar>(depth * 255.0 / 4096.0));
    return {c[2], c[1], c[0]};
}

// The default of -1 lies outside every image and marks a point that has no pixel.
struct Pixel {
    int u = -1;
    int v = -1;
};

// The pixel whose ray the point lies on, by the depth model.
Pixel pixelOf(const cv::Vec3f& point, int width, int height)
{
    // Width of the view at depth 1, as `yz` is its height; multiplied by z they give the extent
    // seen at that depth.
    const double xz = 2.0 * std::tan(hfov / 2.0);
    const double yz = 2.0 * std::tan(vfov / 2.0);
    // Written as a negation so that NaN is turned away along with zero and negative depths.
    if (!(point[2] > 0.0f)) {
        return {};
    }
    // World y points up and v counts down, hence the opposite signs. At 640 x 480, (200, 100,
    // 1050) gives 200 / 1280 + 0.5 = 0.65625, so u = 420, and likewise v = 190. The result can lie
    // outside the image, so the caller checks the bounds.
    return {static_cast<int>(std::lround((point[0] / (point[2] * xz) + 0.5) * width)),
            static_cast<int>(std::lround((0.5 - point[1] / (point[2] * yz)) * height))};
}

bool depthMatches(const cv::Vec3f& point, const Pixel& pixel, int width, int height, int frame)
{
    // Exact comparison works because the traced depth is rounded to whole millimetres, which a
    // float holds exactly in this range.
    return point[2] == std::round(virtualcam::tracePixel(pixel.u, pixel.v, width, height, hfov, vfov, frame).z);
}

}  // namespace

PlyCloud readPly(const std::filesystem::path& file)
{
    PlyCloud cloud;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        cloud.header += line + "\n";
        if (line == "end_header") {
            break;
        }
    }
    // The stream has also failed when the file ended without an "end_header" line, not just when
    // it could not be opened.
    if (!in || !vtkPLYReader::CanReadFile(file.c_str())) {
        cloud.error = "not a PLY file: " + file.string();
        return cloud;
    }
    auto reader = vtkSmartPointer<vtkPLYReader>::New();
    reader->SetFileName(file.c_str());
    reader->Update();
    vtkPolyData* data = reader->GetOutput();
    vtkPoints* points = data->GetPoints();
    // The cast gives null for a missing array or another element type. The checks below also make
    // the flat indexing by 3 * i valid.
    auto* colors = vtkUnsignedCharArray::SafeDownCast(data->GetPointData()->GetArray("RGB"));
    if (points == nullptr || colors == nullptr || colors->GetNumberOfComponents() != 3
        || colors->GetNumberOfTuples() != points->GetNumberOfPoints()) {
        cloud.error = "no points with red, green and blue in " + file.string();
        return cloud;
    }
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        cloud.points.emplace_back(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
        cloud.colors.emplace_back(colors->GetValue(3 * i), colors->GetValue(3 * i + 1), colors->GetValue(3 * i + 2));
    }
    return cloud;
}

std::string plyHeaderFault(const std::string& header, int points)
{
    // The newline after the count keeps 76 from matching 768, and the single string demands the
    // properties in exactly this order with nothing between them.
    const std::string vertex = "element vertex " + std::to_string(points) + "\n"
                               + "property float x\nproperty float y\nproperty float z\n"
                                 "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    if (header.rfind("ply\nformat binary_little_endian 1.0\n", 0) != 0) {
        return "not binary little-endian PLY: " + header;
    }
    if (header.find(vertex) == std::string::npos) {
        return "no " + std::to_string(points) + " vertices of float x, y, z and uchar red, green, blue: " + header;
    }
    return {};
}

SceneMatch matchScene(const PlyCloud& cloud, int width, int height, SceneColors colors)
{
    SceneMatch match;
    std::vector<Pixel> pixels;
    pixels.reserve(cloud.points.size());
    for (const cv::Vec3f& point : cloud.points) {
        pixels.push_back(pixelOf(point, width, height));
    }

    // The row through the sphere's centre tells the frames apart; the rest is checked for the candidates.
    const double yz = 2.0 * std::tan(vfov / 2.0);
    // The pixel formula applied to the sphere's centre, giving the row where frames differ.
    const int sphereRow =
        static_cast<int>(std::lround((0.5 - virtualcam::scene::sphereY / (virtualcam::scene::sphereZ * yz)) * height));
    // An empty cloud rejects no frame: all are listed, and every pixel is then counted as
    // uncovered.
    for (int frame = 0; frame < virtualcam::scene::spherePeriodFrames; ++frame) {
        bool candidate = true;
        for (std::size_t i = 0; i < pixels.size() && candidate; ++i) {
            candidate = pixels[i].v != sphereRow || depthMatches(cloud.points[i], pixels[i], width, height, frame);
        }
        // Runs over all points only for frames that passed the cheap row test. It also demands
        // that each pixel is inside the image, which the indexing of `taken` further down relies
        // on.
        for (std::size_t i = 0; i < pixels.size() && candidate; ++i) {
            const bool inside = pixels[i].u >= 0 && pixels[i].u < width && pixels[i].v >= 0 && pixels[i].v < height;
            candidate = inside && depthMatches(cloud.points[i], pixels[i], width, height, frame);
        }
        if (candidate) {
            match.frames.push_back(frame);
        }
    }
    if (match.frames.empty()) {
        // With no frame to compare against, every point counts as a fault and the detailed checks
        // are skipped.
        match.faults = static_cast<int>(cloud.points.size());
        match.firstFaults = "the points are no frame of the scene";
        return match;
    }

    const int frame = match.frames.front();
    const double xz = 2.0 * std::tan(hfov / 2.0);
    std::vector<bool> taken(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), false);
    std::ostringstream faults;
    const auto fault = [&](const std::string& what) {
        // Every fault is counted, but only the first five are described.
        if (++match.faults <= 5) {
            faults << what << "; ";
        }
    };
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Pixel& pixel = pixels[i];
        const cv::Vec3f& point = cloud.points[i];
        const auto index =
            static_cast<std::size_t>(pixel.v) * static_cast<std::size_t>(width) + static_cast<std::size_t>(pixel.u);
        std::ostringstream where;
        where << "point " << i << " " << point << " at pixel (" << pixel.u << ", " << pixel.v << ")";
        // A second point on a pixel counts once and skips the other checks, so its position and
        // depth colour are not reported too.
        if (taken[index]) {
            fault(where.str() + " taken twice");
            continue;
        }
        taken[index] = true;
        const virtualcam::SceneHit hit = virtualcam::tracePixel(pixel.u, pixel.v, width, height, hfov, vfov, frame);
        const double z = std::round(hit.z);
        const double x = (static_cast<double>(pixel.u) / width - 0.5) * z * xz;
        const double y = (0.5 - static_cast<double>(pixel.v) / height) * z * 2.0 * std::tan(vfov / 2.0);
        // pixelOf rounds to the nearest pixel, so a point almost half a pixel off still gets here.
        // At 640 columns and 1000 mm that is about 0.95 mm, which the tolerance catches.
        if (std::abs(point[0] - x) > tolerance || std::abs(point[1] - y) > tolerance
            || std::abs(point[2] - z) > tolerance) {
            std::ostringstream expected;
            expected << " is not at (" << x << ", " << y << ", " << z << ")";
            fault(where.str() + expected.str());
        }
        if (colors == SceneColors::depth && cloud.colors[i] != jetOfDepth(z)) {
            std::ostringstream colour;
            colour << " is coloured " << cloud.colors[i] << ", not " << jetOfDepth(z);
            fault(where.str() + colour.str());
        }
    }
    if (colors == SceneColors::camera) {
        // The newest colour frame goes with the newest depth frame, and a recording may start its
        // two streams a frame apart: the colours are those of this frame or of a neighbour.
        const int period = virtualcam::scene::spherePeriodFrames;
        std::vector<std::string> colourFaults;
        // The modulo wraps at the ends of the cycle, and adding the period keeps the last term
        // from going negative: with a period of 120, frame 0 tries 0, 1 and 119.
        for (const int colorFrame : {frame, (frame + 1) % period, (frame + period - 1) % period}) {
            std::ostringstream found;
            int count = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                const virtualcam::SceneHit hit =
                    virtualcam::tracePixel(pixels[i].u, pixels[i].v, width, height, hfov, vfov, colorFrame);
                const virtualcam::SceneColor sceneColor = virtualcam::colorOf(hit.object);
                const cv::Vec3b expected(sceneColor.r, sceneColor.g, sceneColor.b);
                if (cloud.colors[i] != expected && ++count <= 5) {
                    found << "point " << i << " at pixel (" << pixels[i].u << ", " << pixels[i].v << ") is coloured "
                          << cloud.colors[i] << ", not " << expected << " (colours of frame " << colorFrame << "); ";
                }
            }
            // One frame that fits every point is enough, and it discards the mismatches noted for
            // those tried before. If none fits, each tried frame adds one fault, however many
            // points differ.
            if (count == 0) {
                colourFaults.clear();
                break;
            }
            colourFaults.push_back(found.str());
        }
        for (const std::string& text : colourFaults) {
            fault(text);
        }
    }
    const auto uncovered = static_cast<int>(std::count(taken.begin(), taken.end(), false));
    if (uncovered > 0) {
        fault(std::to_string(uncovered) + " pixels have no point");
        match.faults += uncovered - 1;
    }
    match.firstFaults = faults.str();
    return match;
}
