// --export: each format's files, frames.csv listing exactly them, depth in the layout's unit
// whatever the camera's, TUM's pairing by time, a stop by signal, and the progress on a terminal.
// The depth images are held against the virtual camera's scene pixel by pixel.
#include "ExportFiles.h"
#include "NominalCamera.h"
#include "SmallFileSystem.h"
#include "SyntheticScene.h"
#include "ViewerRun.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Environment smallScene = {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}};
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";

cv::Mat sceneDepth(int frameIndex, double stepsPerMillimetre)
{
    cv::Mat depth(120, 160, CV_16UC1);
    virtualcam::renderSceneDepth(160, 120, nominalHfov, nominalVfov, frameIndex, depth.ptr<std::uint16_t>());
    cv::Mat scaled;
    depth.convertTo(scaled, CV_16UC1, stepsPerMillimetre);
    return scaled;
}

cv::Mat sceneColor(int frameIndex)
{
    cv::Mat rgb(120, 160, CV_8UC3);
    virtualcam::renderSceneColor(160, 120, nominalHfov, nominalVfov, frameIndex, rgb.ptr<std::uint8_t>());
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

bool same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// The scene frames (0 to 119) whose depth the image is, in that many steps a millimetre: the sphere
// swings back along its path, so two frames of a swing can look alike.
std::vector<int> sceneFramesOf(const cv::Mat& depth, double stepsPerMillimetre)
{
    std::vector<int> frames;
    for (int frame = 0; frame < 120; ++frame) {
        if (same(depth, sceneDepth(frame, stepsPerMillimetre))) {
            frames.push_back(frame);
        }
    }
    return frames;
}

// True when some run of consecutive scene frames has each image's frame among its candidates.
bool consecutive(const std::vector<std::vector<int>>& candidates)
{
    for (int start = 0; start < 120; ++start) {
        bool fits = true;
        for (std::size_t k = 0; k < candidates.size() && fits; ++k) {
            const std::vector<int>& frames = candidates[k];
            fits = std::find(frames.begin(), frames.end(), (start + static_cast<int>(k)) % 120) != frames.end();
        }
        if (fits) {
            return true;
        }
    }
    return false;
}

struct LayoutCase {
    const char* format;
    std::vector<std::string> extraFiles;  // beside frames.csv and the frames' files
    double depthStepsPerMillimetre;       // 0: no depth images
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.format;
}

class ExportLayout : public ::testing::TestWithParam<LayoutCase> {};

// A recording's every frame, once, in order; frames.csv lists exactly the files there are.
TEST_P(ExportLayout, WritesEveryFrameOfARecordingAndListsThem)
{
    const LayoutCase& c = GetParam();
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), smallScene, smallMode);
    ASSERT_FALSE(recording.file.empty());
    const fs::path out = folder.path() / "export";
    auto exporter =
        startViewerWithoutDisplay({}, {"--export", out.string(), "--format", c.format, recording.file.string()});
    ASSERT_TRUE(exporter->waitForExit(120s)) << exporter->err();
    EXPECT_EQ(exporter->exitCode(), 0) << exporter->out();
    EXPECT_EQ(exporter->out(), smallMode + "Exported " + std::to_string(recording.frames) + " frames as " + c.format
                                   + " to " + out.string() + "\n");
    EXPECT_EQ(exporter->err(), progressLines(recording.frames));

    const std::vector<ListedFrame> listed = framesListed(out);
    ASSERT_EQ(static_cast<int>(listed.size()), recording.frames);
    std::set<std::string> expected(c.extraFiles.begin(), c.extraFiles.end());
    expected.insert("frames.csv");
    std::vector<std::vector<int>> scenes;
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const ListedFrame& frame = listed[k];
        expected.insert(frame.file);
        if (!frame.colorFile.empty()) {
            expected.insert(frame.colorFile);
        }
        if (k > 0) {
            EXPECT_GT(frame.depthTimestamp, listed[k - 1].depthTimestamp) << frame.file;
        }
        EXPECT_TRUE(frame.colorTimestamp.has_value()) << frame.file;
        if (c.depthStepsPerMillimetre == 0.0) {
            continue;
        }
        const cv::Mat depth = cv::imread((out / frame.file).string(), cv::IMREAD_UNCHANGED);
        scenes.push_back(sceneFramesOf(depth, c.depthStepsPerMillimetre));
        ASSERT_FALSE(scenes.back().empty()) << frame.file << " is no frame of the scene in its unit";
        const int scene = scenes.back().front();
        const cv::Mat color = cv::imread((out / frame.colorFile).string(), cv::IMREAD_COLOR);
        ASSERT_EQ(color.size(), cv::Size(160, 120)) << frame.colorFile;
        // JPEG blurs the colours a little at the edges.
        EXPECT_LT(cv::norm(color, sceneColor(scene), cv::NORM_L1) / static_cast<double>(color.total()) / 3.0, 4.0)
            << frame.colorFile;
    }
    EXPECT_TRUE(consecutive(scenes)) << "not the recorded frames, each once, in order";
    EXPECT_EQ(filesUnder(out), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportLayout,
    ::testing::Values(LayoutCase{"images", {"camera_intrinsic.json"}, 1.0},
                      LayoutCase{"tum", {"camera_intrinsic.json", "rgb.txt", "depth.txt", "associations.txt"}, 5.0},
                      LayoutCase{"pcd", {}, 0.0}, LayoutCase{"ply", {}, 0.0}),
    [](const auto& testCase) { return std::string(testCase.param.format); });

