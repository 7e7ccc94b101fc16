// The view settings through the built viewer: the depth range in the window and in both kinds of
// cloud file, the comments every file carries, and a recording's settings file applied by
// --save-ply. Another program (PCL's pcl_ply2pcd) reads the files too.
#include "NominalCamera.h"
#include "ScenePly.h"
#include "SyntheticScene.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Environment smallScene = {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}};
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";
const double infinity = std::numeric_limits<double>::infinity();

// The header's comments, "key: value" each, by key.
std::map<std::string, std::string> commentsOf(const std::string& header)
{
    std::map<std::string, std::string> comments;
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(": ");
        if (line.rfind("comment ", 0) == 0 && colon != std::string::npos)
            comments[line.substr(8, colon - 8)] = line.substr(colon + 2);
    }
    return comments;
}

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scene's pixels of that frame with a depth from `nearMm` to `farMm`.
int scenePixelsWithin(int frameIndex, int width, int height, double nearMm, double farMm)
{
    std::vector<std::uint16_t> depth(static_cast<size_t>(width * height));
    virtualcam::renderSceneDepth(width, height, nominalHfov, nominalVfov, frameIndex, depth.data());
    return static_cast<int>(std::count_if(depth.begin(), depth.end(),
                                          [&](std::uint16_t d) { return d != 0 && d >= nearMm && d <= farMm; }));
}

// A file of the scene at 160 × 120 holds no point outside the range and, when it came from the
// camera (whose frame index is the scene's), every point of its frame within it.
void expectOnlyTheRange(const fs::path& file, double nearMm, double farMm, bool fromCamera = true)
{
    const PlyCloud cloud = readPly(file);
    ASSERT_EQ(cloud.error, "") << file;
    const auto comments = commentsOf(cloud.header);
    ASSERT_EQ(comments.count("frame_index"), 1U) << cloud.header;
    const int frameIndex = std::stoi(comments.at("frame_index")) % virtualcam::scene::spherePeriodFrames;
    if (fromCamera) {
        EXPECT_EQ(static_cast<int>(cloud.points.size()), scenePixelsWithin(frameIndex, 160, 120, nearMm, farMm))
            << file << " of frame " << frameIndex;
    }
    int outside = 0;
    for (const cv::Vec3f& point : cloud.points)
        outside += point[2] < nearMm - 0.5 || point[2] > farMm + 0.5 ? 1 : 0;
    EXPECT_EQ(outside, 0) << "points outside " << nearMm << " to " << farMm << " mm in " << file;
}

// What PCL's PLY reader makes of the file: the points of the PCD file it converts it to.
int pointsPclReads(const fs::path& file)
{
    const fs::path pcd = file.parent_path() / (file.stem().string() + ".pcd");
    ChildProcess converter({"pcl_ply2pcd", "-format", "0", file.string(), pcd.string()}, {});
    EXPECT_TRUE(converter.waitForExit(60s));
    EXPECT_EQ(converter.exitCode(), 0) << converter.out() << converter.err();
    std::ifstream in(pcd);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("POINTS ", 0) == 0)
            return std::stoi(line.substr(7));
    return -1;
}

std::unique_ptr<ChildProcess> savePly(const Environment& settings, const std::vector<std::string>& arguments)
{
    auto saver = startViewerWithoutDisplay(settings, arguments);
    EXPECT_TRUE(saver->waitForExit(120s)) << "still running; stderr: " << saver->err();
    return saver;
}

