// The point splatting's projection, nearest point and picture, against what OpenGL does with
// points: the pixel a point lands on, the k x k pixels of a point of size k, clipping, depth.
#include "PointSplatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

// An orthographic view of x and y in [-1, 1] onto a window, depth z in [-1, 1] from near to far.
const cv::Matx44d identity = cv::Matx44d::eye();

struct Splatted {
    SplatBuffer buffer;
    // RGBA of window pixel (x, y), rows from the bottom; 0 where nothing was drawn.
    std::uint32_t colorAt(int x, int y) const
    {
        const cv::Rect& c = buffer.covered;
        if (!c.contains(cv::Point(x, y))) {
            return 0;
        }
        return buffer.colors[static_cast<std::size_t>((y - c.y) * c.width + (x - c.x))];
    }
    float depthAt(int x, int y) const
    {
        const cv::Rect& c = buffer.covered;
        return buffer.depths[static_cast<std::size_t>((y - c.y) * c.width + (x - c.x))];
    }
};

Splatted splat(const cv::Mat& points, const cv::Mat& colors, int pointSize = 1, cv::Size window = {8, 8},
               const cv::Matx44d& clip = identity)
{
    Splatted result;
    clearSplats(result.buffer, window);
    splatPoints(points, clip, pointSize, result.buffer);
    resolveSplats(result.buffer, colors);
    return result;
}

cv::Mat row(std::initializer_list<cv::Vec3f> points)
{
    cv::Mat image(1, static_cast<int>(points.size()), CV_32FC3);
    int i = 0;
    for (const cv::Vec3f& p : points) {
        image.at<cv::Vec3f>(0, i++) = p;
    }
    return image;
}

cv::Mat colorsOf(std::initializer_list<cv::Vec3b> bgr)
{
    cv::Mat image(1, static_cast<int>(bgr.size()), CV_8UC3);
    int i = 0;
    for (const cv::Vec3b& c : bgr) {
        image.at<cv::Vec3b>(0, i++) = c;
    }
    return image;
}

constexpr std::uint32_t opaqueRed = 0xff0000ffu;  // RGBA bytes r, g, b, a
constexpr std::uint32_t opaqueBlue = 0xffff0000u;

struct LandingCase {
    const char* name;
    cv::Vec3f point;
    cv::Point pixel;  // in an 8 x 8 window
};

void PrintTo(const LandingCase& c, std::ostream* os)
{
    *os << c.name;
}

class PointLanding : public ::testing::TestWithParam<LandingCase> {};

// x and y of -1 to 1 span the window's 8 pixels; a point lands on the pixel it falls in.
TEST_P(PointLanding, IsThePixelItFallsIn)
{
    const LandingCase& c = GetParam();
    const Splatted s = splat(row({c.point}), colorsOf({{0, 0, 255}}));
    ASSERT_EQ(s.buffer.covered, cv::Rect(c.pixel, cv::Size(1, 1)));
    EXPECT_EQ(s.colorAt(c.pixel.x, c.pixel.y), opaqueRed);
}

INSTANTIATE_TEST_SUITE_P(Pixels, PointLanding,
                         ::testing::Values(LandingCase{"lowerLeft", {-0.99f, -0.99f, 0.0f}, {0, 0}},
                                           LandingCase{"upperRight", {0.99f, 0.99f, 0.0f}, {7, 7}},
                                           LandingCase{"justRightOfTheMiddle", {0.01f, -0.01f, 0.0f}, {4, 3}},
                                           LandingCase{"onThePixelsEdge", {0.25f, 0.5f, 0.0f}, {5, 6}}),
                         [](const auto& landing) { return std::string(landing.param.name); });

TEST(PointSplatting, KeepsTheNearestWhicheverComesFirst)
{
    for (const bool nearFirst : {true, false}) {
        const cv::Vec3f nearPoint(0.1f, 0.1f, -0.5f);
        const cv::Vec3f farPoint(0.1f, 0.1f, 0.5f);
        const cv::Vec3b red(0, 0, 255), blue(255, 0, 0);
        const Splatted s = nearFirst ? splat(row({nearPoint, farPoint}), colorsOf({red, blue}))
                                     : splat(row({farPoint, nearPoint}), colorsOf({blue, red}));
        EXPECT_EQ(s.colorAt(4, 4), opaqueRed) << "near first: " << nearFirst;
        // Window depth runs from 0 at the near plane to 1 at the far one.
        EXPECT_FLOAT_EQ(s.depthAt(4, 4), 0.25f);
    }
}