// The ply format is the files --save-ply writes, byte for byte.
TEST(Export, PlyFilesAreThoseOfSavePly)
{
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), smallScene, smallMode);
    ASSERT_FALSE(recording.file.empty());
    const fs::path exported = folder.path() / "export";
    const fs::path saved = folder.path() / "saved";
    for (const auto& arguments : {std::vector<std::string>{"--export", exported.string(), "--format", "ply"},
                                  std::vector<std::string>{"--save-ply", saved.string()}}) {
        std::vector<std::string> withFile = arguments;
        withFile.insert(withFile.end(), {"--frames", "3", "--decimate", "2", recording.file.string()});
        auto run = startViewerWithoutDisplay({}, withFile);
        ASSERT_TRUE(run->waitForExit(60s)) << run->err();
        ASSERT_EQ(run->exitCode(), 0) << run->out();
    }
    const std::vector<std::string> savedFiles = numberedFiles(3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(contentOf(exported / cv::format("%06d.ply", k)), contentOf(saved / savedFiles[k])) << k;
    }
}

struct UnitCase {
    const char* name;
    const char* depthFormat;  // the camera's pixel format: 100 is 1 mm, 101 is 100 µm
    const char* format;
    double stepsPerMillimetre;
};

void PrintTo(const UnitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExportUnits : public ::testing::TestWithParam<UnitCase> {};

// The depth images are in the layout's unit whatever the camera's: millimetres, or TUM's fifths.
TEST_P(ExportUnits, DepthImagesAreInTheLayoutsUnit)
{
    const UnitCase& c = GetParam();
    TemporaryFolder folder;
    Environment settings = smallScene;
    settings.push_back({"VIRTUALCAM_DEPTH_FORMAT", c.depthFormat});
    auto exporter = startViewerWithoutDisplay(
        settings, {"--export", folder.path().string(), "--format", c.format, "--frames", "3"});
    ASSERT_TRUE(exporter->waitForExit(60s)) << exporter->err();
    ASSERT_EQ(exporter->exitCode(), 0) << exporter->out();
    const std::vector<ListedFrame> listed = framesListed(folder.path());
    ASSERT_EQ(listed.size(), 3u);
    for (const ListedFrame& frame : listed) {
        const cv::Mat depth = cv::imread((folder.path() / frame.file).string(), cv::IMREAD_UNCHANGED);
        EXPECT_TRUE(same(depth, sceneDepth(frame.depthIndex % 120, c.stepsPerMillimetre)))
            << frame.file << " is not scene frame " << frame.depthIndex << " in the layout's unit";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ExportUnits,
                         ::testing::Values(UnitCase{"millimetreCameraImages", "100", "images", 1.0},
                                           UnitCase{"tenthMillimetreCameraImages", "101", "images", 1.0},
                                           UnitCase{"millimetreCameraTum", "100", "tum", 5.0},
                                           UnitCase{"tenthMillimetreCameraTum", "101", "tum", 5.0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Colour at half the depth's rate: each depth image is associated with the colour image nearest in
// time, each colour image is written once, and each list holds exactly the files there are.
TEST(Export, TumPairsEachDepthImageWithTheNearestColourImage)
{
    TemporaryFolder folder;
    Environment settings = smallScene;
    settings.push_back({"VIRTUALCAM_COLOR_MODES", "160x120@15"});
    const KeyRecording recording = recordWithKey(folder.path(), settings, smallMode, {"--color-mode", "160x120@15"});
    ASSERT_FALSE(recording.file.empty());
    const fs::path out = folder.path() / "tum";
    auto exporter =
        startViewerWithoutDisplay({}, {"--export", out.string(), "--format", "tum", recording.file.string()});
    ASSERT_TRUE(exporter->waitForExit(60s)) << exporter->err();
    ASSERT_EQ(exporter->exitCode(), 0) << exporter->out();

    const std::vector<TumEntry> rgb = tumList(out / "rgb.txt", 2);
    const std::vector<TumEntry> depth = tumList(out / "depth.txt", 2);
    const std::vector<TumEntry> associations = tumList(out / "associations.txt", 4);
    ASSERT_EQ(static_cast<int>(depth.size()), recording.frames);
    ASSERT_EQ(associations.size(), depth.size());
    std::set<std::string> listedFiles{"frames.csv", "rgb.txt", "depth.txt", "associations.txt",
                                      "camera_intrinsic.json"};
    for (const TumEntry& entry : rgb) {
        EXPECT_TRUE(listedFiles.insert(entry.files[0]).second) << entry.files[0] << " listed twice";
        EXPECT_EQ(entry.files[0], "rgb/" + entry.times[0] + ".png");
    }
    int gapsOverHalfAPeriod = 0;
    for (std::size_t k = 0; k < depth.size(); ++k) {
        listedFiles.insert(depth[k].files[0]);
        const TumEntry& pair = associations[k];
        EXPECT_EQ(pair.files[1], depth[k].files[0]);
        EXPECT_EQ(pair.times[1], depth[k].times[0]);
        const double at = std::stod(depth[k].times[0]);
        const double gap = std::abs(std::stod(pair.times[0]) - at);
        // Colour comes every 1/15 s: the nearest is at most half of that away, and no listed one
        // nearer. On a busy machine a colour frame may be missing (the recorder or the file player
        // passed over it); the nearest is then at most a whole period away.
        EXPECT_LE(gap, 1.0 / 15.0 + 1e-6) << pair.files[0] << " for " << pair.files[1];
        gapsOverHalfAPeriod += gap > 1.0 / 30.0 + 1e-6 ? 1 : 0;
        for (const TumEntry& other : rgb) {
            EXPECT_GE(std::abs(std::stod(other.times[0]) - at), gap - 1e-6)
                << other.files[0] << " is nearer to " << depth[k].files[0] << " than " << pair.files[0];
        }
    }
    EXPECT_LE(gapsOverHalfAPeriod, 2) << "colour frames passed over";
    EXPECT_LT(rgb.size(), depth.size());
    EXPECT_EQ(filesUnder(out), listedFiles);
}

class ExportOnAFullDisk : public ::testing::TestWithParam<const char*> {};

// The disk fills up: the export says which file it could not write and stops; every file left is
// whole and listed (the frames frames.csv could no longer be saved with are taken away again), and
// no list names a file that is not there.
TEST_P(ExportOnAFullDisk, LeavesOnlyWholeListedFiles)
{
    const SmallFileSystem disk("1m");
    if (!disk.error.empty()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error;
    }
    auto exporter = startViewerWithoutDisplay(
        smallScene, {"--export", disk.path().string(), "--format", GetParam(), "--frames", "100000"});
    ASSERT_TRUE(exporter->waitForExit(120s)) << exporter->err();
    EXPECT_EQ(exporter->exitCode(), 1);
    // The frame's file, and then frames.csv too when the disk has no room left for its new copy.
    EXPECT_TRUE(std::regex_match(exporter->out(), std::regex(smallMode + "(ERROR: Cannot write " + disk.path().string()
                                                             + "/\\S+: No space left on device\n\n){1,2}")))
        << exporter->out();

    std::set<std::string> expected;
    for (const char* list : {"frames.csv", "camera_intrinsic.json", "rgb.txt", "depth.txt", "associations.txt"}) {
        if (fs::exists(disk.path() / list)) {
            expected.insert(list);
        }
    }
    if (expected.count("frames.csv") > 0) {
        for (const ListedFrame& frame : framesListed(disk.path())) {
            expected.insert(frame.file);
            expected.insert(frame.colorFile);
            EXPECT_FALSE(cv::imread((disk.path() / frame.file).string(), cv::IMREAD_UNCHANGED).empty()) << frame.file;
        }
    }
    EXPECT_EQ(filesUnder(disk.path()), expected);
    for (const char* list : {"rgb.txt", "depth.txt"}) {
        for (const TumEntry& entry : tumList(disk.path() / list, 2)) {
            EXPECT_TRUE(fs::exists(disk.path() / entry.files[0])) << list << " names " << entry.files[0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportOnAFullDisk, ::testing::Values("images", "tum"),
                         [](const auto& testCase) { return std::string(testCase.param); });

// Stopped by a signal, an export leaves only whole files and a frames.csv that lists exactly them.
TEST(Export, StopSignalLeavesWholeFilesAndTheirList)
{
    TemporaryFolder folder;
    auto exporter = startViewerWithoutDisplay(smallScene, {"--export", folder.path().string(), "--frames", "100000"});
    for (int wait = 0; wait < 600 && filesUnder(folder.path()).size() < 8; ++wait) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_GE(filesUnder(folder.path()).size(), 8u) << exporter->err();
    kill(exporter->pid(), SIGINT);
    ASSERT_TRUE(exporter->waitForExit(30s));
    EXPECT_EQ(exporter->exitCode(), 128 + SIGINT);
    std::smatch match;
    const std::string out = exporter->out();
    ASSERT_TRUE(std::regex_match(out, match,
                                 std::regex(smallMode + "Stopped by SIGINT after writing (\\d+) of 100000 files to "
                                            + folder.path().string() + "\n")))
        << out;

    const std::vector<ListedFrame> listed = framesListed(folder.path());
    EXPECT_EQ(static_cast<int>(listed.size()), std::stoi(match[1].str()));
    std::set<std::string> expected{"frames.csv", "camera_intrinsic.json"};
    for (const ListedFrame& frame : listed) {
        expected.insert(frame.file);
        expected.insert(frame.colorFile);
        EXPECT_FALSE(cv::imread((folder.path() / frame.file).string(), cv::IMREAD_UNCHANGED).empty()) << frame.file;
        EXPECT_FALSE(cv::imread((folder.path() / frame.colorFile).string()).empty()) << frame.colorFile;
    }
    // No temporary file either: every file there is listed.
    EXPECT_EQ(filesUnder(folder.path()), expected);
}

// On a terminal the progress is one line rewritten in place: a bar, the rate and the time left.
TEST(Export, ProgressIsABarOnATerminal)
{
    TemporaryFolder folder;
    // script(1) gives the viewer a terminal and copies what it writes there to its own output.
    const std::string command = std::string("LD_LIBRARY_PATH=") + DCV_OPENNI2_DIR + " VIRTUALCAM_DEPTH_SIZE=160x120 "
                                + DCV_VIEWER + " --export " + folder.path().string() + " --frames 30";
    ChildProcess terminal({"script", "-qec", command, "/dev/null"}, {{"DISPLAY", ""}});
    ASSERT_TRUE(terminal.waitForExit(60s)) << terminal.out();
    ASSERT_EQ(terminal.exitCode(), 0) << terminal.out();
    const std::string out = terminal.out();
    EXPECT_TRUE(std::regex_search(out, std::regex("\r\\[#{30}\\] frame 30 of 30, [0-9.]+ frames/s, 0:00 left"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\r\\[#*\\.+\\] frame 1 of 30, "))) << out;
    EXPECT_EQ(out.find("frame 1 of 30\r\n"), std::string::npos) << "a line a frame on a terminal: " << out;
    EXPECT_NE(out.find("Exported 30 frames as images to " + folder.path().string()), std::string::npos) << out;
}

}  // namespace

namespace {

struct SpanCase {
    const char* name;
    std::vector<std::string> options;  // with --format ply
    // The whole conversion's frames the part holds, from its frames.csv's timestamps.
    std::function<bool(int position, std::uint64_t sinceFirst)> holds;
};

void PrintTo(const SpanCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExportSpan : public ::testing::TestWithParam<SpanCase> {};

// A part of a recording gives exactly the files the whole conversion gives for it, smoothed over
// the frames before it as there.
TEST_P(ExportSpan, GivesTheWholeConversionsFilesOfThatPart)
{
    const SpanCase& c = GetParam();
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), smallScene, smallMode);
    ASSERT_FALSE(recording.file.empty());
    ASSERT_GE(recording.frames, 16);
    const auto convert = [&](const fs::path& to, const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"--export", to.string(), "--format", "ply", "--smooth"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(recording.file.string());
        auto exporter = startViewerWithoutDisplay({}, arguments);
        EXPECT_TRUE(exporter->waitForExit(120s)) << exporter->err();
        EXPECT_EQ(exporter->exitCode(), 0) << exporter->out();
        return exporter->out();
    };
    const fs::path whole = folder.path() / "whole";
    const fs::path part = folder.path() / "part";
    convert(whole, {});
    const std::string out = convert(part, c.options);

    const std::vector<ListedFrame> all = framesListed(whole);
    ASSERT_EQ(static_cast<int>(all.size()), recording.frames);
    std::set<std::string> expected{"frames.csv"};
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (c.holds(static_cast<int>(k), all[k].depthTimestamp - all[0].depthTimestamp)) {
            expected.insert(all[k].file);
            EXPECT_EQ(contentOf(part / all[k].file), contentOf(whole / all[k].file)) << all[k].file;
        }
    }
    EXPECT_GT(expected.size(), 1u);
    EXPECT_EQ(filesUnder(part), expected);
    EXPECT_NE(out.find("Exported " + std::to_string(expected.size() - 1) + " frames as ply"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExportSpan,
    ::testing::Values(
        SpanCase{"places", {"--from", "5", "--to", "12"}, [](int k, std::uint64_t) { return k >= 5 && k <= 12; }},
        SpanCase{"fromAPlaceOn", {"--from", "9"}, [](int k, std::uint64_t) { return k >= 9; }},
        SpanCase{"framesFromAPlace",
                 {"--from", "5", "--frames", "3"},
                 [](int k, std::uint64_t) { return k >= 5 && k <= 7; }},
        SpanCase{"times",
                 {"--from", "0:00.2", "--to", "0:00.4"},
                 [](int, std::uint64_t since) { return since >= 200000 && since <= 400000; }},
        SpanCase{"upToATime", {"--to", "00:00.25"}, [](int, std::uint64_t since) { return since <= 250000; }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
