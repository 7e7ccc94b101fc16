// --measure-box: the built-in scene's box (600 x 500 x 700 mm on the floor) measured frame after
// frame through the virtual camera from several poses with depth noise, a real box on a carpet,
// and what cannot be measured said in words.
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One frame's measurement as the viewer printed it: the sides in the order of the line, in
// millimetres, and the volume in litres.
struct BoxLine {
    double sides[3];
    double litres;
};

// Collects the per-frame measurements in printed order. A frame that reported "No box" doesn't
// match the pattern and adds nothing, so the size of the result is the number of frames in which a
// box was found. The closing "Box over" summary doesn't match either.
std::vector<BoxLine> boxLines(const std::string& out)
{
    std::vector<BoxLine> lines;
    const std::regex line(
        R"(Frame \d+: Box: ([\d.]+) x ([\d.]+) x ([\d.]+) mm, ([\d.]+) L \(\d+ points, floor RMS [\d.]+ mm\))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        lines.push_back({{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])}, std::stod((*it)[4])});
    }
    return lines;
}

// The spread the summary gives of each side.
std::vector<double> summarySpread(const std::string& out)
{
    // The match refers into `out` rather than copying it, so the groups must be read while that
    // string is alive.
    std::smatch match;
    const std::regex summary(
        R"(Box over (\d+) of (\d+) frames: [\d.]+ x [\d.]+ x [\d.]+ mm, ± ([\d.]+) x ([\d.]+) x ([\d.]+) mm)");
    if (!std::regex_search(out, match, summary)) {
        return {};
    }
    // Elements 0 and 1 are the frames with a box and the frames in all; the spreads of the three
    // sides follow at 2 to 4. Without a summary the result is empty, which callers must check
    // before indexing.
    return {std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4]), std::stod(match[5])};
}

// A camera pose with the pixel to measure from it, as "x,y" for --measure-box. The two belong
// together: a changed pose puts the box elsewhere in the image, so its pixel has to change too.
struct PoseCase {
    const char* name;
    const char* pose;  // VIRTUALCAM_POSE
    const char* pixel;
};

class MeasureBox : public testing::TestWithParam<PoseCase> {};

