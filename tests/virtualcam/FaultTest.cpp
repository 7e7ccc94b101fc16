// Each fault the virtual camera can be told to show, as an OpenNI2 program meets it.

#include "NominalCamera.h"
#include "OniSession.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

namespace {

using namespace virtualcam;

const double hfov = nominalHfov;
const double vfov = nominalVfov;

// Draws the picture a colour frame of this index should hold, in red-green-blue order rather than
// OpenCV's usual blue-green-red. The matrix takes rows first and the renderer width first. A
// freshly allocated matrix has no gaps between rows, so one pointer to its first row serves for
// the whole image.
cv::Mat sceneColor(int width, int height, int frameIndex)
{
    cv::Mat rgb(height, width, CV_8UC3);
    renderSceneColor(width, height, hfov, vfov, frameIndex, rgb.ptr<std::uint8_t>());
    return rgb;
}

// Goes through create, start and one read, and stops at the first step that fails, so a missing
// stream is not started. It reports through its result instead of asserting, and the stream is
// released on return. The cases use it to show that a fault on one sensor leaves the other one
// working.
bool startsFrames(const Device& device, OniSensorType type)
{
    const Stream stream = createStream(device, type);
    return stream && oniStreamStart(stream.get()) == ONI_STATUS_OK && readFrame(stream);
}

// True when both angles can be read; a false result means that at least one of the two reads
// failed.
bool fovReadable(const Stream& stream)
{
    return floatProperty(stream, ONI_STREAM_PROPERTY_HORIZONTAL_FOV)
           && floatProperty(stream, ONI_STREAM_PROPERTY_VERTICAL_FOV);
}

// Hands back the library's status instead of asserting success, because some cases expect the call
// to be refused.
int registrationSet(const Device& device, int mode)
{
    return oniDeviceSetProperty(device.get(), ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION, &mode, sizeof mode);
}

// A camera that has stopped sending: nothing more arrives in this long.
constexpr int silenceMs = 400;

// One row of the fault table: the settings that bring the fault about, and the check that
// DoWhatTheySay runs once the library is up with them.
struct FaultCase {
    const char* name;
    Environment settings;
    std::function<void()> check;  // runs inside the session
};

// GoogleTest prints a parameter through this operator in its messages. Without one it would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FaultCase& c)
{
    return out << c.name;
}

// Holds no state: each test keeps its session as a local of the body, so nothing carries over from
// one row to the next.
class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, DoWhatTheySay)
{
    const auto& c = GetParam();
    // The case's own settings come last and win.
    Environment settings{{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_DEPTH_SIZE", "64x48"}};
    // Names may appear twice in the list. For DeliveryStopsAfterNFrames it holds VIRTUALCAM_FPS as
    // 0 and later as 30, and the later entry has to count, so the defaults must stay in front.
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    OniSession session(settings);
    // Starting the library must succeed for every row, even the one without a device: the faults
    // show when devices are listed, opened or read, not here.
    ASSERT_EQ(session.status(), ONI_STATUS_OK) << session.error();
    // The device, stream and frame handles are locals of the check, so they are released when it
    // returns, while the session is still alive.
    c.check();
}

// Builds the table: first the rows written out one by one, then one row for each odd size. It runs
// while tests are being registered, before any session exists, so it may build closures but must
// not call OpenNI2 itself.
std::vector<FaultCase> faultCases()
{
    std::vector<FaultCase> cases{
        {"NoDevice",
         {{"VIRTUALCAM_DEVICE", "absent"}},
         [] {
             // The device must be gone from the list and also refuse to open, since a program may
             // try either way.
             EXPECT_EQ(listedDevices(), 0);
             EXPECT_FALSE(openDevice());
         }},
        {"NoColourSensor",
         {{"VIRTUALCAM_COLOR", "absent"}},
         [] {
             const Device device = openDevice();
             ASSERT_TRUE(device);
             // Here the sensor itself is missing, so its description is null as well. The
             // DepthCreateFails row differs in that the sensor is still described and just the
             // creation of its stream fails.
             EXPECT_EQ(oniDeviceGetSensorInfo(device.get(), ONI_SENSOR_COLOR), nullptr);
             EXPECT_FALSE(createStream(device, ONI_SENSOR_COLOR));
             EXPECT_TRUE(startsFrames(device, ONI_SENSOR_DEPTH));
         }},
        {"DepthCreateFails",
         {{"VIRTUALCAM_FAIL", "depth-create"}},
         [] {
             const Device device = openDevice();
             ASSERT_TRUE(device);
             EXPECT_NE(oniDeviceGetSensorInfo(device.get(), ONI_SENSOR_DEPTH), nullptr) << "the sensor is still there";
             EXPECT_FALSE(createStream(device, ONI_SENSOR_DEPTH));
             EXPECT_TRUE(startsFrames(device, ONI_SENSOR_COLOR));
         }},
        {"ColourCreateFails",
         {{"VIRTUALCAM_FAIL", "color-create"}},
         [] {
             const Device device = openDevice();
             ASSERT_TRUE(device);
             EXPECT_FALSE(createStream(device, ONI_SENSOR_COLOR));
             EXPECT_TRUE(startsFrames(device, ONI_SENSOR_DEPTH));
         }},
        {"DepthStartFails",
         {{"VIRTUALCAM_FAIL", "depth-start"}},
         [] {
             const Device device = openDevice();
             const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
             ASSERT_TRUE(depth);
             // Creation has to succeed and the start has to fail. The failed stream stays open
             // while the colour stream is tried, so the two are also shown to be independent on
             // one device.
             EXPECT_NE(oniStreamStart(depth.get()), ONI_STATUS_OK);
             EXPECT_TRUE(startsFrames(device, ONI_SENSOR_COLOR));
         }},
        {"ColourStartFails",
         {{"VIRTUALCAM_FAIL", "color-start"}},
         [] {
             const Device device = openDevice();
             const Stream color = createStream(device, ONI_SENSOR_COLOR);
             ASSERT_TRUE(color);
             EXPECT_NE(oniStreamStart(color.get()), ONI_STATUS_OK);
             EXPECT_TRUE(startsFrames(device, ONI_SENSOR_DEPTH));
         }},
        {"SeveralFailuresAtOnce",
         {{"VIRTUALCAM_FAIL", "color-start,fov"}},
         [] {
             const Device device = openDevice();
             const Stream color = createStream(device, ONI_SENSOR_COLOR);
             ASSERT_TRUE(color);
             // Two failures joined by a comma must both take effect. The failed start does not end
             // the check, because the created stream can still be asked for its field of view.
             EXPECT_NE(oniStreamStart(color.get()), ONI_STATUS_OK);
             EXPECT_FALSE(fovReadable(color));
         }},
        {"DepthVideoModeUnreadable",
         {{"VIRTUALCAM_FAIL", "video-mode"}},
         [] {
             const Device device = openDevice();
             const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
             const Stream color = createStream(device, ONI_SENSOR_COLOR);
             ASSERT_TRUE(depth && color);
             // This failure touches one property of one sensor: the colour mode and the depth
             // field of view must stay readable.
             EXPECT_FALSE(videoMode(depth));
             EXPECT_TRUE(videoMode(color));
             EXPECT_TRUE(fovReadable(depth));
         }},
        {"FieldOfViewUnsupported",
         {{"VIRTUALCAM_FAIL", "fov"}},
         [] {
             const Device device = openDevice();
             // Unlike the video-mode failure, this one applies to both sensors.
             for (const auto type : {ONI_SENSOR_DEPTH, ONI_SENSOR_COLOR}) {
                 const Stream stream = createStream(device, type);
                 ASSERT_TRUE(stream);
                 EXPECT_FALSE(fovReadable(stream));
                 // The property must also be declared unsupported, so a program that asks first
                 // and one that simply reads come to the same answer. The video mode stays
                 // readable, which keeps the failure to the angles.
                 EXPECT_FALSE(oniStreamIsPropertySupported(stream.get(), ONI_STREAM_PROPERTY_HORIZONTAL_FOV));
                 EXPECT_FALSE(oniStreamIsPropertySupported(stream.get(), ONI_STREAM_PROPERTY_VERTICAL_FOV));
                 EXPECT_TRUE(videoMode(stream));
             }
         }},
        {"RegistrationSupported",
         {},
         [] {
             const Device device = openDevice();
             EXPECT_TRUE(
                 oniDeviceIsImageRegistrationModeSupported(device.get(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR));
             EXPECT_EQ(registrationSet(device, ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR), ONI_STATUS_OK);
             // Starts at a value that is no registration mode, so the comparison below passes only
             // if the read really filled it in. The size goes in as the room available.
             int mode = -1;
             int size = sizeof mode;
             ASSERT_EQ(oniDeviceGetProperty(device.get(), ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION, &mode, &size),
                       ONI_STATUS_OK);
             EXPECT_EQ(mode, ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR);
         }},
        {"RegistrationUnsupported",
         {{"VIRTUALCAM_REGISTRATION", "unsupported"}},
         [] {
             const Device device = openDevice();
             EXPECT_FALSE(
                 oniDeviceIsImageRegistrationModeSupported(device.get(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR));
             // Support is denied and setting the mode is refused too, so a program that skips the
             // question still gets an error. Colour must go on working afterwards.
             EXPECT_NE(registrationSet(device, ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR), ONI_STATUS_OK);
             EXPECT_TRUE(startsFrames(device, ONI_SENSOR_COLOR));
         }},
        {"RegistrationCannotBeSet",
         {{"VIRTUALCAM_REGISTRATION", "fails"}},
         [] {
             const Device device = openDevice();
             EXPECT_TRUE(
                 oniDeviceIsImageRegistrationModeSupported(device.get(), ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR));
             // The treacherous variant: the device claims support just above and then refuses the
             // mode, so a program has to look at the status of the call as well.
             EXPECT_NE(registrationSet(device, ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR), ONI_STATUS_OK);
         }},
        {"DeliveryStopsAfterNFrames",
         {{"VIRTUALCAM_FRAMES", "3"}, {"VIRTUALCAM_FPS", "30"}},
         [] {
             const Device device = openDevice();
             const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
             ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
             int lastIndex = -1;
             // Each frame is released before the next one is read, and the loop ends when a read
             // finds nothing for silenceMs. At 30 frames a second a frame is due about every 33
             // ms, so 400 ms of silence is some twelve missed frames and not just a slow one.
             while (const Frame frame = readFrame(depth, silenceMs)) {
                 lastIndex = frame->frameIndex;
             }
             // Three frames carry the indices 0, 1 and 2. Comparing the last index instead of a
             // count still works if a frame was passed over, and the starting value of -1 makes
             // the test fail when nothing arrived.
             EXPECT_EQ(lastIndex, 2);
         }},
        {"JpegTooWideToEncode",
         {{"VIRTUALCAM_COLOR_FORMAT", "jpeg"}, {"VIRTUALCAM_COLOR_SIZE", "70000x2"}},
         [] {
             const Device device = openDevice();
             const Stream color = createStream(device, ONI_SENSOR_COLOR);
             // JPEG stores width and height in 16 bits, so 70000 is beyond its limit of 65535. The
             // stream must start all the same and then stay silent, and depth must not be
             // affected.
             ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
             EXPECT_FALSE(readFrame(color, silenceMs));
             EXPECT_TRUE(startsFrames(device, ONI_SENSOR_DEPTH));
         }},
        {"NoFramesAtAll",
         {{"VIRTUALCAM_FRAMES", "0"}},
         [] {
             const Device device = openDevice();
             const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
             // Starting succeeds although nothing will follow. A program can tell this from a
             // failed start only by waiting for a frame.
             ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
             EXPECT_FALSE(readFrame(depth, silenceMs));
         }},
    };
    // Sizes without pixels, or too large to send, are reported as they are, and no frame is
    // sent for them.
    for (const auto& [name, size, width, height] :
         {std::tuple{"ZeroSize", "0x0", 0, 0}, std::tuple{"ZeroWidth", "0x480", 0, 480},
          std::tuple{"NegativeHeight", "640x-2", 640, -2},
          std::tuple{"LargestSize", "2147483647x2147483647", 2147483647, 2147483647}}) {
        // Plain copies, because C++17 does not let a lambda capture structured bindings. The
        // closure outlives the loop, so it holds the numbers by value.
        const int w = width;
        const int h = height;
        cases.push_back({name, {{"VIRTUALCAM_DEPTH_SIZE", size}, {"VIRTUALCAM_COLOR_SIZE", size}}, [w, h] {
                             const Device device = openDevice();
                             ASSERT_TRUE(device);
                             for (const auto type : {ONI_SENSOR_DEPTH, ONI_SENSOR_COLOR}) {
                                 const Stream stream = createStream(device, type);
                                 ASSERT_TRUE(stream);
                                 const auto mode = videoMode(stream);
                                 // The reported size must be the configured one, unaltered. Width
                                 // and height are compared one at a time, since the product of two
                                 // values of 2147483647 would overflow an int.
                                 ASSERT_TRUE(mode);
                                 EXPECT_EQ(mode->resolutionX, w);
                                 EXPECT_EQ(mode->resolutionY, h);
                                 ASSERT_EQ(oniStreamStart(stream.get()), ONI_STATUS_OK);
                                 // A passing row waits out the silence once for each sensor, about
                                 // 0.8 s, so every size added to the list makes the run that much
                                 // longer.
                                 EXPECT_FALSE(readFrame(stream, silenceMs));
                             }
                         }});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, testing::ValuesIn(faultCases()),
                         [](const testing::TestParamInfo<FaultCase>& testCase) {
                             // The name becomes part of the test's full name, as in
                             // Table/Faults.DoWhatTheySay/NoDevice, so it must be unique in the
                             // table and made of letters and digits.
                             return std::string(testCase.param.name);
                         });

// ---- Frames of another shape than they claim.

struct ShapeCase {
    const char* name;
    OniSensorType sensor;
    // Set for the depth row too, where it affects just the colour stream that the row does not
    // read.
    const char* colorFormat;
    // Zero marks a compressed image, whose size does not follow from its pixels; the tests branch
    // on it.
    int bytesPerPixel;
};

std::ostream& operator<<(std::ostream& out, const ShapeCase& c)
{
    return out << c.name;
}

// Keeps a whole chain of session, device, stream and frame as members, so a test can read an
// ordinary frame, start over with a misshapen one and compare the two.
class FrameShapes : public testing::TestWithParam<ShapeCase> {
protected:
    // The first frame of the stream under test, with the given VIRTUALCAM_*_FRAME shape.
    void readFirst(const char* shape)
    {
        // The assertions in here return from this helper alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with an empty frame.
        const auto& c = GetParam();
        // With a limit of one frame there is no later one to read by mistake. Two calls in a test
        // therefore show the same moment of the scene and can be compared.
        Environment settings{
            {"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_FRAMES", "1"}, {"VIRTUALCAM_COLOR_FORMAT", c.colorFormat}};
        // A null shape leaves the setting out and gives the ordinary frame that the others are
        // measured against.
        if (shape != nullptr) {
            settings.emplace_back(c.sensor == ONI_SENSOR_DEPTH ? "VIRTUALCAM_DEPTH_FRAME" : "VIRTUALCAM_COLOR_FRAME",
                                  shape);
        }
        // Handles from an earlier call go first, from the innermost outwards, because they belong
        // to a session that is about to end. On the first call all four are empty and this does
        // nothing.
        frame_.reset();
        stream_.reset();
        device_.reset();
        session_.reset();
        session_.emplace(settings);
        device_ = openDevice();
        ASSERT_TRUE(device_) << oniGetExtendedError();
        stream_ = createStream(device_, c.sensor);
        ASSERT_EQ(oniStreamStart(stream_.get()), ONI_STATUS_OK);
        frame_ = readFrame(stream_);
        ASSERT_TRUE(frame_);
    }

    void TearDown() override
    {
        // The same order as in readFirst. It also runs when an assertion has cut the test short.
        frame_.reset();
        stream_.reset();
        device_.reset();
        session_.reset();
    }

    // Optional because the settings are known only inside a test and change between two calls of
    // readFirst. The members are declared from the outermost to the innermost, so their own
    // destruction would run in the right order too.
    std::optional<OniSession> session_;
    Device device_;
    Stream stream_;
    Frame frame_;
};

TEST_P(FrameShapes, ShortFramesHoldHalfTheDataTheirSizeNeeds)
{
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(readFirst(nullptr));
    // Kept as a number because the next readFirst releases the frame it comes from.
    const int wholeSize = frame_->dataSize;
    ASSERT_NO_FATAL_FAILURE(readFirst("short"));
    EXPECT_EQ(frame_->width, 640);
    EXPECT_EQ(frame_->height, 480);
    // The frame still claims 640 x 480 while its data is cut. For depth that is 614400 bytes down
    // to 307200. For JPEG the whole size is whatever the encoder produced, which is why it is
    // measured and not computed.
    EXPECT_EQ(frame_->dataSize, wholeSize / 2);
    // A JPEG has no size per pixel: the product would be 0, and no data could be smaller than
    // that.
    if (c.bytesPerPixel > 0) {
        EXPECT_LT(frame_->dataSize, frame_->width * frame_->height * c.bytesPerPixel);
    }
}

TEST_P(FrameShapes, ZeroFramesHaveNoSizeAndNoData)
{
    // A frame does arrive here, as readFirst insists, but it is empty. That differs from the
    // ZeroSize row of the fault table, where no frame is sent.
    ASSERT_NO_FATAL_FAILURE(readFirst("zero"));
    EXPECT_EQ(frame_->width, 0);
    EXPECT_EQ(frame_->height, 0);
    EXPECT_EQ(frame_->dataSize, 0);
}

TEST_P(FrameShapes, PaddedFramesKeepTheirPixelsBehindALongerStride)
{
    const auto& c = GetParam();
    if (c.bytesPerPixel == 0) {
        ASSERT_NO_FATAL_FAILURE(readFirst("padded"));
        EXPECT_EQ(frame_->width, 640) << "padding means nothing to a compressed image: the frame stays whole";
        // Wraps the frame's bytes as a single row without copying them, so frame_ must stay held
        // until the decoding is done. imdecode returns an empty image for data it cannot read.
        const cv::Mat encoded(1, frame_->dataSize, CV_8UC1, frame_->data);
        EXPECT_FALSE(cv::imdecode(encoded, cv::IMREAD_COLOR).empty());
        return;
    }
    ASSERT_NO_FATAL_FAILURE(readFirst(nullptr));
    const int packedRow = 640 * c.bytesPerPixel;
    ASSERT_EQ(frame_->stride, packedRow);
    // The type describes bytes, so 16-bit depth is compared as two 8-bit channels, which is just
    // as strict.
    const int type = CV_8UC(c.bytesPerPixel);
    // The clone has memory of its own; the next readFirst releases the frame that the picture
    // comes from.
    const cv::Mat packed = imageOf(*frame_.get(), type).clone();

    ASSERT_NO_FATAL_FAILURE(readFirst("padded"));
    // For depth the row grows from 1280 to 1344 bytes, which makes 645120 bytes for 480 rows.
    EXPECT_EQ(frame_->stride, packedRow + 64);
    EXPECT_EQ(frame_->dataSize, frame_->stride * 480);
    // A maximum difference of zero means every byte is equal. Had the rows been taken at the
    // packed length, the second row would start 64 bytes too early and the pictures would differ.
    EXPECT_EQ(cv::norm(imageOf(*frame_.get(), type), packed, cv::NORM_INF), 0.0) << "rows shifted";
}

// Both 4:2:2 formats count two bytes per pixel, since four bytes, two of brightness and two of
// shared colour, serve a pair of pixels.
INSTANTIATE_TEST_SUITE_P(
    Streams, FrameShapes,
    testing::Values(ShapeCase{"Depth", ONI_SENSOR_DEPTH, "rgb888", 2},
                    ShapeCase{"Rgb888", ONI_SENSOR_COLOR, "rgb888", 3},
                    ShapeCase{"Yuv422", ONI_SENSOR_COLOR, "yuv422", 2}, ShapeCase{"Yuyv", ONI_SENSOR_COLOR, "yuyv", 2},
                    ShapeCase{"Gray8", ONI_SENSOR_COLOR, "gray8", 1}, ShapeCase{"Jpeg", ONI_SENSOR_COLOR, "jpeg", 0}),
    [](const testing::TestParamInfo<ShapeCase>& testCase) { return std::string(testCase.param.name); });

TEST(ShortJpeg, IsTheWholeImageCutShort)
{
    OniSession session(
        {{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_COLOR_FORMAT", "jpeg"}, {"VIRTUALCAM_COLOR_FRAME", "short"}});
    const Device device = openDevice();
    const Stream color = createStream(device, ONI_SENSOR_COLOR);
    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
    const Frame frame = readFrame(color);
    ASSERT_TRUE(frame);
    const auto* bytes = static_cast<const std::uint8_t*>(frame->data);
    // Guards the reads at both ends below and keeps the first two bytes apart from the last two.
    ASSERT_GT(frame->dataSize, 4);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    // A JPEG opens with FF D8 and closes with FF D9. The opening must be there and the closing
    // must not, which is what a program sees when an image was cut off on its way.
    EXPECT_FALSE(bytes[frame->dataSize - 2] == 0xFF && bytes[frame->dataSize - 1] == 0xD9) << "the image ends whole";
}

// ---- Colour in other pixel formats.

// BT.601 studio range, as cv::cvtColor decodes YUV 4:2:2.
cv::Vec3d yuvOf(SceneColor c)
{
    // White, with all three at 255, gives 16 + 219 = 235 for brightness and 128 for both colour
    // values, as their factors add up to zero. Pure red gives about 81.5 for brightness and 240
    // for the last value.
    return {16.0 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255.0,
            128.0 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255.0,
            128.0 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255.0};
}

struct FormatCase {
    const char* format;
    OniPixelFormat pixelFormat;
    // Must return an image in red-green-blue order, to match sceneColor. An empty result stands
    // for data that could not be decoded.
    std::function<cv::Mat(const OniFrame&)> decode;  // to RGB
    double tolerance;                                // mean difference per channel, in levels
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c)
{
    return out << c.format;
}

class ColorFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(ColorFormats, CarryTheSceneInTheirOwnEncoding)
{
    const auto& c = GetParam();
    OniSession session({{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_COLOR_FORMAT", c.format}});
    const Device device = openDevice();
    const Stream color = createStream(device, ONI_SENSOR_COLOR);
    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
    const Frame frame = readFrame(color);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->videoMode.pixelFormat, c.pixelFormat);
    const cv::Mat decoded = c.decode(*frame.get());
    // Drawn for the index the frame itself carries, because with frames sent back to back the
    // first one read need not be number 0.
    const cv::Mat expected = sceneColor(640, 480, frame->frameIndex);
    // Has to stop the test here: absdiff throws on images of different sizes, and a JPEG that
    // failed to decode arrives as an empty one.
    ASSERT_EQ(decoded.size(), expected.size());
    cv::Mat difference;
    cv::absdiff(decoded, expected, difference);
    const cv::Scalar mean = cv::mean(difference);
    // The rgb888 tolerance of 1e-9 amounts to equality: a single value off by one level among the
    // 921600 already gives a mean of about 1.1e-6. The other formats lose detail through shared
    // colour or compression and are allowed 2 levels.
    EXPECT_LT((mean[0] + mean[1] + mean[2]) / 3.0, c.tolerance);
}

// The two bytes per pixel are viewed as two channels, the layout cvtColor expects for 4:2:2 data;
// the code passed in decides which byte is brightness.
cv::Mat decodeYuv(const OniFrame& frame, int code)
{
    cv::Mat rgb;
    cv::cvtColor(imageOf(frame, CV_8UC2), rgb, code);
    return rgb;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ColorFormats,
    testing::Values(FormatCase{"rgb888", ONI_PIXEL_FORMAT_RGB888,
                               [](const OniFrame& f) { return imageOf(f, CV_8UC3).clone(); }, 1e-9},
                    FormatCase{"yuv422", ONI_PIXEL_FORMAT_YUV422,
                               [](const OniFrame& f) { return decodeYuv(f, cv::COLOR_YUV2RGB_UYVY); }, 2.0},
                    FormatCase{"yuyv", ONI_PIXEL_FORMAT_YUYV,
                               [](const OniFrame& f) { return decodeYuv(f, cv::COLOR_YUV2RGB_YUYV); }, 2.0},
                    FormatCase{"jpeg", ONI_PIXEL_FORMAT_JPEG,
                               [](const OniFrame& f) {
                                   const cv::Mat encoded(1, f.dataSize, CV_8UC1, f.data);
                                   cv::Mat rgb;
                                   const cv::Mat bgr = cv::imdecode(encoded, cv::IMREAD_COLOR);
                                   // cvtColor throws on an empty image, so a failed decode is
                                   // passed on as an empty result and the size check in the test
                                   // reports it.
                                   if (!bgr.empty()) {
                                       cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
                                   }
                                   return rgb;
                               },
                               2.0}),
    [](const testing::TestParamInfo<FormatCase>& testCase) { return std::string(testCase.param.format); });

TEST(Gray8, IsTheScenesBrightness)
{
    OniSession session({{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_COLOR_FORMAT", "gray8"}});
    const Device device = openDevice();
    const Stream color = createStream(device, ONI_SENSOR_COLOR);
    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
    const Frame frame = readFrame(color);
    ASSERT_TRUE(frame);
    cv::Mat gray;
    cv::cvtColor(sceneColor(640, 480, frame->frameIndex), gray, cv::COLOR_RGB2GRAY);
    // No tolerance here: brightness must match OpenCV's own weighting and rounding of red, green
    // and blue in every pixel.
    EXPECT_EQ(cv::norm(imageOf(*frame.get(), CV_8UC1), gray, cv::NORM_INF), 0.0);
}

struct ByteOrderCase {
    const char* format;
    int lumaFirst;  // offset of the first luma byte in a pair of pixels
    // The offsets of the two colour bytes that both pixels of a pair share, counted from the start
    // of the pair.
    int u;
    int v;
};

// Looks at the raw bytes instead of decoding them, so the byte order is checked without relying on
// OpenCV's conversion.
class YuvByteOrder : public testing::TestWithParam<ByteOrderCase> {};

TEST_P(YuvByteOrder, PlacesLumaAndChromaWhereTheFormatSays)
{
    const auto& c = GetParam();
    OniSession session({{"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_COLOR_FORMAT", c.format}});
    const Device device = openDevice();
    const Stream color = createStream(device, ONI_SENSOR_COLOR);
    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
    const Frame frame = readFrame(color);
    ASSERT_TRUE(frame);
    // The centre of the picture is wall, all of one colour.
    const auto* pair = static_cast<const std::uint8_t*>(frame->data) + 240 * frame->stride + 320 * 2;
    // Column 320 is even, so its offset of 640 bytes is a multiple of four and the pointer stands
    // at the start of a pair. From an odd column the two colour bytes would change places.
    const cv::Vec3d yuv = yuvOf(scene::wallColor);
    EXPECT_NEAR(pair[c.lumaFirst], yuv[0], 1.0);
    // The second pixel's brightness lies two bytes after the first one's in both formats. The
    // margin of one level covers rounding to whole bytes.
    EXPECT_NEAR(pair[c.lumaFirst + 2], yuv[0], 1.0);
    EXPECT_NEAR(pair[c.u], yuv[1], 1.0);
    EXPECT_NEAR(pair[c.v], yuv[2], 1.0);
}

// In yuv422 the four bytes run colour, brightness, colour, brightness, hence 1, 0 and 2; in yuyv
// brightness comes first, hence 0, 1 and 3.
INSTANTIATE_TEST_SUITE_P(Formats, YuvByteOrder,
                         testing::Values(ByteOrderCase{"yuv422", 1, 0, 2}, ByteOrderCase{"yuyv", 0, 1, 3}),
                         [](const testing::TestParamInfo<ByteOrderCase>& testCase) {
                             return std::string(testCase.param.format);
                         });

// ---- Settings and recordings that cannot be used.

struct BadSetupCase {
    const char* name;
    // Puts whatever files the case needs into the folder and returns the settings to start with.
    // It runs before the session is made; cases about a plain setting ignore the folder.
    std::function<Environment(const TemporaryFolder&)> prepare;
    const char* explanation;  // part of the extended error text
};

std::ostream& operator<<(std::ostream& out, const BadSetupCase& c)
{
    return out << c.name;
}

class BadSetups : public testing::TestWithParam<BadSetupCase> {};

TEST_P(BadSetups, LeaveNoDeviceToOpenAndSayWhy)
{
    const auto& c = GetParam();
    // Declared before the session so that it is destroyed after it, and the files stay in place
    // for as long as the library runs.
    TemporaryFolder folder;
    OniSession session(c.prepare(folder));
    // Bad settings do not stop the library from starting. They show when the device is opened, and
    // that is where the reason must be given.
    ASSERT_EQ(session.status(), ONI_STATUS_OK) << session.error();
    EXPECT_FALSE(openDevice());
    // Copied straight after the failed open, before another call into the library can replace the
    // text.
    const std::string error = oniGetExtendedError();
    EXPECT_NE(error.find(c.explanation), std::string::npos) << error;
}

// Writes the two pictures of frame n under the names a sequence uses. An empty matrix leaves its
// file out, which lets a case drop one picture or put a broken file there by hand.
void writeFrame(const TemporaryFolder& folder, int n, const cv::Mat& depth, const cv::Mat& bgr)
{
    if (!depth.empty()) {
        cv::imwrite(folder.file("frame" + std::to_string(n) + "-depth.png"), depth);
    }
    if (!bgr.empty()) {
        cv::imwrite(folder.file("frame" + std::to_string(n) + "-rgb.png"), bgr);
    }
}

// Shared by the cases as the valid half of a frame, so that the other half is the one thing wrong.
// The cases only read these two.
const cv::Mat goodDepth(8, 8, CV_16UC1, cv::Scalar(1000));
const cv::Mat goodRgb(8, 8, CV_8UC3, cv::Scalar(1, 2, 3));

INSTANTIATE_TEST_SUITE_P(
    Table, BadSetups,
    testing::Values(BadSetupCase{"MissingFolder",
                                 [](const TemporaryFolder& f) {
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.file("nowhere")}};
                                 },
                                 "no such folder"},
                    BadSetupCase{"FolderWithoutFrames",
                                 [](const TemporaryFolder& f) {
                                     // The folder exists and a frame's name stands in the text of
                                     // a file, but not as the name of one, so this must count as
                                     // no frames.
                                     std::ofstream(f.file("notes.txt")) << "frame0-depth.png is not here\n";
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.path().string()}};
                                 },
                                 "no frameN-depth.png"},
                    BadSetupCase{"DepthOfEightBits",
                                 [](const TemporaryFolder& f) {
                                     writeFrame(f, 0, cv::Mat(8, 8, CV_8UC1, cv::Scalar(7)), goodRgb);
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.path().string()}};
                                 },
                                 "frame0-depth.png is not a 16-bit single-channel image"},
                    BadSetupCase{"UnreadableDepth",
                                 [](const TemporaryFolder& f) {
                                     // Frame 0 is in order, so the error can only come from
                                     // looking further than the first frame.
                                     writeFrame(f, 0, goodDepth, goodRgb);
                                     std::ofstream(f.file("frame1-depth.png")) << "not a picture";
                                     // The empty depth matrix keeps the broken file written just
                                     // above from being replaced by a good one.
                                     writeFrame(f, 1, cv::Mat(), goodRgb);
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.path().string()}};
                                 },
                                 "cannot read frame1-depth.png"},
                    BadSetupCase{"UnreadableColour",
                                 [](const TemporaryFolder& f) {
                                     writeFrame(f, 0, goodDepth, cv::Mat());
                                     // Begins with the first four bytes of the PNG signature and
                                     // then breaks off into text, so it resembles a PNG at first
                                     // sight and still cannot be decoded.
                                     std::ofstream(f.file("frame0-rgb.png")) << "\x89PNG but no more";
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.path().string()}};
                                 },
                                 "cannot read frame0-rgb.png"},
                    BadSetupCase{"MissingColour",
                                 [](const TemporaryFolder& f) {
                                     writeFrame(f, 0, goodDepth, goodRgb);
                                     writeFrame(f, 1, goodDepth, cv::Mat());
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.path().string()}};
                                 },
                                 "frame1-rgb.png is missing"},
                    BadSetupCase{"ColourOfAnotherSize",
                                 [](const TemporaryFolder& f) {
                                     // Four rows of eight columns: the matrix is given height
                                     // first, while the message says 8x4, width first.
                                     writeFrame(f, 0, goodDepth, cv::Mat(4, 8, CV_8UC3, cv::Scalar(0)));
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.path().string()}};
                                 },
                                 "frame0-rgb.png is 8x4 but its depth image is 8x8"},
                    BadSetupCase{"FramesOfDifferentSizes",
                                 [](const TemporaryFolder& f) {
                                     writeFrame(f, 0, goodDepth, goodRgb);
                                     // Depth and colour agree with each other at 4 x 4, so the
                                     // difference from frame 0 is the only thing left to complain
                                     // about.
                                     writeFrame(f, 1, cv::Mat(4, 4, CV_16UC1, cv::Scalar(5)),
                                                cv::Mat(4, 4, CV_8UC3, cv::Scalar(0)));
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.path().string()}};
                                 },
                                 "frame1-depth.png is 4x4 unlike the frames before it"},
                    BadSetupCase{"Open3dDepthWithoutColour",
                                 [](const TemporaryFolder& f) {
                                     // Both folders are made first, as imwrite does not create
                                     // them. The colour folder stays empty, so depth image 000000
                                     // has no partner.
                                     std::filesystem::create_directories(f.path() / "depth");
                                     std::filesystem::create_directories(f.path() / "color");
                                     cv::imwrite(f.file("depth/000000.png"), goodDepth);
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.path().string()}};
                                 },
                                 "color/ has no image numbered as depth/000000.png"},
                    BadSetupCase{"TumAssociationsNotTimesAndFiles",
                                 [](const TemporaryFolder& f) {
                                     // The second time is left out, giving three fields where a
                                     // line needs four.
                                     std::ofstream(f.file("associations.txt")) << "1.0 rgb/a.png depth/b.png\n";
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.path().string()}};
                                 },
                                 "associations.txt has a line that is not two times and two files"},
                    BadSetupCase{"TumListedFileMissing",
                                 [](const TemporaryFolder& f) {
                                     // The line itself is well formed this time, but neither file
                                     // was written. Both are called 1.0.png, so the expected text
                                     // fits whichever is tried first.
                                     std::ofstream(f.file("associations.txt")) << "1.0 rgb/1.0.png 1.0 depth/1.0.png\n";
                                     return Environment{{"VIRTUALCAM_SEQUENCE", f.path().string()}};
                                 },
                                 "cannot read 1.0.png"},
                    BadSetupCase{"DepthScaleNotANumber",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_DEPTH_SCALE", "mm"}};
                                 },
                                 "VIRTUALCAM_DEPTH_SCALE='mm'"},
                    BadSetupCase{"DepthScaleZero",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_DEPTH_SCALE", "0"}};
                                 },
                                 "VIRTUALCAM_DEPTH_SCALE must be positive"},
                    BadSetupCase{"FpsNotANumber",
                                 [](const TemporaryFolder&) {
                                     // Starts with a valid number; the letters after it must make
                                     // the whole value invalid instead of being dropped.
                                     return Environment{{"VIRTUALCAM_FPS", "30fps"}};
                                 },
                                 "VIRTUALCAM_FPS='30fps'"},
                    BadSetupCase{"SizeWithoutHeight",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_DEPTH_SIZE", "640"}};
                                 },
                                 "VIRTUALCAM_DEPTH_SIZE='640' is not a size WxH"},
                    BadSetupCase{"UnknownColourFormat",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_COLOR_FORMAT", "bgr888"}};
                                 },
                                 "VIRTUALCAM_COLOR_FORMAT='bgr888' is not rgb888, yuv422, yuyv, gray8 or jpeg"},
                    BadSetupCase{
                        "UnknownFailure",
                        [](const TemporaryFolder&) {
                            // The first name is valid, so the list has to be checked past it. The
                            // expected text spells out every known failure, so adding one to the
                            // driver means extending it here as well.
                            return Environment{{"VIRTUALCAM_FAIL", "depth-start,melt"}};
                        },
                        "VIRTUALCAM_FAIL: unknown failure 'melt' (known: depth-create, color-create, depth-start, "
                        "color-start, ir-start, video-mode, fov, mirroring, auto-exposure, auto-white-balance, "
                        "set-mode)"},
                    BadSetupCase{"UnknownRegistration",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_REGISTRATION", "maybe"}};
                                 },
                                 "VIRTUALCAM_REGISTRATION='maybe' is not supported, unsupported or fails"},
                    BadSetupCase{"UnknownClock",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_CLOCK", "sundial"}};
                                 },
                                 "VIRTUALCAM_CLOCK='sundial' is not stream or wall"},
                    BadSetupCase{"DeviceNeitherAbsentNorPresent",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_DEVICE", "gone"}};
                                 },
                                 "VIRTUALCAM_DEVICE='gone' is not absent or present"},
                    BadSetupCase{"UnknownFrameShape",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_COLOR_FRAME", "long"}};
                                 },
                                 "VIRTUALCAM_COLOR_FRAME='long' is not short, zero or padded"},
                    BadSetupCase{"NegativeFrameCount",
                                 [](const TemporaryFolder&) {
                                     // Zero is a valid limit, as the NoFramesAtAll row shows, so
                                     // the refusal must begin below it.
                                     return Environment{{"VIRTUALCAM_FRAMES", "-1"}};
                                 },
                                 "VIRTUALCAM_FRAMES must not be negative"},
                    BadSetupCase{"NegativeDisconnect",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_DISCONNECT_AFTER", "-3"}};
                                 },
                                 "VIRTUALCAM_DISCONNECT_AFTER must not be negative"},
                    BadSetupCase{"ReconnectNotANumber",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_RECONNECT_AFTER", "soon"}};
                                 },
                                 "VIRTUALCAM_RECONNECT_AFTER='soon' is not a whole number of milliseconds"},
                    BadSetupCase{"NegativeDepthNoise",
                                 [](const TemporaryFolder&) {
                                     return Environment{{"VIRTUALCAM_DEPTH_NOISE", "-2"}};
                                 },
                                 "VIRTUALCAM_DEPTH_NOISE must not be negative"}),
    [](const testing::TestParamInfo<BadSetupCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
