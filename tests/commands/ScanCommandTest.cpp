// --scan: the virtual camera walked along a known path round the box with its depth noise on,
// its trajectory held against the path and its mesh against the scene's true surfaces, read by
// Open3D and PCL; a stop signal, a full disk and arguments it cannot take.
#include "NominalCamera.h"
#include "RecordingFile.h"
#include "SceneScan.h"
#include "SmallFileSystem.h"
#include "SyntheticScene.h"
#include "TestFiles.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <unordered_set>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* const debianPython = "/usr/bin/python3";
// Where the walk starts: left of the box, looking down at it.
const char* const startPose = "-700,300,200,0,-20,0";
constexpr double walkSeconds = 6.0;

cv::Matx33d rotationOf(const cv::Vec4d& q)  // x, y, z, w
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
            2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
}

cv::Vec4d times(const cv::Vec4d& a, const cv::Vec4d& b)
{
    return {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// The walk at `seconds`: the camera's pose relative to its start, in metres (TUM's way): 0.7 m to
// the right and 0.15 m on, turning 25° left to keep the box in view, rising and falling 0.1 m.
struct PathPose {
    cv::Vec3d metres;
    cv::Vec4d rotation;
};

PathPose walkAt(double seconds)
{
    const double u = std::clamp(seconds / walkSeconds, 0.0, 1.0);
    const double s = u * u * (3 - 2 * u);
    const double wave = std::sin(CV_PI * seconds / 3.0);
    const double pan = -25.0 * s * CV_PI / 180.0;
    const double tilt = 5.0 * wave * CV_PI / 180.0;
    return {{0.7 * s, 0.1 * wave, 0.15 * s},
            times({0, std::sin(pan / 2), 0, std::cos(pan / 2)}, {-std::sin(tilt / 2), 0, 0, std::cos(tilt / 2)})};
}

void writeWalk(const fs::path& file)
{
    std::ofstream out(file);
    out << "# timestamp tx ty tz qx qy qz qw\n";
    for (int k = 0; k <= 180; ++k) {
        const PathPose pose = walkAt(k / 30.0);
        out << cv::format("%.6f %.6f %.6f %.6f %.9f %.9f %.9f %.9f\n", k / 30.0, pose.metres[0], pose.metres[1],
                          pose.metres[2], pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]);
    }
}

// The camera's pose in the scene at `seconds` (millimetres).
cv::Affine3d sceneCameraAt(double seconds)
{
    const PathPose walk = walkAt(seconds);
    return affineOf(virtualcam::scenePose(-700, 300, 200, 0, -20, 0))
           * cv::Affine3d(rotationOf(walk.rotation), walk.metres * 1000.0);
}

struct TrajectoryLine {
    double seconds;
    cv::Vec3d metres;
};

std::vector<TrajectoryLine> readTrajectory(const fs::path& file)
{
    std::vector<TrajectoryLine> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        TrajectoryLine read{};
        double q[4];
        fields >> read.seconds >> read.metres[0] >> read.metres[1] >> read.metres[2] >> q[0] >> q[1] >> q[2] >> q[3];
        EXPECT_TRUE(fields && std::abs(cv::norm(cv::Vec4d(q[0], q[1], q[2], q[3])) - 1.0) < 1e-6) << line;
        lines.push_back(read);
    }
    return lines;
}

// The RMS of the distances between matched points once the first set is moved onto the second by
// the rigid motion that fits best (Horn's, as TUM's evaluate_ate.py aligns).
double alignedRms(const std::vector<cv::Vec3d>& a, const std::vector<cv::Vec3d>& b)
{
    cv::Vec3d ma(0, 0, 0), mb(0, 0, 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / static_cast<double>(a.size());
        mb += b[i] / static_cast<double>(b.size());
    }
    cv::Matx33d h = cv::Matx33d::zeros();
    for (std::size_t i = 0; i < a.size(); ++i) {
        h += (a[i] - ma) * (b[i] - mb).t();
    }
    cv::Mat w, u, vt;
    cv::SVD::compute(cv::Mat(h), w, u, vt);
    cv::Mat d = cv::Mat::eye(3, 3, CV_64F);
    d.at<double>(2, 2) = cv::determinant(vt.t() * u.t()) < 0 ? -1.0 : 1.0;
    const cv::Matx33d r(cv::Mat(vt.t() * d * u.t()));
    double squares = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        squares += std::pow(cv::norm(r * (a[i] - ma) + mb - b[i]), 2);
    }
    return std::sqrt(squares / static_cast<double>(a.size()));
}

