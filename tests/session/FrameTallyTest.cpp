// What the frame tally makes of the frames shown: the camera's frames counted by their own
// timestamps, and the ages of the shown ones.
#include "FrameTally.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

struct Shown {
    std::uint64_t timestamp;  // µs
    int ageMs;
};

struct TallyCase {
    const char* name;
    int fps;
    std::vector<Shown> shown;
    long delivered;
    int medianMs;
    int maxMs;
};

void PrintTo(const TallyCase& c, std::ostream* os)
{
    *os << c.name;
}

class Tally : public ::testing::TestWithParam<TallyCase> {};

TEST_P(Tally, CountsTheCamerasFramesAndTheAgesOfThoseShown)
{
    const TallyCase& c = GetParam();
    FrameTally tally(c.fps);
    for (const Shown& frame : c.shown) {
        tally.shown(frame.timestamp, milliseconds(frame.ageMs));
    }
    EXPECT_EQ(tally.shownFrames(), static_cast<long>(c.shown.size()));
    EXPECT_EQ(tally.deliveredFrames(), c.delivered);
    EXPECT_EQ(tally.medianAgeMs(), c.medianMs);
    EXPECT_EQ(tally.maxAgeMs(), c.maxMs);
}

// At 30 fps the camera's frames are 33 333 µs apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tally,
    ::testing::Values(TallyCase{"nothingShown", 30, {}, 0, 0, 0},
                      TallyCase{"everyFrame", 30, {{0, 10}, {33333, 20}, {66667, 30}}, 3, 20, 30},
                      TallyCase{"everyOtherFrame", 30, {{0, 5}, {66667, 5}, {133333, 5}, {200000, 5}}, 7, 5, 5},
                      // A recording that loops starts its timestamps again: the two runs add up.
                      TallyCase{"loopedRecording", 30, {{0, 1}, {100000, 2}, {0, 3}, {33333, 4}}, 6, 2, 4},
                      // The first frame's age includes the window's opening; a second and more is a second.
                      TallyCase{"ageBeyondASecond", 30, {{0, 4000}, {33333, 8}, {66667, 9}}, 3, 9, 1000},
                      TallyCase{"noFrameRate", 0, {{0, 1}, {5, 1}, {900, 1}}, 3, 1, 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(FrameReport, NamesEachFigure)
{
    FrameTally tally(30);
    tally.shown(0, milliseconds(12));
    tally.shown(100000, milliseconds(14));
    EXPECT_EQ(frameReport(tally),
              "frames-delivered 4\nframes-shown 2\nframes-not-shown 2\nage-ms-median 12\nage-ms-max 14\n");
}

TEST(FrameTally, LeavesOutTheFirstFramesItIsToldTo)
{
    FrameTally tally(30, 2);
    tally.shown(0, milliseconds(900));
    tally.shown(33333, milliseconds(300));
    tally.shown(66667, milliseconds(7));
    tally.shown(133333, milliseconds(9));
    EXPECT_EQ(tally.shownFrames(), 2);
    EXPECT_EQ(tally.deliveredFrames(), 3);
    EXPECT_EQ(tally.maxAgeMs(), 9);
}

}  // namespace
