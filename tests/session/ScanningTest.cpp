// The scan keys against a view that writes down what it shows: the worker's thread fuses the
// frames handed over, and each turn says and shows what it did.
#include "Scanning.h"
#include "NominalCamera.h"
#include "SceneScan.h"
#include "SessionFakes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The box seen from frame k of a slow walk, at 320 × 240.
SunkFrame walkFrame(std::size_t camera, int k, bool blank = false)
{
    // Each step of k moves the camera 8 mm along X and adds 0.3 to an angle that starts at -10, so
    // k = 4 stands at X = -368, 32 mm from the start.
    const ScanFrame scanned =
        sceneFrame(virtualcam::scenePose(-400.0 + 8.0 * k, 300.0, 200.0, -10.0 + 0.3 * k, -25.0, 0.0), 320, 240);
    SunkFrame frame;
    frame.camera = camera;
    // Cloned because a plain cv::Mat assignment shares its pixels, and the blanking below would
    // then write into `scanned` too.
    frame.cloud.cloud = scanned.cloud.clone();
    frame.cloud.color = scanned.color.clone();
    if (blank) {
        // NaN in every coordinate leaves no point to track by, while size, colour and stamp stay
        // those of an ordinary frame.
        frame.cloud.cloud.setTo(cv::Scalar::all(std::nan("")));
    }
    frame.pixels.stamp = {static_cast<std::uint64_t>(k) * 33333u, k};
    return frame;
}

SourceFacts walkFacts()
{
    SourceFacts facts;
    // The size has to match the images walkFrame() makes.
    facts.width = 320;
    facts.height = 240;
    facts.hfov = nominalHfov;
    facts.vfov = nominalVfov;
    return facts;
}

