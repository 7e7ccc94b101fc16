/*
 * Checks what the camera's reads hand out and how depth becomes world points. Nearly all tests run
 * the camera in a child process: the child records size, type, row step and ownership of an image
 * as facts and saves the picture as PNG, and the parent asserts on the facts and loads the
 * pictures back. The pictures lie in the run's scratch folder, so the ChildRun must outlive their
 * loading. Picture comparisons use two runs over the same still sequence, which makes them
 * comparable pixel by pixel.
 */
#include "CameraChild.h"
#include "PointCloud.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace {

// The first frame takes a moment to arrive after the start; a frame that never comes (or is
// refused) fails every attempt.
constexpr int readAttempts = 10;

// Returns at the first read that succeeds. Unlike readPatiently it gives up after ten attempts,
// since the refused-frame cases run through all of them.
template <typename Read>
std::optional<DepthCamera::FrameImage> readWithRetries(Read read)
{
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        if (auto frame = read()) {
            return frame;
        }
    }
    return std::nullopt;
}

// Facts are keyed by stream, as in "depth.rows". Without a frame only the ".read" fact exists and
// at() throws for the others, so tests assert on ".read" first.
void record(const std::string& name, const std::optional<DepthCamera::FrameImage>& frame, Facts& facts,
            const std::string& folder)
{
    facts[name + ".read"] = frame ? "yes" : "no";
    if (!frame) {
        return;
    }
    const auto& image = frame->image;
    facts[name + ".rows"] = std::to_string(image.rows);
    facts[name + ".cols"] = std::to_string(image.cols);
    facts[name + ".type"] = std::to_string(image.type());
    // Bytes from one row to the next, padding included, which is how the tests tell padded rows
    // from packed ones.
    facts[name + ".step"] = std::to_string(image.step[0]);
    // A header over the frame's own buffer has no allocation of its own.
    facts[name + ".borrowed"] = image.u == nullptr ? "yes" : "no";
    // PNG is lossless and keeps 16-bit depth. OpenCV takes the channels for blue-green-red when
    // writing and again when reading, so a red-green-blue image comes back in the order it had
    // here.
    cv::imwrite(folder + "/" + name + ".png", image);
}

// A frame of each stream, read as the viewing loop reads them.
ChildRun readFrames(const Environment& settings)
{
    // Both streams are read whatever the first one gave, so a refused stream leaves the facts of
    // the other intact.
    return runInChild(settings, [](Facts& facts, const std::string& folder) {
        DepthCamera camera;
        facts["started"] = camera.start().started ? "yes" : "no";
        record("depth", readWithRetries([&] { return camera.readDepth(); }), facts, folder);
        record("color", readWithRetries([&] { return camera.readColor(); }), facts, folder);
        camera.close();
    });
}

// A still sequence of blocks of distinct colours (red and blue far apart) over depths that vary
// pixel by pixel.
StillSequence colourBlocks()
{
    cv::Mat depth(480, 640, CV_16UC1);
    cv::Mat bgr(480, 640, CV_8UC3);
    for (int row = 0; row < depth.rows; ++row) {
        for (int column = 0; column < depth.cols; ++column) {
            // Neighbours differ by 3 along a row and by 7 down a column, so a shifted or sheared
            // row shows. Values stay within 500 to 4499 and are never 0: the last pixel, row 479
            // and column 639, gives 5270, wrapped to 1270, so 1770.
            depth.at<std::uint16_t>(row, column) = static_cast<std::uint16_t>(500 + (row * 7 + column * 3) % 4000);
            // Blocks are 32 pixels square, 20 to a row. Row 40, column 70 lies in block 1 * 20 + 2
            // = 22, with red 40 + 1474 % 200 = 114, green 30 + 682 % 200 = 112 and blue 255 - 114
            // = 141.
            const int block = (row / 32) * 20 + column / 32;
            // The offsets and remainders keep red within 40 to 239 and green within 30 to 229, so
            // the casts lose nothing. Blue follows as 16 to 215 and never equals red, as their sum
            // is the odd 255.
            const auto red = static_cast<unsigned char>(40 + (block * 67) % 200);
            const auto green = static_cast<unsigned char>(30 + (block * 31) % 200);
            const auto blue = static_cast<unsigned char>(255 - red);
            bgr.at<cv::Vec3b>(row, column) = cv::Vec3b(blue, green, red);
        }
    }
    return StillSequence(depth, bgr);
}

