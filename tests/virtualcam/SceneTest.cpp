// The built-in scene: what every pixel shows follows from SyntheticScene.h, and the library's
// own depth-to-world converter puts each depth pixel back on the surface it came from.

#include "NominalCamera.h"
#include "OniSession.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

using namespace virtualcam;

const double hfov = nominalHfov;
const double vfov = nominalVfov;

// The scene's depth in whole millimetres, from the renderer itself. Comparing a stream with it
// checks unit, size and mirroring, not the geometry; the tests that go through the converter or a
// hand-worked ray check that. A newly created Mat has no gaps between rows, so the pointer to row
// 0 is enough for the renderer.
cv::Mat expectedDepth(int width, int height, int frameIndex)
{
    cv::Mat depth(height, width, CV_16UC1);
    renderSceneDepth(width, height, hfov, vfov, frameIndex, depth.ptr<std::uint16_t>());
    return depth;
}

cv::Mat expectedColor(int width, int height, int frameIndex)
{
    cv::Mat rgb(height, width, CV_8UC3);
    renderSceneColor(width, height, hfov, vfov, frameIndex, rgb.ptr<std::uint8_t>());
    return rgb;
}

// Red first, as the streams' colour frames and expectedColor have it, not OpenCV's usual blue
// first.
cv::Vec3b pixelOf(SceneColor color)
{
    return {color.r, color.g, color.b};
}

// Holds one session with its device and both streams. A test calls open and then start, or starts
// the depth stream alone when it needs no colour. Both helpers use ASSERT, which returns from the
// helper and not from the test, so calls are wrapped in ASSERT_NO_FATAL_FAILURE to stop the test
// there.
class BuiltInScene : public testing::Test {
protected:
    void open(const Environment& settings)
    {
        // Replaces any session still held, which would shut the library down under the old
        // handles; a test that opens twice must call TearDown in between.
        session_.emplace(settings);
        device_ = openDevice();
        ASSERT_TRUE(device_) << oniGetExtendedError();
        depth_ = createStream(device_, ONI_SENSOR_DEPTH);
        color_ = createStream(device_, ONI_SENSOR_COLOR);
        ASSERT_TRUE(depth_ && color_);
    }

    void start()
    {
        ASSERT_EQ(oniStreamStart(depth_.get()), ONI_STATUS_OK);
        ASSERT_EQ(oniStreamStart(color_.get()), ONI_STATUS_OK);
    }

    // Streams go before their device, and the device before the library is shut down. A test may
    // also call this itself to end one session and begin another.
    void TearDown() override
    {
        color_.reset();
        depth_.reset();
        device_.reset();
        session_.reset();
    }

    // Declared first, so it is destroyed last, after the handles that need the library. It is
    // optional because the settings are known only inside each test.
    std::optional<OniSession> session_;
    Device device_;
    Stream depth_;
    Stream color_;
};

TEST_F(BuiltInScene, ShowsTheWallFloorAndBoxWhereTheGeometrySaysAtKnownPixels)
{
    ASSERT_NO_FATAL_FAILURE(open({{"VIRTUALCAM_FPS", "0"}}));
    ASSERT_NO_FATAL_FAILURE(start());
    const Frame frame = readFrame(depth_);
    const Frame colorFrame = readFrame(color_);
    ASSERT_TRUE(frame && colorFrame);
    // Mat::at takes the row before the column. At (240, 320) both 240/480 and 320/640 are one
    // half, so the ray has no slope in either direction and runs along the optical axis.
    const cv::Mat depth = imageOf(*frame.get(), CV_16UC1);
    const cv::Mat rgb = imageOf(*colorFrame.get(), CV_8UC3);

    // The optical axis meets the back wall.
    EXPECT_EQ(depth.at<std::uint16_t>(240, 320), scene::wallZ);
    EXPECT_EQ(rgb.at<cv::Vec3b>(240, 320), pixelOf(scene::wallColor));

    // The bottom row sees the floor where the ray drops to its height.
    const double down = (0.5 - 479.0 / 480.0) * 2.0 * std::tan(vfov / 2.0);
    EXPECT_EQ(depth.at<std::uint16_t>(479, 320), std::lround(scene::floorY / down));
    EXPECT_EQ(rgb.at<cv::Vec3b>(479, 320), pixelOf(scene::floorColor));

    // The ray through (87, 430) meets the box's front face at X = -800.6, Y = -651.4.
    EXPECT_EQ(depth.at<std::uint16_t>(430, 87), scene::boxMinZ);
    EXPECT_EQ(rgb.at<cv::Vec3b>(430, 87), pixelOf(scene::boxColor));
}

