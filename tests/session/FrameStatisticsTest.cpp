// What the frame statistic makes of the frames shown: the camera's frames counted by their own
// timestamps over the whole run and over the last frames, the viewer's pace, and the ages of the
// shown frames.
#include "FrameStatistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clock = FrameStatistics::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A frame shown `age` after it arrived, at a fixed moment: the whole run's figures need no pace.
void showAged(FrameStatistics& statistics, std::uint64_t timestamp, milliseconds age, long passedOver = 0)
{
    const Clock::time_point arrival = Clock::time_point() + std::chrono::hours(1);
    statistics.shown(timestamp, arrival, arrival + age, passedOver);
}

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

class WholeRun : public ::testing::TestWithParam<TallyCase> {};

TEST_P(WholeRun, CountsTheCamerasFramesAndTheAgesOfThoseShown)
{
    const TallyCase& c = GetParam();
    FrameStatistics tally(c.fps);
    for (const Shown& frame : c.shown) {
        showAged(tally, frame.timestamp, milliseconds(frame.ageMs));
    }
    EXPECT_EQ(tally.shownFrames(), static_cast<long>(c.shown.size()));
    EXPECT_EQ(tally.deliveredFrames(), c.delivered);
    EXPECT_EQ(tally.medianAgeMs(), c.medianMs);
    EXPECT_EQ(tally.maxAgeMs(), c.maxMs);
}