class ScanKeys : public testing::Test {
protected:
    // Turns until `done`, or two seconds.
    template <typename Done>
    bool followUntil(Done done)
    {
        for (int turn = 0; turn < 400; ++turn) {
            // The turn comes before the check, so `done` sees what this turn brought.
            scanning.follow();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Hands the frame over and turns until the worker took it in.
    void hand(SunkFrame frame)
    {
        // Read before the hand-over: the worker may count the frame at once, and a later reading
        // would wait for one more that never comes. `seen` also rises for a blank frame, which is
        // not fused.
        const int seen = scanning.figures().seen;
        scanning.sink().take(std::move(frame));
        ASSERT_TRUE(followUntil([&] { return scanning.figures().seen > seen; }));
    }

    TemporaryFolder folder;
    RecordingView view;
    std::ostringstream console;
    // Declared last, so it is destroyed first, while the view, console and folder it was given
    // still exist.
    Scanning scanning{view, console, folder.path(), VolumeSettings{}};
};

TEST_F(ScanKeys, ShowsTheModelThePathAndTheFiguresAsFramesAreFused)
{
    scanning.toggle(0, walkFacts(), cv::Affine3d::Identity());
    EXPECT_EQ(scanning.state(), Scanning::State::scanning);
    EXPECT_TRUE(scanning.wants(0));
    EXPECT_FALSE(scanning.wants(1));
    for (int k = 0; k < 5; ++k) {
        hand(walkFrame(0, k));
    }
    // The model may arrive some turns after the last frame was taken in, hence a wait of its own.
    EXPECT_TRUE(followUntil([&] { return view.scanModel != nullptr; }));
    EXPECT_GT(view.scanModel->vertices.size(), 1000u);
    EXPECT_EQ(view.scanPath.size(), 5u);
    // Only the distance is compared: four steps of 8 mm make 32, with 5 mm allowed for tracking
    // error.
    EXPECT_NEAR(cv::norm(view.scanPath.back() - view.scanPath.front()), cv::norm(cv::Vec3d(32, 0, 0)), 5.0);
    EXPECT_EQ(view.readouts[Readout::scan].rfind("Scan: 5 frames fused, tracking ", 0), 0u)
        << view.readouts[Readout::scan];
    ASSERT_TRUE(scanning.livePlace());
    EXPECT_GT(cv::norm(scanning.livePlace()->translation()), 20.0);
    // The whole text is compared, so a message of lost tracking during the walk would fail here as
    // well.
    EXPECT_EQ(console.str(), "Scan started at 5 mm voxels: 5 stops it, % saves it\n");

    scanning.toggle(0, walkFacts(), cv::Affine3d::Identity());
    EXPECT_EQ(scanning.state(), Scanning::State::stopped);
    EXPECT_FALSE(scanning.wants(0));
    EXPECT_FALSE(scanning.livePlace());
    EXPECT_NE(console.str().find("Scan stopped after 5 frames fused"), std::string::npos);
}

TEST_F(ScanKeys, SaysAtOnceWhenTrackingIsLostAndFoundAgain)
{
    scanning.toggle(0, walkFacts(), cv::Affine3d::Identity());
    hand(walkFrame(0, 0));
    // Messages count frames from 1, so the blank k = 1 is frame 2.
    hand(walkFrame(0, 1, true));
    EXPECT_NE(console.str().find("Tracking lost at frame 2:"), std::string::npos) << console.str();
    EXPECT_NE(
        std::find_if(view.log.begin(), view.log.end(),
                     [](const std::string& line) { return line.rfind("notice Tracking lost at frame 2", 0) == 0; }),
        view.log.end());
    EXPECT_NE(view.readouts[Readout::scan].find("TRACKING LOST"), std::string::npos);
    hand(walkFrame(0, 2));
    EXPECT_NE(console.str().find("Tracking found again at frame 3"), std::string::npos) << console.str();
    // Three frames were handed over, but the blank one adds no place to the path.
    EXPECT_EQ(view.scanPath.size(), 2u);
}

TEST_F(ScanKeys, SavesTheMeshAndTrajectoryAfterTheScanStopped)
{
    scanning.save(ViewSettings{});
    EXPECT_EQ(console.str(), "Nothing to save: no frame has been fused into the scan\n");
    scanning.toggle(0, walkFacts(), cv::Affine3d::Identity());
    for (int k = 0; k < 3; ++k) {
        hand(walkFrame(0, k));
    }
    // The same key stops the scan; what was fused must outlast that for the save.
    scanning.toggle(0, walkFacts(), cv::Affine3d::Identity());
    scanning.save(ViewSettings{});
    ASSERT_TRUE(followUntil([&] { return console.str().find("Saved the scan to ") != std::string::npos; }))
        << console.str();
    // The indices below count on sorted names: '-' sorts before '.', which puts the trajectory
    // ahead of the mesh.
    const std::vector<std::string> files = entriesOf(folder.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(scan-\d{8}-\d{6}-trajectory\.txt)"))) << files[0];
    EXPECT_TRUE(std::regex_match(files[1], std::regex(R"(scan-\d{8}-\d{6}\.ply)"))) << files[1];
    // A new scan starts from nothing, its model and path cleared.
    scanning.toggle(0, walkFacts(), cv::Affine3d::Identity());
    // No turn runs in between, so the toggle itself must have cleared the view.
    EXPECT_EQ(view.scanModel, nullptr);
    EXPECT_TRUE(view.scanPath.empty());
}

// Two saves at once, within a second: two pairs of files, neither overwriting the other.
TEST_F(ScanKeys, TwoSavesAtOnceKeepBoth)
{
    scanning.toggle(0, walkFacts(), cv::Affine3d::Identity());
    hand(walkFrame(0, 0));
    scanning.save(ViewSettings{});
    scanning.save(ViewSettings{});
    ASSERT_TRUE(followUntil([&] {
        const std::string said = console.str();
        // First and last match differ only once the message stands there twice; with none, both
        // are npos and the wait goes on.
        return said.find("Saved the scan to ") != said.rfind("Saved the scan to ");
    })) << console.str();
    EXPECT_EQ(entriesOf(folder.path()).size(), 4u);
}

}  // namespace