TEST_P(MeasureBox, EachSideWithinTwoMillimetresOverThirtyNoisyFrames)
{
    // The sphere far to the right, away from the box.
    const Environment settings = {{"VIRTUALCAM_POSE", GetParam().pose},
                                  {"VIRTUALCAM_DEPTH_NOISE", "2"},
                                  {"VIRTUALCAM_SCENE_FRAME", "30"},
                                  {"VIRTUALCAM_FPS", "0"}};
    auto run = startViewerWithoutDisplay(settings, {"--measure-box", GetParam().pixel, "--frames", "30"});
    ASSERT_TRUE(run->waitForExit(120s)) << run->err();
    EXPECT_EQ(run->exitCode(), 0) << run->out() << run->err();
    const std::vector<BoxLine> boxes = boxLines(run->out());
    ASSERT_EQ(boxes.size(), 30u) << run->out();
    // Compared index by index, so this order must be the one in which the viewer prints the sides.
    const double truth[] = {600.0, 500.0, 700.0};
    for (const BoxLine& box : boxes) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(box.sides[i], truth[i], 2.0) << "side " << i;
        }
        // 600 x 500 x 700 mm is 210 litres, so 1 % allows 2.1 litres. This is slightly stricter
        // than the sides alone: 602 x 502 x 702 mm passes each side's check but makes 212.15
        // litres, 1.02 % too much.
        EXPECT_NEAR(box.litres / 210.0, 1.0, 0.01);
    }
    const std::vector<double> spread = summarySpread(run->out());
    ASSERT_EQ(spread.size(), 5u) << run->out();
    EXPECT_EQ(spread[0], 30);
    EXPECT_EQ(spread[1], 30);
    for (int i = 2; i < 5; ++i) {
        EXPECT_LT(spread[i], 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Poses, MeasureBox,
                         testing::Values(PoseCase{"RaisedTurned", "-300,1000,0,-10,-30,0", "324,353"},
                                         PoseCase{"FromTheLeftTurned", "-1800,600,200,30,-25,5", "380,301"},
                                         PoseCase{"LowFromTheRight", "500,-200,300,-25,-20,0", "218,183"}),
                         [](const testing::TestParamInfo<PoseCase>& param) { return param.param.name; });

// No true size is given for this box, so the test checks agreement between frames: for each side,
// the largest and smallest of the three values must lie less than 5 mm apart.
TEST(MeasureBox, FindsTheRealBoxOnTheCarpetInEachRecordedFrame)
{
    const Environment settings = {{"VIRTUALCAM_SEQUENCE", recordedSequence("pcl-grabber").string()},
                                  {"VIRTUALCAM_FPS", "0"}};
    auto run = startViewerWithoutDisplay(settings, {"--measure-box", "440,250", "--frames", "3"});
    ASSERT_TRUE(run->waitForExit(60s)) << run->err();
    EXPECT_EQ(run->exitCode(), 0) << run->out();
    const std::vector<BoxLine> boxes = boxLines(run->out());
    ASSERT_EQ(boxes.size(), 3u) << run->out();
    for (int i = 0; i < 3; ++i) {
        double low = boxes[0].sides[i];
        double high = low;
        for (const BoxLine& box : boxes) {
            low = std::min(low, box.sides[i]);
            high = std::max(high, box.sides[i]);
        }
        EXPECT_LT(high - low, 5.0) << "side " << i << "\n" << run->out();
    }
}

// Exit code 1 stands for a run that went through but found no box, unlike the 2 for refused
// arguments. The reason is expected both on the last frame's line, as frames count from 1, and in
// the summary.
TEST(MeasureBox, FoundOnNoFrameExitsOneWithTheReason)
{
    // From the scene's own camera the box's foot is below the image.
    const Environment settings = {{"VIRTUALCAM_SCENE_FRAME", "30"}, {"VIRTUALCAM_FPS", "0"}};
    auto run = startViewerWithoutDisplay(settings, {"--measure-box", "145,430", "--frames", "3"});
    ASSERT_TRUE(run->waitForExit(60s)) << run->err();
    EXPECT_EQ(run->exitCode(), 1);
    EXPECT_NE(run->out().find("Frame 3: No box: the object reaches the image's edge, so it is not seen whole\n"),
              std::string::npos)
        << run->out();
    EXPECT_NE(run->out().find("No box in any of the 3 frames: the object reaches the image's edge, so it is not seen "
                              "whole\n"),
              std::string::npos)
        << run->out();
}

TEST(MeasureBox, TakesAPixelAndTheSourcesOfTheConversions)
{
    // Malformed pixels, options that don't go together, two sources at once, and a zero target
    // distance. Each entry needs at least two elements, because the failure message prints the
    // second.
    const std::vector<std::vector<std::string>> refused = {{"--measure-box", "320"},
                                                           {"--measure-box", "-1,20"},
                                                           {"--measure-box", "a,b"},
                                                           {"--measure-box", "1,2", "--save-ply", "x"},
                                                           {"--measure-box", "1,2", "--target-distance", "900"},
                                                           {"--measure-box", "1,2", "virtualcam://0", "virtualcam://1"},
                                                           {"--target-distance", "0"}};
    for (const std::vector<std::string>& arguments : refused) {
        // Two devices are set up so that both sources named in the two-camera case exist.
        auto run = startViewerWithoutDisplay({{"VIRTUALCAM_DEVICES", "2"}}, arguments);
        ASSERT_TRUE(run->waitForExit(30s));
        EXPECT_EQ(run->exitCode(), 2) << arguments[1] << ": " << run->out() << run->err();
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the error output begins with the prefix.
        EXPECT_EQ(run->err().rfind("ERROR: ", 0), 0u) << run->err();
    }
    // A camera needs a number of frames, as for --save-ply.
    auto run = startViewerWithoutDisplay({}, {"--measure-box", "320,300"});
    ASSERT_TRUE(run->waitForExit(30s));
    EXPECT_EQ(run->exitCode(), 2) << run->out() << run->err();
}

}  // namespace