// How far a world point lies from the surface of the object, worked out from the scene's
// measures alone; depth is rounded to whole millimetres.
double distanceFromSurface(SceneObject object, const cv::Point3d& point, int frameIndex)
{
    // The sphere needs the frame index because its centre moves; the other objects stand still.
    switch (object) {
    case SceneObject::wall:
        return std::abs(point.z - scene::wallZ);
    case SceneObject::floor:
        return std::abs(point.y - scene::floorY);
    case SceneObject::sphere:
        return std::abs(cv::norm(point - cv::Point3d(sphereCentreX(frameIndex), scene::sphereY, scene::sphereZ))
                        - scene::sphereRadius);
    case SceneObject::box: {
        // Outside the box by more than the rounding, or off all of the faces the camera sees.
        const double outside =
            std::max({scene::boxMinX - point.x, point.x - scene::boxMaxX, scene::boxMinY - point.y,
                      point.y - scene::boxMaxY, scene::boxMinZ - point.z, point.z - scene::boxMaxZ, 0.0});
        // The right, top and front faces are the ones in view. Each distance here is to the face's
        // whole plane, which runs on past the box's edges.
        const double offFaces = std::min({std::abs(point.x - scene::boxMaxX), std::abs(point.y - scene::boxMaxY),
                                          std::abs(point.z - scene::boxMinZ)});
        // Both measures are needed. A point in the front face's plane but 40 mm beyond the box's
        // right edge is 0 off the planes and 40 outside; one 30 mm behind the front face, deep
        // within the box, is 0 outside and 30 off the faces. The larger value catches either.
        return std::max(outside, offFaces);
    }
    case SceneObject::nothing:
        break;
    }
    // An object without a surface fails any tolerance.
    return std::numeric_limits<double>::infinity();
}