// Every option given is in each file's comments, with the source's facts and the frame's own.
TEST(ViewSettingsFiles, SayHowTheyWereMadeAndAnotherToolReadsThem)
{
    TemporaryFolder folder;
    auto saver =
        savePly(smallScene, {"--save-ply", folder.path().string(), "--frames", "2", "--range", "0.5:2.5", "--colormap",
                             "viridis", "--color-by", "depth", "--decimate", "2", "--smooth", "--fill-holes", "3"});
    EXPECT_EQ(saver->exitCode(), 0) << saver->out();
    const PlyCloud cloud = readPly(folder.path() / "frame-000002.ply");
    ASSERT_EQ(cloud.error, "");
    const auto comments = commentsOf(cloud.header);
    const std::map<std::string, std::string> expected{
        {"device", "Virtual Camera"},
        {"uri", "virtualcam://0"},
        {"depth_mode", "160x120 @ 30 fps"},
        {"depth_unit", "1 mm"},
        {"fov_deg", "62.727 49.134"},
        {"intrinsics_px", "fx 131.250 fy 131.250 cx 80.000 cy 60.000"},
        {"range_m", "0.500 2.500"},
        {"color_source", "depth"},
        {"colormap", "viridis"},
        {"decimation", "2"},
        {"temporal", "alpha 0.40 threshold_mm 20.0 hold_frames 3"},
        {"hole_filling", "max_px 3"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(comments.count(key) ? comments.at(key) : "(none)", value) << key;
    }
    ASSERT_EQ(comments.count("frame_index"), 1U);
    const int frameIndex = std::stoi(comments.at("frame_index"));
    EXPECT_EQ(comments.count("timestamp_us") ? comments.at("timestamp_us") : "",
              std::to_string(frameIndex * 1000000LL / 30));
    EXPECT_EQ(plyHeaderFault(cloud.header, static_cast<int>(cloud.points.size())), "");
    EXPECT_LE(cloud.points.size(), 80U * 60U) << "not decimated";
    EXPECT_EQ(pointsPclReads(folder.path() / "frame-000002.ply"), static_cast<int>(cloud.points.size()));
}

// Without any option the comments say so: every depth, colour by the camera, no filter.
TEST(ViewSettingsFiles, OfTheDefaultsSayTheDefaults)
{
    TemporaryFolder folder;
    auto saver = savePly(smallScene, {"--save-ply", folder.path().string(), "--frames", "1"});
    EXPECT_EQ(saver->exitCode(), 0);
    EXPECT_EQ(saver->out(), smallMode);
    const auto comments = commentsOf(readPly(folder.path() / "frame-000001.ply").header);
    EXPECT_EQ(comments.at("range_m"), "all");
    EXPECT_EQ(comments.at("color_source"), "camera");
    EXPECT_EQ(comments.at("decimation"), "off");
    EXPECT_EQ(comments.at("temporal"), "off");
    EXPECT_EQ(comments.at("hole_filling"), "off");
}

struct RangeCase {
    const char* name;
    const char* option;
    double nearMm;
    double farMm;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class RangeFiles : public ::testing::TestWithParam<RangeCase> {};

// The scene's wall is at 3 m, its box from 1.8 to 2.3 m, its sphere from 2.15 to 2.85 m.
TEST_P(RangeFiles, HoldOnlyTheDepthsWithinTheRange)
{
    TemporaryFolder folder;
    auto saver =
        savePly(smallScene, {"--save-ply", folder.path().string(), "--frames", "2", "--range", GetParam().option});
    EXPECT_EQ(saver->exitCode(), 0) << saver->out() << saver->err();
    for (const char* name : {"frame-000001.ply", "frame-000002.ply"})
        expectOnlyTheRange(folder.path() / name, GetParam().nearMm, GetParam().farMm);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RangeFiles,
                         ::testing::Values(RangeCase{"withoutTheWall", "0.5:2.5", 500, 2500},
                                           RangeCase{"onlyTheWall", "2.9:", 2900, infinity},
                                           RangeCase{"nearerThanTheBoxsBack", ":2.0", 0, 2000},
                                           RangeCase{"theBoxToTheWall", "1.8:3.0", 1800, 3000}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// In the window the wall at 3 m goes with a far limit of 2.5 m: most of the picture is then the
// background, and a colour bar is at the right edge; the x key's file holds what the window shows.
TEST(RangeWindow, LeavesOutTheWallAndItsFileToo)
{
    TemporaryFolder folder;
    WindowedRun run = startViewerWindow(smallScene, folder.path(), 30s, {"--range", ":2.5", "--color-by", "depth"});
    ASSERT_WINDOW(run);
    const cv::Mat picture = waitForCloud(*run.window);
    ASSERT_FALSE(picture.empty()) << "no cloud drawn";
    sendKey(*run.window, "space");
    const cv::Mat still = waitForStill(*run.window, 0.0005, 10s);
    sendKey(*run.window, "x");
    ASSERT_TRUE(run.process->waitForOut("Saved ", 20s)) << run.process->out();
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);

    TemporaryFolder wholeFolder;
    WindowedRun whole = startViewerWindow(smallScene, wholeFolder.path());
    ASSERT_WINDOW(whole);
    sendKey(*whole.window, "space");
    ASSERT_FALSE(waitForCloud(*whole.window).empty());
    const cv::Mat wholeStill = waitForStill(*whole.window, 0.0005, 10s);
    sendKey(*whole.window, "q");
    ASSERT_TRUE(whole.process->waitForExit(10s));

    const double cut = pictureStats(still, jetPalette()).foreground;
    const double all = pictureStats(wholeStill, jetPalette()).foreground;
    EXPECT_LT(cut, all * 0.6) << "the wall is still drawn: " << cut << " of the picture against " << all;
    // The bar: a column near the right edge drawn over most of its height, which the whole
    // picture does not have.
    const auto tallestColumnOnTheRight = [](const cv::Mat& capture) {
        int tallest = 0;
        for (int column = capture.cols * 7 / 8; column < capture.cols; ++column) {
            int drawn = 0;
            for (int row = 0; row < capture.rows; ++row)
                drawn += isBackground(capture.at<cv::Vec3b>(row, column), row, capture.rows) ? 0 : 1;
            tallest = std::max(tallest, drawn);
        }
        return tallest;
    };
    EXPECT_GT(tallestColumnOnTheRight(still), still.rows / 2) << "no colour bar";
    EXPECT_LT(tallestColumnOnTheRight(wholeStill), wholeStill.rows / 2) << "a bar without any setting";

    std::smatch match;
    const std::string out = run.process->out();
    ASSERT_TRUE(std::regex_search(out, match, std::regex("Saved \\d+ points to (cloud-\\S+\\.ply)"))) << out;
    expectOnlyTheRange(folder.path() / match[1].str(), 0, 2500);
}

// Recorded with settings, a recording converts to the clouds that were seen; the options of the
// conversion override its settings file, which --ignore-settings leaves unread.
TEST(RecordingSettings, AreWrittenBesideItAndAppliedByTheConversion)
{
    TemporaryFolder folder;
    const std::vector<std::string> options{"--range", "0.5:2.5", "--colormap", "turbo", "--color-by", "depth"};
    const KeyRecording recording = recordWithKey(folder.path(), smallScene, smallMode, options);
    ASSERT_FALSE(recording.file.empty());
    const fs::path settingsFile = fs::path(recording.file).replace_extension(".settings");
    const std::string settingsText = contentOf(settingsFile);
    EXPECT_NE(settingsText.find("\nrange_m: 0.500 2.500\ncolor_source: depth\ncolormap: turbo\n"), std::string::npos)
        << settingsText;

    const fs::path seen = folder.path() / "seen";
    auto saver = savePly({}, {"--save-ply", seen.string(), "--frames", "3", recording.file.string()});
    EXPECT_EQ(saver->exitCode(), 0) << saver->out();
    EXPECT_EQ(saver->out(), smallMode + "Using the view settings of " + settingsFile.string() + "\n");
    const fs::path asked = folder.path() / "asked";
    std::vector<std::string> explicitly{"--save-ply", asked.string(), "--frames", "3", "--ignore-settings"};
    explicitly.insert(explicitly.end(), options.begin(), options.end());
    explicitly.push_back(recording.file.string());
    auto explicitSaver = savePly({}, explicitly);
    EXPECT_EQ(explicitSaver->exitCode(), 0) << explicitSaver->out();
    EXPECT_EQ(explicitSaver->out(), smallMode);
    for (const std::string& name : numberedFiles(3)) {
        expectOnlyTheRange(seen / name, 500, 2500, false);
        EXPECT_TRUE(contentOf(seen / name) == contentOf(asked / name)) << name << " differs from the options' own";
        EXPECT_EQ(commentsOf(readPly(seen / name).header).at("colormap"), "turbo");
    }

    const fs::path overridden = folder.path() / "overridden";
    auto overrider =
        savePly({}, {"--save-ply", overridden.string(), "--frames", "1", "--range", "2.9:", recording.file.string()});
    EXPECT_EQ(overrider->exitCode(), 0);
    const auto comments = commentsOf(readPly(overridden / "frame-000001.ply").header);
    EXPECT_EQ(comments.at("range_m"), "2.900 inf");
    EXPECT_EQ(comments.at("colormap"), "turbo");

    const fs::path ignored = folder.path() / "ignored";
    auto ignorer =
        savePly({}, {"--save-ply", ignored.string(), "--frames", "1", "--ignore-settings", recording.file.string()});
    EXPECT_EQ(ignorer->exitCode(), 0);
    EXPECT_EQ(commentsOf(readPly(ignored / "frame-000001.ply").header).at("range_m"), "all");

    // A settings file that makes no sense stops the conversion before any file, saying where.
    std::ofstream(settingsFile) << "range_m: 2.5 0.5\n";
    const fs::path refused = folder.path() / "refused";
    auto refuser = savePly({}, {"--save-ply", refused.string(), recording.file.string()});
    EXPECT_EQ(refuser->exitCode(), 1);
    EXPECT_NE(refuser->out().find("ERROR: Cannot use the view settings of " + settingsFile.string()
                                  + ": line 1 (range_m: 2.5 0.5): not a range"),
              std::string::npos)
        << refuser->out();
    EXPECT_TRUE(entriesOf(refused).empty());
}

// A recording of the default view has no settings file beside it.
TEST(RecordingSettings, AreLeftOutForTheDefaults)
{
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), smallScene, smallMode);
    ASSERT_FALSE(recording.file.empty());
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{recording.file.filename().string()});
}

}  // namespace
