// Recorded sequences: frames arrive as the files hold them, in order of their numbers, looped.

#include "OniSession.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

// The build must define this macro as a string, the folder that holds the recordings.
const std::string recordings = DCV_RGBD_DIR;

// Both lists share their positions: entry i of each comes from the i-th number asked for.
struct Recording {
    std::vector<cv::Mat> depth;  // file units
    std::vector<cv::Mat> rgb;
};

// Position in the result follows the order of `numbers`, not the numbers themselves, and that is
// the position expectLoopOf asks for.
Recording loadRecording(const std::string& folder, const std::vector<int>& numbers)
{
    Recording recording;
    for (const int n : numbers) {
        const std::string stem = folder + "/frame" + std::to_string(n);
        // IMREAD_UNCHANGED keeps the 16-bit values; the default would reduce them to 8-bit colour.
        // A file that cannot be read leaves an empty image, which later fails the comparison.
        recording.depth.push_back(cv::imread(stem + "-depth.png", cv::IMREAD_UNCHANGED));
        cv::Mat rgb;
        // imread delivers blue first while the stream delivers red first, so the channels are
        // swapped once here. An unreadable colour file makes cvtColor throw.
        cv::cvtColor(cv::imread(stem + "-rgb.png", cv::IMREAD_COLOR), rgb, cv::COLOR_BGR2RGB);
        recording.rgb.push_back(rgb);
    }
    return recording;
}

// Size and type are compared first, because cv::norm throws when they differ and the tests want a
// plain false.
bool identical(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// Reads frames until every recorded frame was seen and the sequence came round again, checking
// each against the frame its index names. The library keeps only the newest frame, so a reader
// may skip some; the index says which one arrived.
template <typename Expected>
void expectLoopOf(const Stream& stream, int type, std::size_t count, Expected expected)
{
    std::set<std::size_t> seen;
    bool cameRound = false;
    // Stops once all positions were seen and the sequence has wrapped. The limit of 400 reads
    // makes a sequence that never does so fail below rather than hang.
    for (int attempt = 0; attempt < 400 && !(cameRound && seen.size() == count); ++attempt) {
        const Frame frame = readFrame(stream);
        // Returns from this helper alone; a caller carries on with its next statement.
        ASSERT_TRUE(frame) << "no frame after " << attempt << " frames";
        // With three recorded frames, index 7 is 7 % 3 = position 1 on the third pass.
        const auto position = static_cast<std::size_t>(frame->frameIndex) % count;
        ASSERT_TRUE(identical(imageOf(*frame.get(), type), expected(position)))
            << "frame " << frame->frameIndex << " differs from recorded frame " << position;
        seen.insert(position);
        // An index equal to the count is the first frame of the second pass: index 3 of a
        // three-frame sequence is position 0 again.
        cameRound = cameRound || static_cast<std::size_t>(frame->frameIndex) >= count;
    }
    EXPECT_EQ(seen.size(), count);
    EXPECT_TRUE(cameRound) << "the sequence did not loop";
}

TEST(RecordedSequence, DeliversMillimetreDepthAndRgbByteForByteAndLoops)
{
    const std::string folder = recordings + "/pcl-grabber";
    const auto recording = loadRecording(folder, {0, 1, 2});
    // Declared before the device and the streams, so it is destroyed after them and the library
    // shuts down last.
    OniSession session({{"VIRTUALCAM_SEQUENCE", folder}, {"VIRTUALCAM_FPS", "0"}});
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    const Stream color = createStream(device, ONI_SENSOR_COLOR);
    ASSERT_TRUE(depth && color);
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);

    expectLoopOf(depth, CV_16UC1, 3, [&](std::size_t i) { return recording.depth[i]; });
    // The colour stream kept running while depth was checked, so its first frame here can have any
    // index; the index alone decides which image is expected.
    expectLoopOf(color, CV_8UC3, 3, [&](std::size_t i) { return recording.rgb[i]; });
}