struct Mesh {
    std::vector<std::string> comments;
    std::vector<cv::Vec3f> vertices;
    std::size_t triangles = 0;
};

// Our binary PLY as its header says it is laid out: x y z nx ny nz (floats), red green blue.
Mesh readMesh(const fs::path& file)
{
    Mesh mesh;
    std::ifstream in(file, std::ios::binary);
    std::size_t vertices = 0;
    for (std::string line; std::getline(in, line) && line != "end_header";) {
        if (line.rfind("comment ", 0) == 0) {
            mesh.comments.push_back(line.substr(8));
        } else if (line.rfind("element vertex ", 0) == 0) {
            vertices = std::stoul(line.substr(15));
        } else if (line.rfind("element face ", 0) == 0) {
            mesh.triangles = std::stoul(line.substr(13));
        }
    }
    std::vector<char> record(27);
    for (std::size_t i = 0; i < vertices && in.read(record.data(), 27); ++i) {
        cv::Vec3f vertex;
        std::memcpy(vertex.val, record.data(), 12);
        mesh.vertices.push_back(vertex);
    }
    // The faces fill the rest exactly.
    const auto facesStart = in.tellg();
    in.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<std::size_t>(in.tellg() - facesStart), mesh.triangles * 13) << "faces cut or padded";
    return mesh;
}

// The vertices by the 5 mm cell they fall in, to find one near a point.
class VertexCells {
public:
    explicit VertexCells(const std::vector<cv::Vec3d>& points)
    {
        for (const cv::Vec3d& p : points) {
            cells_.insert(keyOf(cellOf(p)));
        }
    }
    // Some vertex lies within a cell of `p` each way (within 5 to 8.7 mm).
    bool near(const cv::Vec3d& p) const
    {
        const cv::Vec3i cell = cellOf(p);
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (cells_.count(keyOf(cell + cv::Vec3i(dx, dy, dz))) > 0)
                        return true;
        return false;
    }

private:
    static cv::Vec3i cellOf(const cv::Vec3d& p)
    {
        return {cvFloor(p[0] / 5.0), cvFloor(p[1] / 5.0), cvFloor(p[2] / 5.0)};
    }
    static long long keyOf(const cv::Vec3i& c)
    {
        return (static_cast<long long>(c[0] + 100000) * 200000 + (c[1] + 100000)) * 200000 + (c[2] + 100000);
    }
    std::unordered_set<long long> cells_;
};

// The virtual camera's walk scanned once for the tests that read its files.
class WalkScan : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new TemporaryFolder;
        writeWalk(folder->path() / "walk.txt");
        run = startViewerWithoutDisplay({{"VIRTUALCAM_PATH", (folder->path() / "walk.txt").string()},
                                         {"VIRTUALCAM_POSE", startPose},
                                         {"VIRTUALCAM_SCENE_FRAME", "0"},
                                         {"VIRTUALCAM_DEPTH_NOISE", "2"},
                                         {"VIRTUALCAM_FPS", "30"}},
                                        {"--scan", (folder->path() / "walk.ply").string(), "--frames", "180"})
                  .release();
        run->waitForExit(300s);
    }
    static void TearDownTestSuite()
    {
        delete run;
        delete folder;
    }
    static TemporaryFolder* folder;
    static ChildProcess* run;
};
TemporaryFolder* WalkScan::folder = nullptr;
ChildProcess* WalkScan::run = nullptr;

TEST_F(WalkScan, SaysWhatItWrote)
{
    ASSERT_EQ(run->exitCode(), 0) << run->out() << run->err();
    const std::regex done("Scanned 180 frames \\(0 lost\\) into " + (folder->path() / "walk.ply").string()
                          + ": \\d+ vertices, \\d+ triangles; the trajectory in "
                          + (folder->path() / "walk-trajectory.txt").string() + "\n");
    EXPECT_TRUE(std::regex_search(run->out(), done)) << run->out();
    EXPECT_EQ(entriesOf(folder->path()), (std::vector<std::string>{"walk-trajectory.txt", "walk.ply", "walk.txt"}));
}