// At 30 fps the camera's frames are 33 333 µs apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeRun,
    ::testing::Values(TallyCase{"nothingShown", 30, {}, 0, 0, 0},
                      TallyCase{"everyFrame", 30, {{0, 10}, {33333, 20}, {66667, 30}}, 3, 20, 30},
                      TallyCase{"everyOtherFrame", 30, {{0, 5}, {66667, 5}, {133333, 5}, {200000, 5}}, 7, 5, 5},
                      // A recording that loops starts its timestamps again: the two runs add up.
                      TallyCase{"loopedRecording", 30, {{0, 1}, {100000, 2}, {0, 3}, {33333, 4}}, 6, 2, 4},
                      // The first frame's age includes the window's opening; a second and more is a second.
                      TallyCase{"ageBeyondASecond", 30, {{0, 4000}, {33333, 8}, {66667, 9}}, 3, 9, 1000},
                      // The same depth frame shown again with a new colour frame is no new frame.
                      TallyCase{"sameFrameAgain", 30, {{0, 1}, {33333, 1}, {33333, 1}, {66667, 1}}, 3, 1, 1},
                      // Without a frame rate the shortest step spaces them: 10 ms, then a gap of three.
                      TallyCase{"noFrameRate", 0, {{0, 1}, {10000, 1}, {20000, 1}, {50000, 1}}, 6, 1, 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(FrameReport, NamesEachFigure)
{
    FrameStatistics tally(30);
    showAged(tally, 0, milliseconds(12));
    showAged(tally, 100000, milliseconds(14));
    EXPECT_EQ(
        frameReport(tally, "points"),
        "frames-delivered 4\nframes-shown 2\nframes-not-shown 2\nage-ms-median 12\nage-ms-max 14\nrenderer points\n");
}

TEST(WholeRun, LeavesOutTheFirstFramesItIsToldTo)
{
    FrameStatistics tally(30, 2);
    showAged(tally, 0, milliseconds(900));
    showAged(tally, 33333, milliseconds(300));
    showAged(tally, 66667, milliseconds(7));
    showAged(tally, 133333, milliseconds(9));
    EXPECT_EQ(tally.shownFrames(), 2);
    EXPECT_EQ(tally.deliveredFrames(), 3);
    EXPECT_EQ(tally.maxAgeMs(), 9);
}

struct PaceCase {
    const char* name;
    double cameraFps;
    std::vector<int> shown;  // indices of the camera's frames that were shown, in order
    bool viewerSawAll;       // the viewer read the frames in between (else only the library did)
    double ageMs;            // from arrival to presentation, the same for each
    double cameraFpsExpected;
    double shownFpsExpected;
    long passedOverExpected;
};

void PrintTo(const PaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class LastFramesPace : public testing::TestWithParam<PaceCase> {};

// Each frame arrives when the camera takes it and is presented `ageMs` later.
TEST_P(LastFramesPace, SaysTheCamerasRateTheViewersAndWhatWasPassedOver)
{
    const PaceCase& c = GetParam();
    FrameStatistics figures(0, 0, c.shown.size());
    const Clock::time_point start = Clock::now();
    int previous = -1;
    for (const int index : c.shown) {
        const auto at = start + microseconds(static_cast<long>(index * 1e6 / c.cameraFps));
        const auto presented = at + microseconds(static_cast<long>(c.ageMs * 1000));
        const long passed = previous < 0 || !c.viewerSawAll ? 0 : index - previous - 1;
        figures.shown(static_cast<std::uint64_t>(index * 1e6 / c.cameraFps) + 1000, at, presented, passed);
        previous = index;
    }
    const auto result = figures.recentRates();
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->cameraFps, c.cameraFpsExpected, 0.01 * c.cameraFpsExpected);
    EXPECT_NEAR(result->shownFps, c.shownFpsExpected, 0.01 * c.shownFpsExpected);
    EXPECT_EQ(result->passedOver, c.passedOverExpected);
    const long delivered = c.shown.back() - c.shown.front();
    EXPECT_NEAR(result->passedOverShare, double(c.passedOverExpected) / double(delivered), 1e-9);
    EXPECT_NEAR(result->meanAgeMs, c.ageMs, 0.01);
    EXPECT_NEAR(result->maxAgeMs, c.ageMs, 0.01);
}

std::vector<int> everyNth(int n, int count, int first = 0)
{
    std::vector<int> indices;
    for (int i = 0; i < count; ++i) {
        indices.push_back(first + i * n);
    }
    return indices;
}

// 58 of every 100 frames of a 90 fps camera, as a peer's viewer showed them while saying "90 fps".
std::vector<int> mostOfEachHundred()
{
    std::vector<int> indices;
    for (int i = 0; i <= 200; ++i) {
        if (i % 100 < 58) {
            indices.push_back(i);
        }
    }
    return indices;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LastFramesPace,
    testing::Values(
        PaceCase{"EveryFrameShown", 30.0, everyNth(1, 30), true, 10.0, 30.0, 30.0, 0},
        PaceCase{"EveryOtherReadAndPassedOver", 30.0, everyNth(2, 30), true, 20.0, 30.0, 15.0, 29},
        // Only the timestamps tell of the frames the library dropped; one step of a
        // single period gives the camera's pace.
        PaceCase{
            "DroppedUnseenBeforeTheViewer", 30.0, {0, 1, 4, 7, 10, 13, 16}, false, 5.0, 30.0, 6.0 * 30.0 / 16.0, 10},
        PaceCase{"ANinetyFpsCameraWithDrops", 90.0, mostOfEachHundred(), true, 3.0, 90.0, 116.0 * 90.0 / 200.0, 84}),
    [](const testing::TestParamInfo<PaceCase>& param) { return std::string(param.param.name); });

TEST(LastFrames, NeedTwoFramesAndStartAfreshWhenTimestampsGoBack)
{
    FrameStatistics figures;
    const Clock::time_point now = Clock::now();
    EXPECT_FALSE(figures.recentRates());
    figures.shown(1000000, now, now);
    EXPECT_FALSE(figures.recentRates());
    figures.shown(1033333, now, now + std::chrono::milliseconds(33));
    ASSERT_TRUE(figures.recentRates());
    // A recording that starts over.
    figures.shown(0, now, now + std::chrono::milliseconds(66));
    EXPECT_FALSE(figures.recentRates());
}

TEST(LastFrames, CoverOnlyTheLastFrames)
{
    FrameStatistics figures(0, 0, 3);
    const Clock::time_point now = Clock::now();
    // Slow at first, then every frame of a 30 fps camera: the slow start is forgotten.
    figures.shown(0, now, now);
    figures.shown(1000000, now, now + std::chrono::seconds(1), 29);
    for (int i = 1; i <= 3; ++i) {
        const auto at = now + std::chrono::seconds(1) + microseconds(i * 33333);
        figures.shown(1000000 + static_cast<std::uint64_t>(i * 33333), at, at);
    }
    const auto result = figures.recentRates();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->passedOver, 0);
    EXPECT_NEAR(result->shownFps, 30.0, 0.1);
}

// Both answers come from one count: over a run that fits in the last frames, the whole run's
// frames not shown are the passed-over frames of the last frames, with or without a frame rate.
TEST(FrameStatistics, GiveOneAnswerForTheWholeRunAndTheLastFrames)
{
    for (const int fps : {0, 30}) {
        FrameStatistics statistics(fps);
        const Clock::time_point start = Clock::now();
        const int shownIndices[] = {0, 1, 3, 4, 8, 9, 10, 14};
        int previous = -1;
        for (const int index : shownIndices) {
            const auto at = start + microseconds(index * 33333);
            statistics.shown(static_cast<std::uint64_t>(index) * 33333, at, at,
                             previous < 0 ? 0 : index - previous - 1);
            previous = index;
        }
        const auto recent = statistics.recentRates();
        ASSERT_TRUE(recent);
        EXPECT_EQ(statistics.deliveredFrames(), 15) << fps;
        EXPECT_EQ(statistics.deliveredFrames() - statistics.shownFrames(), recent->passedOver) << fps;
        EXPECT_NEAR(recent->cameraFps, 30.0, 0.1) << fps;
    }
}

}  // namespace