struct DepthUnitCase {
    // Becomes part of the test's name, so it must be unique and made of characters GoogleTest
    // accepts there.
    const char* name;
    const char* folder;
    std::vector<int> numbers;
    // File units per metre, or null to leave the variable unset and test the default of
    // millimetres.
    const char* scale;
    const char* pixelFormat;
    // Follows from the scale and the pixel format. At 5000 units per metre one file unit is 0.2
    // mm: 0.2 of a unit in format 100 (millimetres) and 2 in format 101 (100 micrometres).
    double streamUnitsPerFileUnit;
};

class DepthUnits : public testing::TestWithParam<DepthUnitCase> {};

TEST_P(DepthUnits, ConvertTheFilesUnitToTheStreamsUnit)
{
    const auto& c = GetParam();
    const std::string folder = recordings + "/" + c.folder;
    const auto recording = loadRecording(folder, c.numbers);
    Environment settings{
        {"VIRTUALCAM_SEQUENCE", folder}, {"VIRTUALCAM_FPS", "0"}, {"VIRTUALCAM_DEPTH_FORMAT", c.pixelFormat}};
    if (c.scale != nullptr) {
        settings.emplace_back("VIRTUALCAM_DEPTH_SCALE", c.scale);
    }
    OniSession session(settings);
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    ASSERT_TRUE(depth);
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);

    expectLoopOf(depth, CV_16UC1, c.numbers.size(), [&](std::size_t i) {
        cv::Mat expected(recording.depth[i].size(), CV_16UC1);
        // OpenCV may run this on several threads; each call writes its own pixel and otherwise
        // just reads. `at` holds the row and then the column.
        expected.forEach<std::uint16_t>([&](std::uint16_t& value, const int* at) {
            const double converted =
                std::round(recording.depth[i].at<std::uint16_t>(at[0], at[1]) * c.streamUnitsPerFileUnit);
            // Rounded first, then capped, as a cast beyond 16 bits would not clamp. A file value
            // of 5003 at 0.2 is 1000.6 and becomes 1001; 7000 mm in units of 100 micrometres would
            // be 70000 and becomes 65535.
            value = static_cast<std::uint16_t>(std::min(converted, 65535.0));
        });
        return expected;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, DepthUnits,
    testing::Values(DepthUnitCase{"MillimetresAsTheyAre", "pcl-grabber", {0, 1, 2}, nullptr, "100", 1.0},
                    DepthUnitCase{"MillimetresInHundredMicrometres", "pcl-grabber", {0, 1, 2}, nullptr, "101", 10.0},
                    DepthUnitCase{"TumFifthsOfMillimetresInMillimetres", "tum-fr2", {1, 2}, "5000", "100", 0.2},
                    DepthUnitCase{"TumFifthsOfMillimetresInHundredMicrometres", "tum-fr2", {1, 2}, "5000", "101", 2.0}),
    [](const testing::TestParamInfo<DepthUnitCase>& testCase) { return std::string(testCase.param.name); });

// The layouts exports are written in: Open3D's and TUM's, their depth in the layout's unit and the
// fields of view from camera_intrinsic.json where there is one.
struct LayoutCase {
    const char* name;
    // Lays out the two frames (depth in millimetres, colour blue-green-red) in the folder.
    void (*layOut)(const TemporaryFolder& folder, const std::vector<cv::Mat>& depth, const std::vector<cv::Mat>& bgr);
    // Must agree with what layOut writes, since the test works out the expected fields of view
    // from this flag.
    bool withIntrinsics;
};

void writeIntrinsics(const TemporaryFolder& folder)
{
    std::ofstream(folder.file("camera_intrinsic.json"))
        << "{\"height\": 480, \"intrinsic_matrix\": [520.9, 0, 0, 0, 521.0, 0, 325.1, 249.7, 1], \"width\": 640}\n";
}

cv::Mat inFifths(const cv::Mat& millimetres)
{
    cv::Mat fifths;
    // Five units to a millimetre, so 1000 mm is stored as 5000. Values above 13107 mm would
    // saturate at 65535.
    millimetres.convertTo(fifths, CV_16UC1, 5.0);
    return fifths;
}

void layOutOpen3d(const TemporaryFolder& folder, const std::vector<cv::Mat>& depth, const std::vector<cv::Mat>& bgr)
{
    std::filesystem::create_directories(folder.path() / "depth");
    std::filesystem::create_directories(folder.path() / "color");
    // Depth and colour share a six-digit name, 000000.png for the first frame, and depth stays in
    // millimetres.
    for (std::size_t i = 0; i < depth.size(); ++i) {
        ASSERT_TRUE(cv::imwrite(folder.file(cv::format("depth/%06zu.png", i)), depth[i]));
        ASSERT_TRUE(cv::imwrite(folder.file(cv::format("color/%06zu.png", i)), bgr[i]));
    }
    writeIntrinsics(folder);
}

void layOutTum(const TemporaryFolder& folder, const std::vector<cv::Mat>& depth, const std::vector<cv::Mat>& bgr,
               bool associated)
{
    std::filesystem::create_directories(folder.path() / "depth");
    std::filesystem::create_directories(folder.path() / "rgb");
    // The lists are flushed when these streams go out of scope, so they are complete once the
    // function returns.
    std::ofstream depthList(folder.file("depth.txt"));
    std::ofstream rgbList(folder.file("rgb.txt"));
    std::ofstream associations;
    if (associated) {
        associations.open(folder.file("associations.txt"));
    }
    depthList << "# depth maps\n# timestamp filename\n";
    rgbList << "# color images\n# timestamp filename\n";
    for (std::size_t i = 0; i < depth.size(); ++i) {
        // Colour a little before its depth, and a decoy colour image halfway to the next frame.
        const std::string depthTime = cv::format("%zu.100000", 10 + i);
        // For frame 0 depth is at 10.10, its colour at 10.09 and the decoy at 10.60. The right
        // colour is 0.01 s away and the decoy 0.5 s. Pairing by place in the lists would fail at
        // frame 1, where the second colour entry is the decoy.
        const std::string rgbTime = cv::format("%zu.090000", 10 + i);
        const std::string decoyTime = cv::format("%zu.600000", 10 + i);
        ASSERT_TRUE(cv::imwrite(folder.file("depth/" + depthTime + ".png"), inFifths(depth[i])));
        ASSERT_TRUE(cv::imwrite(folder.file("rgb/" + rgbTime + ".png"), bgr[i]));
        ASSERT_TRUE(cv::imwrite(folder.file("rgb/" + decoyTime + ".png"), cv::Mat(bgr[i].size(), CV_8UC3)));
        depthList << depthTime << " depth/" << depthTime << ".png\n";
        rgbList << rgbTime << " rgb/" << rgbTime << ".png\n" << decoyTime << " rgb/" << decoyTime << ".png\n";
        if (associated) {
            // Depth comes before colour on each line, and the decoys are left out.
            associations << depthTime << " depth/" << depthTime << ".png " << rgbTime << " rgb/" << rgbTime << ".png\n";
        }
    }
}

class SequenceLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(SequenceLayouts, PlayInTheirOrderUnitAndFieldOfView)
{
    const LayoutCase& c = GetParam();
    const Recording recorded = loadRecording(recordings + "/pcl-grabber", {0, 1});
    std::vector<cv::Mat> bgr;
    for (const cv::Mat& rgb : recorded.rgb) {
        bgr.emplace_back();
        // imwrite expects blue first, so the channels go back to file order; the red-first
        // originals stay as the expected frames.
        cv::cvtColor(rgb, bgr.back(), cv::COLOR_RGB2BGR);
    }
    // Declared before the session, so the folder is destroyed after it and the files outlast the
    // streams that play them.
    TemporaryFolder folder;
    c.layOut(folder, recorded.depth, bgr);
    OniSession session({{"VIRTUALCAM_SEQUENCE", folder.path().string()}, {"VIRTUALCAM_FPS", "0"}});
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    const Stream color = createStream(device, ONI_SENSOR_COLOR);
    ASSERT_TRUE(depth && color);
    // A field of view is twice the arctangent of half the image size over the focal length. The
    // file's 520.9 gives about 63.1 degrees across and the default 525 about 62.7, far enough
    // apart to tell which was used.
    const double hfov = c.withIntrinsics ? 2.0 * std::atan(640.0 / (2.0 * 520.9)) : 2.0 * std::atan(320.0 / 525.0);
    const double vfov = c.withIntrinsics ? 2.0 * std::atan(480.0 / (2.0 * 521.0)) : 2.0 * std::atan(240.0 / 525.0);
    // A property that cannot be read becomes -1, which matches no field of view, so the test fails
    // without touching an empty optional.
    EXPECT_FLOAT_EQ(floatProperty(depth, ONI_STREAM_PROPERTY_HORIZONTAL_FOV).value_or(-1.0f), static_cast<float>(hfov));
    EXPECT_FLOAT_EQ(floatProperty(depth, ONI_STREAM_PROPERTY_VERTICAL_FOV).value_or(-1.0f), static_cast<float>(vfov));
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
    // Millimetres are expected from each layout, although the TUM ones store fifths and no
    // VIRTUALCAM_DEPTH_SCALE is set: the unit has to come from the layout.
    expectLoopOf(depth, CV_16UC1, 2, [&](std::size_t i) { return recorded.depth[i]; });
    expectLoopOf(color, CV_8UC3, 2, [&](std::size_t i) { return recorded.rgb[i]; });
}

// The lambdas capture nothing, so they convert to LayoutCase's plain function pointer, and they
// supply the extra argument layOutTum takes. Between them the cases cover an association list
// without intrinsics, and pairing by time with intrinsics.
INSTANTIATE_TEST_SUITE_P(Layouts, SequenceLayouts,
                         testing::Values(LayoutCase{"open3d", layOutOpen3d, true},
                                         LayoutCase{"tumAssociated",
                                                    [](const TemporaryFolder& f, const std::vector<cv::Mat>& d,
                                                       const std::vector<cv::Mat>& c) { layOutTum(f, d, c, true); },
                                                    false},
                                         LayoutCase{"tumNearestInTime",
                                                    [](const TemporaryFolder& f, const std::vector<cv::Mat>& d,
                                                       const std::vector<cv::Mat>& c) {
                                                        layOutTum(f, d, c, false);
                                                        writeIntrinsics(f);
                                                    },
                                                    true}),
                         [](const testing::TestParamInfo<LayoutCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

TEST(RecordedSequence, PlaysFramesInOrderOfTheirNumbersNotOfTheirNames)
{
    // By name frame10 would come between frame1 and frame2; each frame's depth is its number.
    TemporaryFolder folder;
    // Sorted by name these would play as 10, 2, 9, and the first frame would hold 1000 where 200
    // is expected. The numbers also start above zero and leave gaps, so a frame's index is its
    // place in the order, not its number.
    const std::vector<int> numbers{2, 9, 10};
    for (const int n : numbers) {
        const cv::Mat depth(4, 6, CV_16UC1, cv::Scalar(n * 100));
        const cv::Mat bgr(4, 6, CV_8UC3, cv::Scalar(n, 0, 255 - n));
        ASSERT_TRUE(cv::imwrite(folder.file("frame" + std::to_string(n) + "-depth.png"), depth));
        ASSERT_TRUE(cv::imwrite(folder.file("frame" + std::to_string(n) + "-rgb.png"), bgr));
    }
    OniSession session({{"VIRTUALCAM_SEQUENCE", folder.path().string()}, {"VIRTUALCAM_FPS", "0"}});
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
    expectLoopOf(depth, CV_16UC1, numbers.size(),
                 [&](std::size_t i) { return cv::Mat(4, 6, CV_16UC1, cv::Scalar(numbers[i] * 100)); });
}

TEST(RecordedSequence, TakesItsVideoModeFromTheFiles)
{
    TemporaryFolder folder;
    // Mat takes rows before columns, so these images are 40 wide and 30 high, which also shows up
    // a swap of the two in the modes below.
    ASSERT_TRUE(cv::imwrite(folder.file("frame0-depth.png"), cv::Mat(30, 40, CV_16UC1, cv::Scalar(1234))));
    ASSERT_TRUE(cv::imwrite(folder.file("frame0-rgb.png"), cv::Mat(30, 40, CV_8UC3, cv::Scalar(10, 20, 30))));
    OniSession session({{"VIRTUALCAM_SEQUENCE", folder.path().string()}, {"VIRTUALCAM_FPS", "0"}});
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    const Stream color = createStream(device, ONI_SENSOR_COLOR);
    // Read before either stream starts, so the size must be known without a frame having been
    // delivered.
    const auto depthMode = videoMode(depth);
    const auto colorMode = videoMode(color);
    ASSERT_TRUE(depthMode && colorMode);
    EXPECT_EQ(depthMode->resolutionX, 40);
    EXPECT_EQ(depthMode->resolutionY, 30);
    EXPECT_EQ(colorMode->resolutionX, 40);
    EXPECT_EQ(colorMode->resolutionY, 30);

    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
    const Frame frame = readFrame(color);
    ASSERT_TRUE(frame);
    // The file holds blue 10, green 20, red 30. Three different values make a swapped channel
    // order visible.
    EXPECT_EQ(imageOf(*frame.get(), CV_8UC3).at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10))
        << "not in red-green-blue order";
}

TEST(RecordedSequence, ResizedToAnotherModeKeepsDepthValuesUnblended)
{
    const std::string folder = recordings + "/pcl-grabber";
    const auto recording = loadRecording(folder, {0});
    // One frame, so that what arrives can be compared with recorded frame 0 alone.
    OniSession session({{"VIRTUALCAM_SEQUENCE", folder},
                        {"VIRTUALCAM_FPS", "0"},
                        {"VIRTUALCAM_FRAMES", "1"},
                        {"VIRTUALCAM_DEPTH_SIZE", "320x240"},
                        {"VIRTUALCAM_COLOR_SIZE", "160x120"}});
    const Device device = openDevice();
    ASSERT_TRUE(device) << oniGetExtendedError();
    const Stream depth = createStream(device, ONI_SENSOR_DEPTH);
    const Stream color = createStream(device, ONI_SENSOR_COLOR);
    ASSERT_EQ(oniStreamStart(depth.get()), ONI_STATUS_OK);
    ASSERT_EQ(oniStreamStart(color.get()), ONI_STATUS_OK);
    const Frame depthFrame = readFrame(depth);
    const Frame colorFrame = readFrame(color);
    ASSERT_TRUE(depthFrame && colorFrame);
    EXPECT_EQ(depthFrame->width, 320);
    // Colour is checked for its size but not its values, as the rule against blending tested here
    // concerns depth.
    EXPECT_EQ(colorFrame->width, 160);
    EXPECT_EQ(colorFrame->height, 120);

    // Every value is one the recording holds near the same place: no averages across edges.
    const cv::Mat image = imageOf(*depthFrame.get(), CV_16UC1);
    const cv::Mat& source = recording.depth[0];
    for (int v = 0; v < image.rows; ++v) {
        for (int u = 0; u < image.cols; ++u) {
            // Halving 640x480 maps each output pixel to a 2 x 2 block: (5, 3) to columns 10 and
            // 11, rows 6 and 7, and the last, (319, 239), to the block ending at (639, 479). A
            // smaller recording would make this throw.
            const cv::Mat neighbourhood = source(cv::Rect(2 * u, 2 * v, 2, 2));
            const auto value = image.at<std::uint16_t>(v, u);
            // The comparison gives a mask of the source pixels equal to the value, and one match
            // is enough. A blend of 1000 and 3000 would be 2000, which neither pixel holds.
            ASSERT_GT(cv::countNonZero(neighbourhood == value), 0) << "at " << u << "," << v;
        }
    }
}

}  // namespace
