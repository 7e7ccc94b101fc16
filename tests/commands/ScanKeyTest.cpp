// The scan keys in the window: the virtual camera walking along a path is scanned, the model
// stays on screen where the camera has been, and the save key writes the mesh and trajectory.
#include "TestFiles.h"
#include "ViewerRun.h"
#include "XWindow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Still for four seconds, while the window starts and the scan key is pressed, then half a metre
// to the right over four seconds.
void writeSlide(const fs::path& file)
{
    std::ofstream out(file);
    out << "0 0 0 0 0 0 0 1\n";
    for (int k = 0; k <= 120; ++k) {
        out << 4.0 + k / 30.0 << " " << 0.5 * k / 120.0 << " 0 0 0 0 0 1\n";
    }
}

int dataLines(const fs::path& file)
{
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        lines += !line.empty() && line[0] != '#' ? 1 : 0;
    }
    return lines;
}

TEST(ScanKeys, ScanTheWalkKeepTheModelOnScreenAndSaveIt)
{
    TemporaryFolder folder;
    writeSlide(folder.path() / "slide.txt");
    WindowedRun run = startViewerWindow({{"VIRTUALCAM_PATH", (folder.path() / "slide.txt").string()},
                                         {"VIRTUALCAM_POSE", "-700,300,200,0,-20,0"},
                                         {"VIRTUALCAM_SCENE_FRAME", "0"},
                                         {"VIRTUALCAM_FPS", "30"}},
                                        folder.path());
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    const cv::Mat before = captureAfter(*run.window, 0ms);
    std::size_t from = run.process->out().size();
    sendKey(*run.window, "5");
    ASSERT_EQ(waitForLine(*run.process, from, "Scan started"), "Scan started at 5 mm voxels: 5 stops it, % saves it");
    std::this_thread::sleep_for(6s);

    from = run.process->out().size();
    sendKey(*run.window, "5");
    const std::string stopped = waitForLine(*run.process, from, "Scan stopped");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(stopped, match, std::regex("after (\\d+) frames fused"))) << stopped;
    const int fused = std::stoi(match[1]);
    EXPECT_GT(fused, 20);
    // The model of where the camera has been stays: the scene now covers more of the window than
    // the camera's view alone did.
    const cv::Mat kept = waitForStill(*run.window, 0.001, 5s);
    const Palette none;
    EXPECT_GT(pictureStats(kept, none).foreground, pictureStats(before, none).foreground + 0.02);

    from = run.process->out().size();
    sendKey(*run.window, "percent");
    const std::string saved = waitForLine(*run.process, from, "Saved the scan to ", 30s);
    ASSERT_TRUE(
        std::regex_search(saved, match,
                          std::regex(R"(Saved the scan to (scan-\d{8}-\d{6}\.ply) \((\d+) vertices, (\d+) triangles\) )"
                                     R"(and its trajectory to (scan-\d{8}-\d{6}-trajectory\.txt))")))
        << saved;
    EXPECT_GT(std::stoul(match[2]), 10000u);
    EXPECT_TRUE(fs::exists(folder.path() / match[1].str()));
    EXPECT_EQ(dataLines(folder.path() / match[4].str()), fused);
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(30s));
    EXPECT_EQ(run.process->exitCode(), 0) << run.process->out();
}

}  // namespace