// Each stream's first frame, pixel by pixel: the colour names an object, and the depth, through
// the library's converter, puts the pixel on that object's surface.
TEST_F(BuiltInScene, EveryPixelLiesOnTheSurfaceItsColourNames)
{
    // With a single frame both streams show the same moment. The sphere moves between frames, so
    // colour from one and depth from another would disagree along its edge.
    ASSERT_NO_FATAL_FAILURE(open({{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_FRAMES", "1"}}));
    ASSERT_NO_FATAL_FAILURE(start());
    const Frame depthFrame = readFrame(depth_);
    const Frame colorFrame = readFrame(color_);
    ASSERT_TRUE(depthFrame && colorFrame);
    ASSERT_EQ(depthFrame->frameIndex, colorFrame->frameIndex);
    const cv::Mat depth = imageOf(*depthFrame.get(), CV_16UC1);
    const cv::Mat rgb = imageOf(*colorFrame.get(), CV_8UC3);
    const SceneObject objects[] = {SceneObject::wall, SceneObject::floor, SceneObject::box, SceneObject::sphere};
    // Counts by position in objects, so the two arrays must keep the same order and length.
    int seen[4] = {0, 0, 0, 0};
    int faults = 0;
    for (int v = 0; v < depth.rows; ++v) {
        for (int u = 0; u < depth.cols; ++u) {
            // Colours are compared exactly; a pixel that was blended or has its channels swapped
            // names no object and counts as a fault.
            const auto named = std::find_if(std::begin(objects), std::end(objects), [&](SceneObject o) {
                return rgb.at<cv::Vec3b>(v, u) == pixelOf(colorOf(o));
            });
            float x = 0.0f;
            float y = 0.0f;
            float z = 0.0f;
            oniCoordinateConverterDepthToWorld(depth_.get(), static_cast<float>(u), static_cast<float>(v),
                                               depth.at<std::uint16_t>(v, u), &x, &y, &z);
            const double off = named == std::end(objects)
                                   ? std::numeric_limits<double>::infinity()
                                   : distanceFromSurface(*named, cv::Point3d(x, y, z), depthFrame->frameIndex);
            // Rounding depth by up to half a millimetre shifts the point along its slanted ray by
            // slightly more than that, which 2 mm comfortably covers.
            if (off > 2.0) {
                // All faults are counted but five at most are described, since a wholly wrong 640
                // x 480 frame would otherwise print 307,200 failures.
                if (++faults <= 5) {
                    ADD_FAILURE() << "pixel (" << u << ", " << v << ") at (" << x << ", " << y << ", " << z << ") is "
                                  << off << " mm off the surface its colour names";
                }
            } else {
                // The search result is a real position here: a colour without an object gave
                // infinity and took the branch above.
                ++seen[named - std::begin(objects)];
            }
        }
    }
    EXPECT_EQ(faults, 0);
    // Without this an object missing from the picture would go unnoticed, as the remaining pixels
    // could all still lie on their surfaces.
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(seen[i], 500) << "object " << static_cast<int>(objects[i]) << " hardly visible";
    }
}

// Works on the renderer alone, without opening a device, so a failure here points at the scene and
// not at the streams.
TEST_F(BuiltInScene, SeesEveryObjectAndNothingElse)
{
    const cv::Mat rgb = expectedColor(640, 480, 0);
    for (const SceneObject object : {SceneObject::wall, SceneObject::floor, SceneObject::box, SceneObject::sphere}) {
        const cv::Vec3b color = pixelOf(colorOf(object));
        cv::Mat matches;
        // Equal lower and upper bounds make inRange an exact match; the mask is 255 where the
        // colour agrees and 0 elsewhere.
        cv::inRange(rgb, color, color, matches);
        EXPECT_GT(cv::countNonZero(matches), 500) << "object " << static_cast<int>(object) << " hardly visible";
    }
    // Zero is how a depth image says that nothing was measured.
    cv::Mat depthZero;
    cv::inRange(expectedDepth(640, 480, 0), 0, 0, depthZero);
    EXPECT_EQ(cv::countNonZero(depthZero), 0) << "the wall leaves no pixel without depth";
}

TEST_F(BuiltInScene, GivesDepthInTheStreamsUnitAndColourAtItsOwnSize)
{
    // Format 101 is OpenNI's depth in units of 100 micrometres, so a surface at 3000 mm must
    // arrive as 30000.
    ASSERT_NO_FATAL_FAILURE(open({{"VIRTUALCAM_FPS", "0"},
                                  {"VIRTUALCAM_DEPTH_FORMAT", "101"},
                                  {"VIRTUALCAM_DEPTH_SIZE", "160x120"},
                                  {"VIRTUALCAM_COLOR_SIZE", "320x240"}}));
    ASSERT_NO_FATAL_FAILURE(start());
    const Frame depth = readFrame(depth_);
    const Frame color = readFrame(color_);
    ASSERT_TRUE(depth && color);
    // OpenCV saturates this product, so a depth above 6553.5 mm would be expected as 65535.
    const cv::Mat tenths = expectedDepth(160, 120, depth->frameIndex) * 10;
    EXPECT_EQ(cv::norm(imageOf(*depth.get(), CV_16UC1), tenths, cv::NORM_INF), 0.0);
    // Each stream is compared at its own frame index, since the two need not deliver the same one.
    // NORM_INF is the largest difference of any channel, so zero means identical images.
    EXPECT_EQ(cv::norm(imageOf(*color.get(), CV_8UC3), expectedColor(320, 240, color->frameIndex), cv::NORM_INF), 0.0);
}

TEST_F(BuiltInScene, MirroredFramesAreFlippedLeftToRight)
{
    ASSERT_NO_FATAL_FAILURE(open({{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_DEPTH_SIZE", "160x120"}}));
    // Set before the streams start, so the first frame read is already mirrored.
    ASSERT_EQ(setIntProperty(depth_, ONI_STREAM_PROPERTY_MIRRORING, 1), ONI_STATUS_OK);
    ASSERT_EQ(setIntProperty(color_, ONI_STREAM_PROPERTY_MIRRORING, 1), ONI_STATUS_OK);
    ASSERT_NO_FATAL_FAILURE(start());
    const Frame depth = readFrame(depth_);
    const Frame color = readFrame(color_);
    ASSERT_TRUE(depth && color);
    cv::Mat flippedDepth;
    cv::Mat flippedColor;
    cv::flip(expectedDepth(160, 120, depth->frameIndex), flippedDepth, 1);
    // Colour is expected at 160x120 too, although the settings give a size for depth alone. Flip
    // code 1 swaps columns: column 0 trades places with column 159.
    cv::flip(expectedColor(160, 120, color->frameIndex), flippedColor, 1);
    EXPECT_EQ(cv::norm(imageOf(*depth.get(), CV_16UC1), flippedDepth, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(imageOf(*color.get(), CV_8UC3), flippedColor, cv::NORM_INF), 0.0);
}

// The sphere's pixels, as world points through the library's converter.
std::vector<cv::Point3d> spherePoints(const Stream& depthStream, const OniFrame& depthFrame)
{
    // The colours that pick out the sphere are rendered for the depth frame's own size and index,
    // so the caller needs no colour stream and no matching colour frame.
    const cv::Mat depth = imageOf(depthFrame, CV_16UC1);
    const cv::Mat rgb = expectedColor(depth.cols, depth.rows, depthFrame.frameIndex);
    std::vector<cv::Point3d> points;
    for (int v = 0; v < depth.rows; ++v) {
        for (int u = 0; u < depth.cols; ++u) {
            if (rgb.at<cv::Vec3b>(v, u) != pixelOf(scene::sphereColor)) {
                continue;
            }
            float x = 0.0f;
            float y = 0.0f;
            float z = 0.0f;
            oniCoordinateConverterDepthToWorld(depthStream.get(), static_cast<float>(u), static_cast<float>(v),
                                               depth.at<std::uint16_t>(v, u), &x, &y, &z);
            points.emplace_back(x, y, z);
        }
    }
    return points;
}

TEST_F(BuiltInScene, SphereMovesAndItsPixelsLieOnItsSurfaceInWorldCoordinates)
{
    ASSERT_NO_FATAL_FAILURE(open({{"VIRTUALCAM_FPS", "0"}}));
    ASSERT_EQ(oniStreamStart(depth_.get()), ONI_STATUS_OK);
    const Frame first = readFrame(depth_);
    ASSERT_TRUE(first);
    Frame later;
    // Reads on until the sphere's centre has moved more than 200 mm. The limit of 500 frames turns
    // a sphere that stands still into a failure at the assertion below instead of an endless loop.
    for (int attempt = 0; attempt < 500; ++attempt) {
        later = readFrame(depth_);
        ASSERT_TRUE(later);
        if (std::abs(sphereCentreX(later->frameIndex) - sphereCentreX(first->frameIndex)) > 200.0) {
            break;
        }
    }
    ASSERT_GT(std::abs(sphereCentreX(later->frameIndex) - sphereCentreX(first->frameIndex)), 200.0);

    double meanX[2] = {0.0, 0.0};
    int which = 0;
    const Frame* const frames[] = {&first, &later};
    for (const Frame* frame : frames) {
        const auto points = spherePoints(depth_, *frame->get());
        // Enough points for the mean to say something, and proof that the loop below checks more
        // than an empty list.
        ASSERT_GT(points.size(), 1000u);
        const cv::Point3d centre(sphereCentreX((*frame)->frameIndex), scene::sphereY, scene::sphereZ);
        for (const auto& point : points) {
            // Depth is rounded to whole millimetres.
            ASSERT_NEAR(cv::norm(point - centre), scene::sphereRadius, 2.0) << "frame " << (*frame)->frameIndex;
            // Each point adds its share, so the sum is the mean X once the loop ends.
            meanX[which] += point.x / static_cast<double>(points.size());
        }
        ++which;
    }
    // The visible half of the sphere follows its centre.
    const double moved = sphereCentreX(later->frameIndex) - sphereCentreX(first->frameIndex);
    // The camera sees a slightly different part of the sphere as it moves, so the mean does not
    // shift by exactly as much as the centre. The 60 mm allowed stays well below the 200 mm
    // required, so points that stood still would fail.
    EXPECT_NEAR(meanX[1] - meanX[0], moved, 60.0);
}

TEST_F(BuiltInScene, FloorAndWallPixelsLieOnTheirPlanesInWorldCoordinates)
{
    ASSERT_NO_FATAL_FAILURE(open({{"VIRTUALCAM_FPS", "0"}}));
    ASSERT_EQ(oniStreamStart(depth_.get()), ONI_STATUS_OK);
    const Frame frame = readFrame(depth_);
    ASSERT_TRUE(frame);
    const cv::Mat depth = imageOf(*frame.get(), CV_16UC1);
    const cv::Mat rgb = expectedColor(640, 480, frame->frameIndex);
    int floorPixels = 0;
    // Every seventh row and column gives 69 x 92 = 6348 samples, spread over the whole picture.
    for (int v = 0; v < depth.rows; v += 7) {
        for (int u = 0; u < depth.cols; u += 7) {
            float x = 0.0f;
            float y = 0.0f;
            float z = 0.0f;
            oniCoordinateConverterDepthToWorld(depth_.get(), static_cast<float>(u), static_cast<float>(v),
                                               depth.at<std::uint16_t>(v, u), &x, &y, &z);
            if (rgb.at<cv::Vec3b>(v, u) == pixelOf(scene::floorColor)) {
                ASSERT_NEAR(y, scene::floorY, 1.0) << u << "," << v;
                ++floorPixels;
            } else if (rgb.at<cv::Vec3b>(v, u) == pixelOf(scene::wallColor)) {
                // For the wall, world Z is the depth itself, so half a millimetre admits the
                // rounding and no more. The floor's Y above is the depth times the ray's slope and
                // gets a wider margin.
                ASSERT_NEAR(z, scene::wallZ, 0.5) << u << "," << v;
            }
        }
    }
    EXPECT_GT(floorPixels, 100);
}

// The noise of a frame: its depth less the scene's, in millimetres.
cv::Mat noiseOf(const OniFrame& frame)
{
    // Both images become doubles before the subtraction, because 16-bit unsigned values would
    // saturate at zero: 2995 - 3000 must give -5, not 0. The frame must be in millimetres, as
    // expectedDepth is.
    cv::Mat measured;
    cv::Mat exact;
    imageOf(frame, CV_16UC1).convertTo(measured, CV_64F);
    expectedDepth(frame.width, frame.height, frame.frameIndex).convertTo(exact, CV_64F);
    return measured - exact;
}

TEST_F(BuiltInScene, DepthNoiseHasTheSigmaAskedForIndependentlyPerFrameAndTheSameForAFrameIndex)
{
    ASSERT_NO_FATAL_FAILURE(open({{"VIRTUALCAM_FRAMES", "2"}, {"VIRTUALCAM_DEPTH_NOISE", "6"}}));
    ASSERT_EQ(oniStreamStart(depth_.get()), ONI_STATUS_OK);
    const Frame first = readFrame(depth_);
    const Frame second = readFrame(depth_);
    ASSERT_TRUE(first && second);
    // Shows that neither frame was skipped; the comparisons below rely on holding two different,
    // known indices.
    ASSERT_EQ(first->frameIndex, 0);
    ASSERT_EQ(second->frameIndex, 1);
    const cv::Mat noise = noiseOf(*first.get());
    cv::Scalar mean;
    cv::Scalar sigma;
    cv::meanStdDev(noise, mean, sigma);
    // Rounding to whole millimetres adds a variance of 1/12.
    EXPECT_NEAR(sigma[0], std::sqrt(36.0 + 1.0 / 12.0), 0.1);
    // Over 307,200 pixels the mean of such noise strays by about 6 / 554 = 0.011 mm, so 0.1 leaves
    // ample room. The deviation expected above is the root of 36.083, or 6.007.
    EXPECT_NEAR(mean[0], 0.0, 0.1);
    // Consecutive frames' noise is uncorrelated.
    const cv::Mat nextNoise = noiseOf(*second.get());
    // The dot product over both lengths is 1 for the same noise in both frames and near 0 for
    // unrelated noise, where chance alone gives about 1 / 554 = 0.002.
    EXPECT_LT(std::abs(noise.dot(nextNoise)) / (cv::norm(noise) * cv::norm(nextNoise)), 0.02);

    // Another run gives frame 0 the very same noise.
    const cv::Mat firstDepth = imageOf(*first.get(), CV_16UC1).clone();
    // Ends the first session so that open can initialise the library again. The first depth image
    // was cloned because imageOf borrows the frame's buffer.
    TearDown();
    // One frame now instead of two, so the noise may not depend on how many frames are asked for.
    ASSERT_NO_FATAL_FAILURE(open({{"VIRTUALCAM_FRAMES", "1"}, {"VIRTUALCAM_DEPTH_NOISE", "6"}}));
    ASSERT_EQ(oniStreamStart(depth_.get()), ONI_STATUS_OK);
    const Frame again = readFrame(depth_);
    ASSERT_TRUE(again);
    EXPECT_EQ(cv::norm(imageOf(*again.get(), CV_16UC1), firstDepth, cv::NORM_INF), 0.0);
}

}  // namespace
