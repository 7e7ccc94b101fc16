// Exports read by the tools people use: Open3D's RGB-D images and intrinsics, PCL's PCD reader,
// and the virtual camera's recorded-sequence mode, which plays an export back as a camera.
#include "ExportFiles.h"
#include "ScenePly.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string fullMode = "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n";
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";

// Debian's Python, which its python3-open3d is for.
const char* const debianPython = "/usr/bin/python3";

// A second or so of real recorded frames, played by the virtual camera and recorded with the key.
KeyRecording recordedRealFrames(const fs::path& folder)
{
    return recordWithKey(folder, {{"VIRTUALCAM_SEQUENCE", recordedSequence("pcl-grabber").string()}}, fullMode);
}

void exportFrames(const fs::path& recording, const fs::path& to, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments{"--export", to.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(recording.string());
    auto exporter = startViewerWithoutDisplay({}, arguments);
    ASSERT_TRUE(exporter->waitForExit(120s)) << exporter->err();
    ASSERT_EQ(exporter->exitCode(), 0) << exporter->out() << exporter->err();
}

struct Open3dCase {
    const char* name;
    std::vector<std::string> viewOptions;
};

void PrintTo(const Open3dCase& c, std::ostream* os)
{
    *os << c.name;
}

class Open3dReads : public ::testing::TestWithParam<Open3dCase> {};

// Open3D makes the same points of an exported depth and colour pair with its intrinsics as our
// cloud file of that frame holds, within half a millimetre, decimated too.
TEST_P(Open3dReads, AnImagesExportAsOurCloudOfTheFrame)
{
    const Open3dCase& c = GetParam();
    TemporaryFolder folder;
    const KeyRecording recording = recordedRealFrames(folder.path());
    ASSERT_FALSE(recording.file.empty());
    std::vector<std::string> images{"--format", "images", "--frames", "2"};
    std::vector<std::string> clouds{"--format", "ply", "--frames", "2"};
    images.insert(images.end(), c.viewOptions.begin(), c.viewOptions.end());
    clouds.insert(clouds.end(), c.viewOptions.begin(), c.viewOptions.end());
    exportFrames(recording.file, folder.path() / "images", images);
    exportFrames(recording.file, folder.path() / "clouds", clouds);
    for (int frame = 0; frame < 2; ++frame) {
        ChildProcess reader(
            {debianPython, DCV_READERS_DIR "/open3d_reads_export.py", (folder.path() / "images").string(),
             (folder.path() / "clouds" / cv::format("%06d.ply", frame)).string(), std::to_string(frame)},
            {});
        ASSERT_TRUE(reader.waitForExit(120s));
        EXPECT_EQ(reader.exitCode(), 0) << "frame " << frame << ": " << reader.out() << reader.err();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Open3dReads,
                         ::testing::Values(Open3dCase{"wholeFrames", {}},
                                           Open3dCase{"decimatedAndCut", {"--decimate", "2", "--range", "0.6:1.5"}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// PCL's ASCII PLY of a PCD: its vertices, and its camera's viewport (the organised width and height).
struct PclCloud {
    int vertices = 0;
    std::vector<cv::Vec3f> points;  // those that are not NaN, in order
    std::string viewport;
};

PclCloud readPclAsciiPly(const fs::path& file)
{
    std::ifstream in(file);
    PclCloud cloud;
    std::string line;
    while (std::getline(in, line) && line != "end_header") {
        std::sscanf(line.c_str(), "element vertex %d", &cloud.vertices);
    }
    for (int k = 0; k < cloud.vertices && std::getline(in, line); ++k) {
        std::istringstream words(line);
        std::string x, y, z;
        words >> x >> y >> z;
        if (x != "nan") {
            cloud.points.emplace_back(std::stof(x), std::stof(y), std::stof(z));
        }
    }
    // The camera element's one line ends with the viewport's width and height and two zeros.
    std::getline(in, line);
    std::istringstream words(line);
    std::vector<std::string> values;
    for (std::string value; words >> value;) {
        values.push_back(value);
    }
    if (values.size() >= 4) {
        cloud.viewport = values[values.size() - 4] + "x" + values[values.size() - 3];
    }
    return cloud;
}

struct PcdCase {
    const char* name;
    std::vector<std::string> options;
    double metresPerUnit;  // of the PCD's coordinates
};

void PrintTo(const PcdCase& c, std::ostream* os)
{
    *os << c.name;
}

class PclReads : public ::testing::TestWithParam<PcdCase> {};

// pcl_pcd2ply reads the PCD as organised, width and height intact, one point per pixel, and its
// points are those of our cloud file in the unit asked for.
TEST_P(PclReads, APcdExportAsOrganised)
{
    const PcdCase& c = GetParam();
    TemporaryFolder folder;
    const KeyRecording recording = recordedRealFrames(folder.path());
    ASSERT_FALSE(recording.file.empty());
    std::vector<std::string> pcd{"--format", "pcd", "--frames", "1"};
    pcd.insert(pcd.end(), c.options.begin(), c.options.end());
    exportFrames(recording.file, folder.path() / "pcd", pcd);
    exportFrames(recording.file, folder.path() / "ply", {"--format", "ply", "--frames", "1"});

    const fs::path converted = folder.path() / "pcl.ply";
    ChildProcess pcl(
        {"pcl_pcd2ply", "-format", "0", (folder.path() / "pcd" / "000000.pcd").string(), converted.string()}, {});
    ASSERT_TRUE(pcl.waitForExit(60s));
    ASSERT_EQ(pcl.exitCode(), 0) << pcl.out() << pcl.err();
    const PclCloud theirs = readPclAsciiPly(converted);
    EXPECT_EQ(theirs.vertices, 640 * 480);
    EXPECT_EQ(theirs.viewport, "640x480");
    const PlyCloud ours = readPly(folder.path() / "ply" / "000000.ply");
    ASSERT_EQ(ours.error, "");
    ASSERT_EQ(theirs.points.size(), ours.points.size());
    double worstMillimetres = 0.0;
    for (std::size_t k = 0; k < ours.points.size(); ++k) {
        const cv::Vec3d difference = cv::Vec3d(theirs.points[k]) * c.metresPerUnit * 1000.0 - cv::Vec3d(ours.points[k]);
        worstMillimetres = std::max(worstMillimetres, cv::norm(difference, cv::NORM_INF));
    }
    EXPECT_LT(worstMillimetres, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Units, PclReads,
                         ::testing::Values(PcdCase{"metres", {}, 1.0},
                                           PcdCase{"cameraUnits", {"--pcd-units", "camera"}, 0.001}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

class RoundTrip : public ::testing::TestWithParam<const char*> {};

// An export plays back as the virtual camera's recorded sequence: each frame it gives is the cloud
// of the exported frame it says it is, with the export's intrinsics.
TEST_P(RoundTrip, AnExportPlaysBackAsACamera)
{
    const char* format = GetParam();
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}}, smallMode);
    ASSERT_FALSE(recording.file.empty());
    const fs::path exported = folder.path() / "export";
    exportFrames(recording.file, exported, {"--format", format, "--frames", "6"});
    exportFrames(recording.file, folder.path() / "original", {"--format", "ply", "--frames", "6"});

    const fs::path replayed = folder.path() / "replayed";
    auto player = startViewerWithoutDisplay({{"VIRTUALCAM_SEQUENCE", fs::absolute(exported).string()}},
                                            {"--export", replayed.string(), "--format", "ply", "--frames", "8"});
    ASSERT_TRUE(player->waitForExit(60s)) << player->err();
    ASSERT_EQ(player->exitCode(), 0) << player->out() << player->err();
    EXPECT_EQ(player->out(), smallMode + "Exported 8 frames as ply to " + replayed.string() + "\n");
    const std::vector<ListedFrame> listed = framesListed(replayed);
    ASSERT_EQ(listed.size(), 8u);
    for (const ListedFrame& frame : listed) {
        // The sequence loops: the camera's frame k is the export's frame k modulo its six.
        const PlyCloud played = readPly(replayed / frame.file);
        const PlyCloud original = readPly(folder.path() / "original" / cv::format("%06d.ply", frame.depthIndex % 6));
        ASSERT_EQ(played.points.size(), original.points.size()) << frame.file;
        double worst = 0.0;
        for (std::size_t k = 0; k < played.points.size(); ++k) {
            worst = std::max(worst, cv::norm(played.points[k] - original.points[k], cv::NORM_INF));
        }
        EXPECT_LT(worst, 0.05) << frame.file << " against frame " << frame.depthIndex % 6;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::Values("images", "tum"),
                         [](const auto& testCase) { return std::string(testCase.param); });

}  // namespace