TEST_F(WalkScan, TrajectoryIsThePathWithinFiveMillimetres)
{
    const std::vector<TrajectoryLine> lines = readTrajectory(folder->path() / "walk-trajectory.txt");
    ASSERT_EQ(lines.size(), 180u);
    std::vector<cv::Vec3d> ours, truth;
    for (const TrajectoryLine& line : lines) {
        // The frames are the path's at their timestamps; those held past its end are left out (a
        // busy machine reads fewer than 30 a second, so more of them come after it).
        if (line.seconds <= walkSeconds) {
            ours.push_back(line.metres * 1000.0);
            truth.push_back(walkAt(line.seconds).metres * 1000.0);
        }
    }
    ASSERT_GT(ours.size(), 40u);
    EXPECT_LT(alignedRms(ours, truth), 5.0);
    // Its first pose is the first frame's camera.
    EXPECT_EQ(cv::norm(lines.front().metres), 0.0);
}

TEST_F(WalkScan, MeshLiesOnTheTrueSurfacesAndCoversWhatTheCameraSaw)
{
    const Mesh mesh = readMesh(folder->path() / "walk.ply");
    ASSERT_GT(mesh.vertices.size(), 100000u);
    for (const char* comment : {"unit: 1 mm", "voxel_mm: 5", "frames_fused: 180", "trajectory: walk-trajectory.txt"}) {
        EXPECT_NE(std::find(mesh.comments.begin(), mesh.comments.end(), comment), mesh.comments.end()) << comment;
    }
    const cv::Affine3d toScene = sceneCameraAt(0.0);
    std::vector<cv::Vec3d> vertices;
    double squares = 0.0;
    for (const cv::Vec3f& vertex : mesh.vertices) {
        vertices.push_back(toScene * cv::Vec3d(vertex));
        squares += std::pow(distanceFromScene(vertices.back()), 2);
    }
    EXPECT_LT(std::sqrt(squares / static_cast<double>(vertices.size())), 2.0);

    // What the camera saw, every half second, against the vertices near it.
    const VertexCells cells(vertices);
    int seen = 0;
    int covered = 0;
    constexpr int width = 160;
    constexpr int height = 120;
    std::vector<std::uint16_t> depth(width * height);
    for (double seconds = 0.0; seconds <= walkSeconds; seconds += 0.5) {
        const cv::Affine3d camera = sceneCameraAt(seconds);
        virtualcam::ScenePose pose;
        for (int i = 0; i < 9; ++i) {
            pose.rotation[i] = camera.rotation().val[i];
        }
        for (int i = 0; i < 3; ++i) {
            pose.position[i] = camera.translation()[i];
        }
        virtualcam::renderSceneDepth(width, height, nominalHfov, nominalVfov, 0, depth.data(), pose);
        for (int v = 0; v < height; ++v) {
            for (int u = 0; u < width; ++u) {
                const double z = depth[v * width + u];
                const cv::Vec3d point((u / double(width) - 0.5) * z * 2 * std::tan(nominalHfov / 2),
                                      (0.5 - v / double(height)) * z * 2 * std::tan(nominalVfov / 2), z);
                ++seen;
                covered += cells.near(camera * point) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(covered, 0.95 * seen) << covered << " of " << seen;
}

TEST_F(WalkScan, OpenThreeDAndPclReadTheMesh)
{
    const Mesh mesh = readMesh(folder->path() / "walk.ply");
    const std::string file = (folder->path() / "walk.ply").string();
    ChildProcess open3d({debianPython, DCV_READERS_DIR "/open3d_reads_mesh.py", file,
                         std::to_string(mesh.vertices.size()), std::to_string(mesh.triangles)},
                        {});
    ASSERT_TRUE(open3d.waitForExit(120s));
    EXPECT_EQ(open3d.exitCode(), 0) << open3d.out() << open3d.err();

    const std::string pcd = (folder->path() / "walk.pcd").string();
    ChildProcess pcl({"pcl_ply2pcd", "-format", "0", file, pcd}, {});
    ASSERT_TRUE(pcl.waitForExit(120s));
    EXPECT_EQ(pcl.exitCode(), 0) << pcl.out() << pcl.err();
    EXPECT_NE(pcl.out().find(std::to_string(mesh.vertices.size()) + " points"), std::string::npos) << pcl.out();
}

// A stop signal ends the scan with the mesh of the frames fused so far, whole, and their trajectory.
TEST(ScanCommand, AStopSignalSavesWhatWasFusedWhole)
{
    TemporaryFolder folder;
    const fs::path mesh = folder.path() / "stopped.ply";
    auto run = startViewerWithoutDisplay({{"VIRTUALCAM_DEPTH_SIZE", "320x240"}, {"VIRTUALCAM_POSE", startPose}},
                                         {"--scan", mesh.string(), "--frames", "100000"});
    ASSERT_TRUE(run->waitForOut("Depth VideoMode", 60s)) << run->err();
    std::this_thread::sleep_for(1500ms);
    kill(run->pid(), SIGINT);
    ASSERT_TRUE(run->waitForExit(60s));
    EXPECT_EQ(run->killedBySignal(), 0);
    EXPECT_EQ(run->exitCode(), 128 + SIGINT) << run->out();
    std::smatch match;
    const std::string out = run->out();
    ASSERT_TRUE(std::regex_search(out, match, std::regex("Scanned (\\d+) frames \\(0 lost\\)"))) << out;
    EXPECT_NE(out.find("Stopped by SIGINT after"), std::string::npos) << out;
    const Mesh read = readMesh(mesh);
    EXPECT_GT(read.vertices.size(), 1000u);
    EXPECT_NE(std::find(read.comments.begin(), read.comments.end(), "frames_fused: " + match[1].str()),
              read.comments.end());
    EXPECT_EQ(readTrajectory(folder.path() / "stopped-trajectory.txt").size(), std::stoul(match[1].str()));
    EXPECT_EQ(entriesOf(folder.path()), (std::vector<std::string>{"stopped-trajectory.txt", "stopped.ply"}));
}

// A disk too small for the mesh: a clear error, exit 1, and neither file nor a temporary one left.
TEST(ScanCommand, AFullDiskLeavesNoFile)
{
    const SmallFileSystem disk("200k");
    if (!disk.error.empty()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error;
    }
    auto run = startViewerWithoutDisplay({{"VIRTUALCAM_DEPTH_SIZE", "320x240"}, {"VIRTUALCAM_POSE", startPose}},
                                         {"--scan", (disk.path() / "scan.ply").string(), "--frames", "5"});
    ASSERT_TRUE(run->waitForExit(120s));
    EXPECT_EQ(run->exitCode(), 1);
    EXPECT_NE(run->out().find("Could not save the scan: " + (disk.path() / "scan.ply").string()
                              + ": No space left on device"),
              std::string::npos)
        << run->out();
    EXPECT_TRUE(entriesOf(disk.path()).empty());
}

// A recording cut short, as a power cut leaves one, is scanned as far as its whole frames go.
TEST(ScanCommand, ARecordingCutShortGivesTheMeshOfItsWholeFrames)
{
    TemporaryFolder folder;
    const KeyRecording recording =
        recordWithKey(folder.path(), {{"VIRTUALCAM_DEPTH_SIZE", "320x240"}, {"VIRTUALCAM_POSE", startPose}},
                      "Depth VideoMode: 320 x 240 @ 30 FPS, Unit is 1mm\n");
    ASSERT_FALSE(recording.file.empty());
    const fs::path cut = folder.path() / "cut.oni";
    fs::copy_file(recording.file, cut);
    fs::resize_file(cut, checkRecording(recording.file.string()).usableBytes / 2);
    const fs::path mesh = folder.path() / "cut.ply";
    auto run = startViewerWithoutDisplay({}, {"--scan", mesh.string(), cut.string()});
    ASSERT_TRUE(run->waitForExit(120s));
    EXPECT_EQ(run->exitCode(), 0) << run->out();
    std::smatch match;
    const std::string out = run->out();
    ASSERT_TRUE(std::regex_search(out, match, std::regex("ends early; it holds (\\d+) whole frames"))) << out;
    const std::string held = match[1];
    EXPECT_LT(std::stoi(held), recording.frames);
    EXPECT_NE(out.find("Scanned " + held + " frames (0 lost) into " + mesh.string()), std::string::npos) << out;
    const Mesh read = readMesh(mesh);
    EXPECT_NE(std::find(read.comments.begin(), read.comments.end(), "frames_fused: " + held), read.comments.end());
}

// Frames without any depth in range are never fused: an error, and no file.
TEST(ScanCommand, NothingInRangeIsNothingFused)
{
    TemporaryFolder folder;
    auto run =
        startViewerWithoutDisplay({{"VIRTUALCAM_DEPTH_SIZE", "320x240"}},
                                  {"--scan", (folder.path() / "none.ply").string(), "--frames", "3", "--range", "8:9"});
    ASSERT_TRUE(run->waitForExit(120s));
    EXPECT_EQ(run->exitCode(), 1);
    EXPECT_NE(run->out().find("No frame of the 3 read lined up to be fused: nothing was written"), std::string::npos)
        << run->out();
    EXPECT_TRUE(entriesOf(folder.path()).empty());
}

}  // namespace
