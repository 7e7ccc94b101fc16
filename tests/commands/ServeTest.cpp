// --serve: the scene of two virtual cameras served while the window shows it, read by Foxglove's
// own client (@foxglove/ws-protocol) and drawn by our page in headless Chromium, and clients that
// misbehave, each answered and none of them slowing the others.
#include "ExportFiles.h"
#include "NominalCamera.h"
#include "SyntheticScene.h"
#include "TestFiles.h"
#include "ViewerRun.h"
#include "XWindow.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include <csignal>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

const std::string clientDir = DCV_SERVER_CLIENT_DIR;

// The viewer's window on the built-in scene held still, serving on a free port.
class Served : public testing::Test {
protected:
    void start(const Environment& settings, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all = arguments;
        all.insert(all.end(), {"--serve", "0"});
        run = startViewerWindow(settings, folder.path(), 30s, all);
        ASSERT_WINDOW(run);
        const std::string line = waitForLine(*run.process, 0, "WebSocket (Foxglove): ");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(ws://127\.0\.0\.1:(\d+)/)"))) << run.process->out();
        address = "127.0.0.1:" + match[1].str();
        EXPECT_NE(run.process->out().find("Page: http://" + address + "/\n"), std::string::npos) << run.process->out();
    }

    void TearDown() override
    {
        if (run.window) {
            sendKey(*run.window, "q");
            EXPECT_TRUE(run.process->waitForExit(30s));
            EXPECT_EQ(run.process->exitCode(), 0) << run.process->out() << run.process->err();
        }
    }

    TemporaryFolder folder;
    WindowedRun run;
    std::string address;
};

// The scene's depth as the virtual camera renders it, at 640 x 480.
std::vector<std::uint16_t> sceneDepth()
{
    std::vector<std::uint16_t> depth(640 * 480);
    virtualcam::renderSceneDepth(640, 480, nominalHfov, nominalVfov, 0, depth.data());
    return depth;
}

TEST_F(Served, FoxglovesClientDecodesEveryChannelOfTwoCameras)
{
    ASSERT_NO_FATAL_FAILURE(
        start({{"VIRTUALCAM_DEVICES", "2"}, {"VIRTUALCAM_SCENE_FRAME", "0"}}, {"virtualcam://0", "virtualcam://1"}));
    ChildProcess client(
        {"node", clientDir + "/subscribe_all.js", "ws://" + address + "/", folder.path().string(), "3", "60"}, {});
    ASSERT_TRUE(client.waitForExit(90s));
    ASSERT_EQ(client.exitCode(), 0) << client.out() << client.err() << contentOf(folder.path() / "summary.json");
    const json summary = json::parse(contentOf(folder.path() / "summary.json"));
    EXPECT_EQ(summary["serverInfo"]["name"], "depth-cloud-viewer");
    EXPECT_EQ(summary["serverInfo"]["metadata"]["/virtualcam-0/depth unit"], "1 mm");
    EXPECT_TRUE(summary["statuses"].empty()) << summary["statuses"];

    std::map<std::string, std::string> schemas;
    for (const json& channel : summary["channels"]) {
        EXPECT_EQ(channel["encoding"], "json");
        schemas[channel["topic"]] = channel["schemaName"];
    }
    const std::map<std::string, std::string> expected{{"/virtualcam-0/depth", "foxglove.RawImage"},
                                                      {"/virtualcam-0/color", "foxglove.CompressedImage"},
                                                      {"/virtualcam-0/infrared", "foxglove.RawImage"},
                                                      {"/virtualcam-0/calibration", "foxglove.CameraCalibration"},
                                                      {"/virtualcam-0/points", "foxglove.PointCloud"},
                                                      {"/virtualcam-1/depth", "foxglove.RawImage"},
                                                      {"/virtualcam-1/color", "foxglove.CompressedImage"},
                                                      {"/virtualcam-1/infrared", "foxglove.RawImage"},
                                                      {"/virtualcam-1/calibration", "foxglove.CameraCalibration"},
                                                      {"/virtualcam-1/points", "foxglove.PointCloud"},
                                                      {"/tf", "foxglove.FrameTransform"}};
    EXPECT_EQ(schemas, expected);

    const std::vector<std::uint16_t> truth = sceneDepth();
    const double xz = 2.0 * std::tan(nominalHfov / 2.0);
    const double yz = 2.0 * std::tan(nominalVfov / 2.0);
    for (const std::string camera : {"virtualcam-0", "virtualcam-1"}) {
        const json& depth = summary["topics"]["/" + camera + "/depth"]["message"];
        EXPECT_EQ(depth["encoding"], "16UC1");
        EXPECT_EQ(depth["width"], 640);
        EXPECT_EQ(depth["step"], 1280);
        EXPECT_EQ(depth["frame_id"], camera);
        const std::string depthBytes = contentOf(folder.path() / (camera + "_depth.bin"));
        ASSERT_EQ(depthBytes.size(), truth.size() * 2);
        EXPECT_EQ(std::memcmp(depthBytes.data(), truth.data(), depthBytes.size()), 0) << camera << "'s depth";

        const json& k = summary["topics"]["/" + camera + "/calibration"]["message"]["K"];
        EXPECT_NEAR(k[0].get<double>(), 525.0, 1e-3);  // the library gives the field of view as a float
        EXPECT_NEAR(k[2].get<double>(), 320.0, 1e-6);
        EXPECT_NEAR(k[5].get<double>(), 240.0, 1e-6);

        // The cloud as the window shows it (and our PLY files hold it), in metres, within 0.5 mm,
        // with y down as the images have it.
        const json& points = summary["topics"]["/" + camera + "/points"]["message"];
        EXPECT_EQ(points["point_stride"], 16);
        const std::string cloud = contentOf(folder.path() / (camera + "_points.bin"));
        ASSERT_EQ(cloud.size(), truth.size() * 16);
        double worst = 0.0;
        for (int v = 0; v < 480; ++v) {
            for (int u = 0; u < 640; ++u) {
                const std::size_t at = static_cast<std::size_t>(v) * 640 + u;
                float xyz[3];
                std::memcpy(xyz, cloud.data() + at * 16, sizeof(xyz));
                const double z = truth[at];
                const cv::Vec3d modelled((u / 640.0 - 0.5) * z * xz, (0.5 - v / 480.0) * z * yz, z);
                worst = std::max(worst, cv::norm(cv::Vec3d(xyz[0], -xyz[1], xyz[2]) * 1000.0 - modelled));
            }
        }
        EXPECT_LT(worst, 0.5) << camera;
        EXPECT_EQ(static_cast<unsigned char>(cloud[15]), 255);
    }
    EXPECT_EQ(summary["topics"]["/tf"]["message"]["parent_frame_id"], "scene");
}

// Our page in headless Chromium: the box red at the left, the sphere yellow at the middle, as the
// camera sees them; also from depth rows whose bytes are not a multiple of four.
class ServedPage : public Served, public testing::WithParamInterface<const char*> {};

TEST_P(ServedPage, DrawsTheSceneInItsColours)
{
    ASSERT_NO_FATAL_FAILURE(start({{"VIRTUALCAM_SCENE_FRAME", "0"}, {"VIRTUALCAM_DEPTH_SIZE", GetParam()}}, {}));
    const fs::path shot = folder.path() / "page.png";
    ChildProcess page({"node", clientDir + "/page_shot.js", "http://" + address + "/", shot.string(), "2"}, {});
    ASSERT_TRUE(page.waitForExit(120s));
    ASSERT_EQ(page.exitCode(), 0) << page.out() << page.err();
    const json figures = json::parse(page.out());
    // Still receiving and drawing after the first frame; how fast is bench/serve.sh's to measure.
    EXPECT_GT(figures["received"].get<double>(), 0.0) << page.out();
    EXPECT_GT(figures["drawn"].get<double>(), 0.0) << page.out();
    const cv::Mat picture = cv::imread(shot.string());
    ASSERT_FALSE(picture.empty());
    const auto near = [](cv::Vec3b bgr, virtualcam::SceneColor color) {
        return std::abs(bgr[2] - color.r) < 30 && std::abs(bgr[1] - color.g) < 30 && std::abs(bgr[0] - color.b) < 30;
    };
    int box = 0, boxLeft = 0, sphere = 0, sphereMiddle = 0, wall = 0;
    for (int v = 0; v < picture.rows; ++v) {
        for (int u = 0; u < picture.cols; ++u) {
            const cv::Vec3b pixel = picture.at<cv::Vec3b>(v, u);
            if (near(pixel, virtualcam::scene::boxColor)) {
                ++box;
                boxLeft += u < picture.cols / 2 ? 1 : 0;
            } else if (near(pixel, virtualcam::scene::sphereColor)) {
                ++sphere;
                sphereMiddle += std::abs(u - picture.cols / 2) < picture.cols / 4 ? 1 : 0;
            } else if (near(pixel, virtualcam::scene::wallColor)) {
                ++wall;
            }
        }
    }
    const double pixels = static_cast<double>(picture.total());
    EXPECT_GT(box, 0.03 * pixels);
    EXPECT_GT(boxLeft, 0.95 * box);
    EXPECT_GT(sphere, 0.03 * pixels);
    EXPECT_GT(sphereMiddle, 0.95 * sphere);
    EXPECT_GT(wall, 0.3 * pixels);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ServedPage, testing::Values("640x480", "321x241"),
                         [](const testing::TestParamInfo<const char*>& size) { return std::string(size.param); });

// Each misbehaving client is answered with an error status, the 17th is refused with the reason,
// a client that stops reading or goes away mid-frame slows nobody, and nothing but the page's
// files is served.
TEST_F(Served, ClientsThatMisbehaveAreAnsweredAndSlowNobody)
{
    ASSERT_NO_FATAL_FAILURE(start({{"VIRTUALCAM_SCENE_FRAME", "0"}}, {}));
    ChildProcess hostile({"node", clientDir + "/hostile.js", address}, {});
    ASSERT_TRUE(hostile.waitForExit(120s));
    ASSERT_EQ(hostile.exitCode(), 0) << hostile.out() << hostile.err();
    const json results = json::parse(hostile.out());
    const std::map<std::string, std::string> answers{
        {"publish", "this server only publishes: a client's binary message is not taken"},
        {"clientAdvertise", "this server only publishes: advertise is not taken"},
        {"getParameters", "this server only publishes: getParameters is not taken"},
        {"malformed", "not a JSON object"},
        {"unknownOp", "this server only publishes: fly is not taken"},
        {"overOneMegabyte", "a message over 1 MB is not read"},
        {"missingChannel", "no channel 999"},
        {"afterAll", "no subscription 5"}};
    for (const auto& [name, message] : answers) {
        EXPECT_EQ(results[name]["level"], 2) << name << ": " << results[name];
        EXPECT_EQ(results[name]["message"], message) << name;
    }
    EXPECT_EQ(results["seventeenth"]["status"], 503) << results["seventeenth"];
    EXPECT_EQ(results["seventeenth"]["body"], "Refused: the server takes at most 16 clients\n");
    // Beside a client that stopped reading, and five that went away in the middle of a frame, one
    // that reads goes on receiving: were the server held up by the stalled one, it would stop after
    // the stalled one's three frames queued. (How fast it receives is bench/serve.sh's to measure.)
    EXPECT_EQ(results["readingFrames"], 12) << results;
    EXPECT_EQ(results["goneMidFrame"], 5);
    const std::map<std::string, int> statuses{
        {"page", 200}, {"three", 200}, {"outside", 404}, {"encoded", 404}, {"other", 404}};
    for (const auto& [name, status] : statuses) {
        EXPECT_EQ(results["http"][name], status) << name;
    }
}

// With no window the scene is served all the same, no display needed, until a stop signal.
TEST(Serve, WithoutAWindowNeedsNoDisplayAndStopsOnASignal)
{
    TemporaryFolder folder;
    auto run = startViewerWithoutDisplay({{"VIRTUALCAM_SCENE_FRAME", "0"}}, {"--serve", "0", "--no-window"});
    const std::string line = waitForLine(*run, 0, "WebSocket (Foxglove): ");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(ws://127\.0\.0\.1:\d+/)"))) << run->out() << run->err();
    ChildProcess client({"node", clientDir + "/subscribe_all.js", match[0].str(), folder.path().string(), "3", "60"},
                        {});
    ASSERT_TRUE(client.waitForExit(90s));
    EXPECT_EQ(client.exitCode(), 0) << client.out() << client.err();
    const json summary = json::parse(contentOf(folder.path() / "summary.json"));
    ASSERT_TRUE(summary["topics"].contains("/virtualcam-0/depth")) << summary["topics"];
    EXPECT_GE(summary["topics"]["/virtualcam-0/depth"]["count"].get<int>(), 3);
    kill(run->pid(), SIGTERM);
    ASSERT_TRUE(run->waitForExit(30s));
    EXPECT_EQ(run->killedBySignal(), 0);
    EXPECT_EQ(run->exitCode(), 128 + SIGTERM) << run->out() << run->err();
}

// The page tries again when the connection closes: a viewer started anew on the same address is
// shown without a reload.
TEST(Serve, ThePageComesBackWhenTheViewerDoes)
{
    const auto serving = [](const std::string& port) {
        return startViewerWithoutDisplay({{"VIRTUALCAM_SCENE_FRAME", "0"}}, {"--serve", port, "--no-window"});
    };
    auto first = serving("0");
    const std::string line = waitForLine(*first, 0, "Page: ");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) << first->out();
    ChildProcess page({"node", clientDir + "/page_reconnect.js", match[0].str(), "90"}, {});
    ASSERT_TRUE(page.waitForOut("receiving\n", 60s)) << page.out() << page.err();
    kill(first->pid(), SIGTERM);
    ASSERT_TRUE(first->waitForExit(30s));
    ASSERT_TRUE(page.waitForOut("lost\n", 30s)) << page.out() << page.err();
    auto second = serving(match[1].str());
    ASSERT_TRUE(page.waitForExit(90s));
    EXPECT_EQ(page.exitCode(), 0) << page.out() << page.err() << second->out() << second->err();
    EXPECT_NE(page.out().find("back\nFrames: received "), std::string::npos) << page.out();
    kill(second->pid(), SIGTERM);
    EXPECT_TRUE(second->waitForExit(30s));
}

// A port another program holds: said, and the viewer stops.
TEST(Serve, APortInUseIsSaid)
{
    TemporaryFolder folder;
    WindowedRun first = startViewerWindow({}, folder.path(), 30s, {"--serve", "0"});
    ASSERT_WINDOW(first);
    std::smatch match;
    const std::string line = waitForLine(*first.process, 0, "Page: ");
    ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(127\.0\.0\.1:(\d+))"))) << line;
    auto second = startViewer({}, folder.path(), {"--serve", match[1].str()});
    ASSERT_TRUE(second->waitForExit(60s));
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_NE(second->out().find("Cannot serve at 127.0.0.1:" + match[1].str() + ": Address already in use"),
              std::string::npos)
        << second->out();
    sendKey(*first.window, "q");
    EXPECT_TRUE(first.process->waitForExit(30s));
}

}  // namespace