// IMREAD_UNCHANGED keeps the 16 bits and the single channel of depth; the default would convert to
// 8-bit colour. A missing file gives an empty image, not an error.
cv::Mat savedImage(const ChildRun& run, const std::string& name)
{
    return cv::imread(run.folder + "/" + name + ".png", cv::IMREAD_UNCHANGED);
}

// Averages over three channels: mean differences of 3, 0 and 6 give 3. For single-channel images
// the other two means are 0, so the result is a third of the real mean difference.
double meanAbsoluteDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const auto perChannel = cv::mean(difference);
    // cv::mean gives four values whatever the channel count; the fourth is left out.
    return (perChannel[0] + perChannel[1] + perChannel[2]) / 3.0;
}

TEST(DepthRead, GivesAHeaderOverTheHeldFramesPackedSixteenBitPixels)
{
    const auto run = readFrames({});
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("depth.read"), "yes");
    EXPECT_EQ(run.facts.at("depth.rows"), "480");
    EXPECT_EQ(run.facts.at("depth.cols"), "640");
    EXPECT_EQ(run.facts.at("depth.type"), std::to_string(CV_16UC1));
    // 640 pixels of 2 bytes, with no padding between rows.
    EXPECT_EQ(run.facts.at("depth.step"), "1280");
    EXPECT_EQ(run.facts.at("depth.borrowed"), "yes");
    double maximum = 0.0;
    // The facts above would hold for an all-zero image as well; the saved picture shows that depth
    // really arrived.
    cv::minMaxLoc(savedImage(run, "depth"), nullptr, &maximum);
    EXPECT_GT(maximum, 0.0) << "a scene without any depth";
}

TEST(ColorRead, GivesAHeaderOverTheHeldRgbFrame)
{
    const auto run = readFrames({});
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("color.read"), "yes");
    EXPECT_EQ(run.facts.at("color.cols"), "640");
    EXPECT_EQ(run.facts.at("color.rows"), "480");
    EXPECT_EQ(run.facts.at("color.type"), std::to_string(CV_8UC3));
    // 640 pixels of 3 bytes, with no padding between rows.
    EXPECT_EQ(run.facts.at("color.step"), "1920");
    EXPECT_EQ(run.facts.at("color.borrowed"), "yes");
}

TEST(ColorRead, ReportsTheColourFramesOwnSizeWhereItDiffersFromDepth)
{
    // Only the colour stream is made smaller, so a colour image that took its size from the depth
    // mode would come out as 640 x 480.
    const auto run = readFrames({{"VIRTUALCAM_COLOR_SIZE", "320x240"}});
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("color.read"), "yes");
    EXPECT_EQ(run.facts.at("color.rows"), "240");
    EXPECT_EQ(run.facts.at("color.cols"), "320");
    EXPECT_EQ(run.facts.at("depth.cols"), "640");
}

// A camera setting that spoils one stream's frames. The stream names are those readFrames records
// under, and `name` becomes the test's suffix.
struct RefusedFrame {
    std::string name;
    Environment settings;
    std::string refusedStream;
    std::string otherStream;
};

std::ostream& operator<<(std::ostream& out, const RefusedFrame& c)
{
    return out << c.name;
}

class RefusedFrames : public testing::TestWithParam<RefusedFrame> {};