TEST(PointSplatting, OfPointsAtOneDepthKeepsTheLaterAsOpenGLDoes)
{
    const Splatted s = splat(row({{0.1f, 0.1f, 0.2f}, {0.12f, 0.1f, 0.2f}}), colorsOf({{255, 0, 0}, {0, 0, 255}}));
    EXPECT_EQ(s.colorAt(4, 4), opaqueRed);
}

TEST(PointSplatting, LeavesOutWhatOpenGLClips)
{
    // Behind the eye (w < 0), beyond the far plane, before the near one, beside the window,
    // and no point at all.
    cv::Matx44d flipped = identity;
    flipped(3, 3) = -1.0;
    const cv::Mat colors = colorsOf({{0, 0, 255}});
    EXPECT_TRUE(splat(row({{0.0f, 0.0f, 0.0f}}), colors, 1, {8, 8}, flipped).buffer.covered.empty());
    for (const cv::Vec3f& p : {cv::Vec3f(0, 0, 1.01f), cv::Vec3f(0, 0, -1.01f), cv::Vec3f(1.01f, 0, 0),
                               cv::Vec3f(0, -1.01f, 0), cv::Vec3f(0, 0, nan)}) {
        EXPECT_TRUE(splat(row({p}), colors).buffer.covered.empty()) << p;
    }
}

// As OpenGL draws a point of size k: the k x k pixels whose centres lie within k / 2 of it.
TEST(PointSplatting, APointOfSizeKCoversKByKPixels)
{
    const cv::Mat colors = colorsOf({{255, 0, 0}});
    // Window x 4.3 and y 4.3: pixels 4 (size 1), 3 to 4 (size 2), 3 to 5 (size 3).
    const cv::Mat point = row({{0.075f, 0.075f, 0.0f}});
    EXPECT_EQ(splat(point, colors, 1).buffer.covered, cv::Rect(4, 4, 1, 1));
    EXPECT_EQ(splat(point, colors, 2).buffer.covered, cv::Rect(3, 3, 2, 2));
    EXPECT_EQ(splat(point, colors, 3).buffer.covered, cv::Rect(3, 3, 3, 3));
    const Splatted three = splat(point, colors, 3);
    for (int y = 3; y < 6; ++y) {
        for (int x = 3; x < 6; ++x) {
            EXPECT_EQ(three.colorAt(x, y), opaqueBlue) << x << "," << y;
        }
    }
    // At the window's edge the point is cut, not moved.
    EXPECT_EQ(splat(row({{-0.99f, 0.99f, 0.0f}}), colors, 3).buffer.covered, cv::Rect(0, 6, 2, 2));
}

TEST(PointSplatting, EachFrameStartsEmpty)
{
    SplatBuffer buffer;
    clearSplats(buffer, {8, 8});
    splatPoints(row({{-0.9f, -0.9f, 0.0f}}), identity, 1, buffer);
    resolveSplats(buffer, colorsOf({{0, 0, 255}}));
    splatPoints(row({{0.9f, 0.9f, 0.0f}, {0.6f, 0.9f, 0.0f}}), identity, 1, buffer);
    resolveSplats(buffer, colorsOf({{0, 0, 255}, {0, 0, 255}}));
    ASSERT_EQ(buffer.covered, cv::Rect(6, 7, 2, 1));
    EXPECT_EQ(buffer.colors[0], opaqueRed);
    EXPECT_EQ(buffer.colors[1], opaqueRed);
    // The first frame's point is gone from the nearest points.
    EXPECT_EQ(buffer.nearest[0], SplatBuffer::emptyPixel);
}

TEST(PointSplatting, HolesBetweenPointsAreTransparent)
{
    const Splatted s = splat(row({{-0.9f, 0.0f, 0.0f}, {0.9f, 0.0f, 0.0f}}), colorsOf({{0, 0, 255}, {0, 0, 255}}));
    ASSERT_EQ(s.buffer.covered, cv::Rect(0, 4, 8, 1));
    for (int x = 1; x < 7; ++x) {
        EXPECT_EQ(s.colorAt(x, 4) >> 24, 0u) << x;
    }
}

}  // namespace