TEST_P(RefusedFrames, GiveFailedReadsSilentlyWhileTheOtherStreamGoesOn)
{
    const auto& c = GetParam();
    const auto run = readFrames(c.settings);
    ASSERT_TRUE(run.finished()) << run.outcome;
    // Without this a camera that never started would pass for one that refuses frames.
    ASSERT_EQ(run.facts.at("started"), "yes");
    EXPECT_EQ(run.facts.at(c.refusedStream + ".read"), "no");
    EXPECT_EQ(run.facts.at(c.otherStream + ".read"), "yes");
    EXPECT_EQ(run.output, "");  // the camera prints nothing
}

// Two cases for depth and two for each of the five colour formats, twelve in all.
std::vector<RefusedFrame> refusedFrames()
{
    std::vector<RefusedFrame> cases{
        {"ShortDepth", {{"VIRTUALCAM_DEPTH_FRAME", "short"}}, "depth", "color"},
        {"EmptyDepth", {{"VIRTUALCAM_DEPTH_FRAME", "zero"}}, "depth", "color"},
    };
    // The format becomes part of the test name, so it may hold only letters, digits and
    // underscores.
    for (const std::string format : {"rgb888", "yuv422", "yuyv", "gray8", "jpeg"}) {
        cases.push_back({"Short_" + format,
                         {{"VIRTUALCAM_COLOR_FORMAT", format}, {"VIRTUALCAM_COLOR_FRAME", "short"}},
                         "color",
                         "depth"});
        cases.push_back({"Empty_" + format,
                         {{"VIRTUALCAM_COLOR_FORMAT", format}, {"VIRTUALCAM_COLOR_FRAME", "zero"}},
                         "color",
                         "depth"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Frames, RefusedFrames, testing::ValuesIn(refusedFrames()),
                         [](const testing::TestParamInfo<RefusedFrame>& testCase) {
                             return std::string(testCase.param.name);
                         });

// Describes a pair of runs: `packed` holds the settings both share, and `paddingSetting` names the
// one that is set to "padded" for the second run.
struct PaddedFrame {
    const char* name;
    const char* stream;
    Environment packed;
    const char* paddingSetting;
    int paddedStep;  // 0 where the result is a converted image of its own
};

std::ostream& operator<<(std::ostream& out, const PaddedFrame& c)
{
    return out << c.name;
}

class PaddedFrames : public testing::TestWithParam<PaddedFrame> {};

TEST_P(PaddedFrames, GiveTheSamePictureAsPackedRows)
{
    const auto& c = GetParam();
    const std::string stream = c.stream;
    const StillSequence still = colourBlocks();
    const auto packed = readFrames(still.with(c.packed));
    // Built from the same settings as the packed run with one entry added at the end, so padding
    // is the only difference between the two. prepareChild sets entries in order and a later one
    // wins.
    auto paddedSettings = still.with(c.packed);
    paddedSettings.emplace_back(c.paddingSetting, "padded");
    const auto padded = readFrames(paddedSettings);
    ASSERT_TRUE(packed.finished()) << packed.outcome;
    ASSERT_TRUE(padded.finished()) << padded.outcome;
    ASSERT_EQ(packed.facts.at(stream + ".read"), "yes");
    ASSERT_EQ(padded.facts.at(stream + ".read"), "yes");

    // The step also proves that padding was really there: 640 * 2 + 64 = 1344 for depth, 640 * 3 +
    // 64 = 1984 for colour. Converted images have rows of their own, so for them only the picture
    // is compared.
    if (c.paddedStep > 0) {
        EXPECT_EQ(padded.facts.at(stream + ".borrowed"), "yes") << "padded rows must not be copied";
        EXPECT_EQ(padded.facts.at(stream + ".step"), std::to_string(c.paddedStep));
    }
    const auto expected = savedImage(packed, stream);
    const auto actual = savedImage(padded, stream);
    // Two files that both failed to load would be equal in size and type, so an empty image has to
    // be ruled out first.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(actual.size(), expected.size());
    ASSERT_EQ(actual.type(), expected.type());
    // NORM_INF is the largest single difference, so 0 means that all samples are equal. No
    // tolerance is needed, because both runs show the same pixels and PNG loses none.
    EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0.0) << "rows sheared or shifted";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PaddedFrames,
    testing::Values(PaddedFrame{"Depth", "depth", {}, "VIRTUALCAM_DEPTH_FRAME", 640 * 2 + 64},
                    PaddedFrame{"Rgb888", "color", {}, "VIRTUALCAM_COLOR_FRAME", 640 * 3 + 64},
                    PaddedFrame{
                        "Yuv422", "color", {{"VIRTUALCAM_COLOR_FORMAT", "yuv422"}}, "VIRTUALCAM_COLOR_FRAME", 0},
                    PaddedFrame{"Yuyv", "color", {{"VIRTUALCAM_COLOR_FORMAT", "yuyv"}}, "VIRTUALCAM_COLOR_FRAME", 0},
                    PaddedFrame{"Gray8", "color", {{"VIRTUALCAM_COLOR_FORMAT", "gray8"}}, "VIRTUALCAM_COLOR_FRAME", 0}),
    [](const testing::TestParamInfo<PaddedFrame>& testCase) { return std::string(testCase.param.name); });

// A colour format that has to be converted, unlike rgb888, whose frame is handed out as it is.
struct ColorFormat {
    const char* format;
    double tolerance;  // mean difference to the red-green-blue frame, in levels of 255
};

std::ostream& operator<<(std::ostream& out, const ColorFormat& c)
{
    return out << c.format;
}

class ColorFormats : public testing::TestWithParam<ColorFormat> {};

TEST_P(ColorFormats, GiveAnRgbImageOfTheirOwnThatLooksLikeTheRgbFrame)
{
    const auto [format, tolerance] = GetParam();
    const StillSequence still = colourBlocks();
    // With no format set the camera sends red-green-blue, which serves as the reference picture.
    const auto rgb = readFrames(still.with({}));
    const auto other = readFrames(still.with({{"VIRTUALCAM_COLOR_FORMAT", format}}));
    ASSERT_TRUE(rgb.finished()) << rgb.outcome;
    ASSERT_TRUE(other.finished()) << other.outcome;
    ASSERT_EQ(other.facts.at("color.read"), "yes");
    EXPECT_EQ(other.facts.at("color.type"), std::to_string(CV_8UC3));
    EXPECT_EQ(other.facts.at("color.cols"), "640");
    EXPECT_EQ(other.facts.at("color.rows"), "480");
    // The converted picture has memory of its own, whereas the red-green-blue read gives a header
    // over the frame's buffer.
    EXPECT_EQ(other.facts.at("color.borrowed"), "no");

    // Not const, because the gray8 case replaces it with a grey version.
    auto expected = savedImage(rgb, "color");
    const auto actual = savedImage(other, "color");
    ASSERT_EQ(actual.size(), expected.size());
    // Single channels go through meanAbsoluteDifference, which then gives a third of their
    // difference. Passing the check below with a tolerance of 4.0 thus takes a mean difference
    // between red and blue above 36 levels.
    std::vector<cv::Mat> channels;
    cv::split(expected, channels);
    // Red and blue must differ enough in the scene for a swap of them to show.
    ASSERT_GT(meanAbsoluteDifference(channels[0], channels[2]), 3.0 * tolerance);
    // A grey frame carries no colours, so the reference is reduced to grey and spread over three
    // channels. The loaded picture still has red first, hence RGB2GRAY: the block with red 114,
    // green 112 and blue 141 becomes about 116.
    if (std::string(format) == "gray8") {
        cv::Mat gray;
        cv::cvtColor(expected, gray, cv::COLOR_RGB2GRAY);
        cv::cvtColor(gray, expected, cv::COLOR_GRAY2RGB);
        std::vector<cv::Mat> actualChannels;
        cv::split(actual, actualChannels);
        // The three channels must agree exactly; the tolerance below would let a slight tint pass.
        EXPECT_EQ(cv::norm(actualChannels[0], actualChannels[1], cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(actualChannels[0], actualChannels[2], cv::NORM_INF), 0.0);
    }
    EXPECT_LT(meanAbsoluteDifference(actual, expected), tolerance);
}

// The tolerance of gray8 is measured against a grey version of the reference, the others against
// its colours.
INSTANTIATE_TEST_SUITE_P(Formats, ColorFormats,
                         testing::Values(ColorFormat{"yuv422", 4.0}, ColorFormat{"yuyv", 4.0},
                                         ColorFormat{"gray8", 2.0}, ColorFormat{"jpeg", 4.0}),
                         [](const testing::TestParamInfo<ColorFormat>& testCase) {
                             return std::string(testCase.param.format);
                         });

// Reads until a read fails after one that succeeded, as the loop does once the camera stops
// delivering; records whether the last image read is still readable and unchanged then.
template <typename Read>
void readUntilAFailure(const std::string& name, Read read, Facts& facts)
{
    // Stays empty until a read succeeds, so failures before the first frame are passed over
    // instead of ending the loop.
    std::optional<DepthCamera::FrameImage> last;
    cv::Mat lastCopy;
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto frame = read();
        if (frame) {
            // Copying the image copies its header, not its pixels, so this still looks at the
            // buffer the read handed out.
            last = frame;
            // The clone has pixels of its own and keeps what the frame showed at the time,
            // whatever happens to the buffer later.
            lastCopy = frame->image.clone();
        } else if (last) {
            facts[name + ".failedAfterSuccess"] = "yes";
            // Reads the old buffer after the failed read. Had that read released or overwritten
            // it, the pixels would differ from the clone or the child would crash, which the
            // parent sees in the outcome.
            facts[name + ".unchanged"] = cv::norm(last->image, lastCopy, cv::NORM_INF) == 0.0 ? "yes" : "no";
            facts[name + ".size"] = std::to_string(last->image.cols) + "x" + std::to_string(last->image.rows);
            return;
        }
    }
    // Reached when no read succeeded in fifty attempts, or when none failed after the first
    // success. The other facts are missing then, so the test asserts on this one first.
    facts[name + ".failedAfterSuccess"] = "no";
}

TEST(FailedRead, KeepsThePreviousFramesImagesValidAndUnchanged)
{
    // The camera stops delivering after three frames, which brings about the failure that
    // readUntilAFailure waits for.
    const auto run = runInChild({{"VIRTUALCAM_FRAMES", "3"}}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = camera.start().started ? "yes" : "no";
        readUntilAFailure(
            "depth", [&] { return camera.readDepth(); }, facts);
        readUntilAFailure(
            "color", [&] { return camera.readColor(); }, facts);
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    for (const std::string stream : {"depth", "color"}) {
        ASSERT_EQ(run.facts.at(stream + ".failedAfterSuccess"), "yes")
            << stream << ": a camera that stopped delivering must give failed reads, not block";
        EXPECT_EQ(run.facts.at(stream + ".unchanged"), "yes") << stream;
        EXPECT_EQ(run.facts.at(stream + ".size"), "640x480") << stream;
    }
    EXPECT_EQ(run.output, "");  // the camera prints nothing
}

TEST(DepthToWorld, FollowsTheLibrarysDepthModelForTheStreamsFieldOfView)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = camera.start().started ? "yes" : "no";
        // The middle of a 640 x 480 image lies on the optical axis, so x and y are 0 at any depth.
        // The corner below lies half a field of view away in both directions.
        const auto centre = camera.convertDepthToWorld(320.0f, 240.0f, 1000.0f);
        const auto corner = camera.convertDepthToWorld(0.0f, 0.0f, 1000.0f);
        for (const auto& [name, point] : {std::pair{"centre", centre}, std::pair{"corner", corner}}) {
            // to_string writes six decimals, finer than the tolerances the parent compares with.
            facts[std::string(name) + ".x"] = std::to_string(point.x);
            facts[std::string(name) + ".y"] = std::to_string(point.y);
            facts[std::string(name) + ".z"] = std::to_string(point.z);
        }
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    const auto value = [&](const char* name) { return std::stod(run.facts.at(name)); };
    EXPECT_NEAR(value("centre.x"), 0.0, 1e-3);
    EXPECT_NEAR(value("centre.y"), 0.0, 1e-3);
    EXPECT_NEAR(value("centre.z"), 1000.0, 1e-3);
    // The default fields of view are 2·atan(320/525) and 2·atan(240/525); image rows run downwards.
    EXPECT_NEAR(value("corner.x"), -320.0 / 525.0 * 1000.0, 1e-2);
    // At a depth of 1000 the corner is at x = -609.52 and y = 457.14. The sign of y is positive
    // although row 0 is the top one, because world y runs upwards.
    EXPECT_NEAR(value("corner.y"), 240.0 / 525.0 * 1000.0, 1e-2);
    EXPECT_NEAR(value("corner.z"), 1000.0, 1e-3);
}

// The model read off the library's converter answers every pixel as the library does, to the bit,
// whatever the stream's size, field of view and depth unit.
class PinholeModel : public ::testing::TestWithParam<Environment> {};

TEST_P(PinholeModel, AnswersEveryPixelAsTheLibraryDoes)
{
    const auto run = runInChild(GetParam(), [](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = camera.start().started ? "yes" : "no";
        const auto depth = readWithRetries([&] { return camera.readDepth(); });
        facts["read"] = depth ? "yes" : "no";
        // The model is built for the size of the frame that arrived, so the settings need not be
        // repeated here.
        const cv::Size size = depth ? depth->image.size() : cv::Size();
        const auto model = pinholeModelOf(camera, size);
        facts["model"] = model ? "yes" : "no";
        long differing = 0;
        // Without a model the loop is skipped, as there is nothing to dereference.
        for (int row = 0; model && row < size.height; ++row) {
            for (int column = 0; column < size.width; ++column) {
                // Four depths for each pixel, from very near to far, so that an error that grows
                // with depth or appears only through rounding is met. For 640 x 480 this makes
                // 1,228,800 comparisons.
                for (const float z : {1.0f, 333.0f, 1500.0f, 9999.0f}) {
                    const auto asked =
                        camera.convertDepthToWorld(static_cast<float>(column), static_cast<float>(row), z);
                    const auto modelled =
                        model->convertDepthToWorld(static_cast<float>(column), static_cast<float>(row), z);
                    // Exact comparison of the floats: a difference in the last bit of one
                    // coordinate counts. The parent gets just the number of such points.
                    differing += asked == modelled ? 0 : 1;
                }
            }
        }
        facts["differing"] = std::to_string(differing);
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    ASSERT_EQ(run.facts.at("read"), "yes");
    // Has to come before the count, which is also 0 when no model was there and nothing was
    // compared.
    ASSERT_EQ(run.facts.at("model"), "yes");
    EXPECT_EQ(run.facts.at("differing"), "0");
}

// The 317x239 stream has odd sides, so half its width is 158.5 and the optical centre falls
// between pixels, unlike in the other sizes.
INSTANTIATE_TEST_SUITE_P(
    Streams, PinholeModel,
    ::testing::Values(Environment{}, Environment{{"VIRTUALCAM_DEPTH_SIZE", "320x240"}},
                      Environment{
                          {"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_HFOV", "1.2"}, {"VIRTUALCAM_VFOV", "0.7"}},
                      Environment{{"VIRTUALCAM_DEPTH_SIZE", "317x239"}, {"VIRTUALCAM_HFOV", "1.0471976"}},
                      Environment{{"VIRTUALCAM_DEPTH_FORMAT", "101"}}));

// Needs no child process, since the camera is never started. The result is an exact zero point and
// not an error, so callers cannot tell it from a real point at the origin.
TEST(DepthToWorld, GivesZeroWithoutADepthStream)
{
    DepthCamera camera;
    const auto world = camera.convertDepthToWorld(10.0f, 20.0f, 1000.0f);
    EXPECT_EQ(world, cv::Point3f(0.0f, 0.0f, 0.0f));
}

}  // namespace