namespace {

// A wall square on to its camera, a point per pixel of a depth image of `size` at depth `z`, seen
// through a perspective projection whose window shows `zoom` times the depth image's field.
struct Wall {
    cv::Mat points;
    cv::Mat colors;
    float pixelAngle = 0.0f;
};

Wall wallOf(cv::Size size, float z)
{
    Wall wall;
    wall.pixelAngle = 2.0f / static_cast<float>(size.width);  // a field of view of 90 degrees across
    wall.points.create(size, CV_32FC3);
    for (int v = 0; v < size.height; ++v) {
        for (int u = 0; u < size.width; ++u) {
            wall.points.at<cv::Vec3f>(v, u) = {
                (static_cast<float>(u) - 0.5f * static_cast<float>(size.width)) * wall.pixelAngle * z,
                (static_cast<float>(v) - 0.5f * static_cast<float>(size.height)) * wall.pixelAngle * z, z};
        }
    }
    wall.colors = cv::Mat(size, CV_8UC3, cv::Scalar(200, 100, 50));
    return wall;
}

// OpenGL's perspective projection looking down +z (mirrored into its -z), its vertical field
// tan(half) = `tangent`, for a window of `aspect` width to height.
cv::Matx44d perspective(double tangent, double aspect)
{
    const double near = 0.1;
    const double far = 100.0;
    return cv::Matx44d(1.0 / (tangent * aspect), 0, 0, 0,                                    //
                       0, 1.0 / tangent, 0, 0,                                               //
                       0, 0, (far + near) / (far - near), -2.0 * far * near / (far - near),  //
                       0, 0, 1, 0);
}

int emptyPixels(const SplatBuffer& buffer, cv::Rect inside)
{
    int empty = 0;
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        for (int x = inside.x; x < inside.x + inside.width; ++x) {
            const cv::Point at(x - buffer.covered.x, y - buffer.covered.y);
            const bool drawn =
                buffer.covered.contains({x, y})
                && (buffer.colors[static_cast<std::size_t>(at.y * buffer.covered.width + at.x)] >> 24) != 0;
            empty += drawn ? 0 : 1;
        }
    }
    return empty;
}

struct FootprintCase {
    const char* name;
    cv::Size window;  // the depth image is 160 x 120
    double zoom;      // the window shows the field's 1 / zoom
};

class Footprint : public testing::TestWithParam<FootprintCase> {};

// Seen from its camera, the wall is drawn whole, with no pixel of background between its points,
// at the window's size and close up; with the point size alone, lines of background cross it.
TEST_P(Footprint, DrawsASurfaceSeenFromItsCameraWhole)
{
    const FootprintCase& c = GetParam();
    const cv::Size depth(160, 120);
    const Wall wall = wallOf(depth, 2.0f);
    const double aspect = static_cast<double>(c.window.width) / c.window.height;
    // The depth image's vertical half field is 60 pixels of its 80 across at tan 1.
    const cv::Matx44d clip = perspective(0.75 / c.zoom, aspect);
    const cv::Rect inner(2, 2, c.window.width - 4, c.window.height - 4);

    SplatBuffer sized;
    clearSplats(sized, c.window);
    splatPoints(wall.points, clip, 1, sized, wall.pixelAngle);
    resolveSplats(sized, wall.colors);
    EXPECT_EQ(emptyPixels(sized, inner), 0);

    SplatBuffer fixed;
    clearSplats(fixed, c.window);
    splatPoints(wall.points, clip, 1, fixed);
    resolveSplats(fixed, wall.colors);
    EXPECT_GT(emptyPixels(fixed, inner), inner.area() / 50) << "the point size alone would have drawn it whole too";
}

INSTANTIATE_TEST_SUITE_P(Views, Footprint,
                         testing::Values(FootprintCase{"ALittleLargerThanTheImage", {170, 128}, 1.0},
                                         FootprintCase{"CloseUp", {160, 120}, 6.0}),
                         [](const testing::TestParamInfo<FootprintCase>& param) { return param.param.name; });

// Far off, where a depth pixel's footprint is a fraction of a window pixel, a point is the size asked for.
TEST(Footprint, FarOffAPointIsTheSizeAskedFor)
{
    const Wall wall = wallOf({160, 120}, 2.0f);
    const cv::Matx44d clip = perspective(0.75 * 8.0, 160.0 / 120.0);
    SplatBuffer sized;
    clearSplats(sized, {160, 120});
    splatPoints(wall.points, clip, 1, sized, wall.pixelAngle);
    SplatBuffer fixed;
    clearSplats(fixed, {160, 120});
    splatPoints(wall.points, clip, 1, fixed);
    EXPECT_EQ(sized.covered, fixed.covered);
    EXPECT_EQ(sized.nearest, fixed.nearest);
}

}  // namespace
