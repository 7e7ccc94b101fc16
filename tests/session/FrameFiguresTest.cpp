// The frame figures from frames fed as a camera and a viewer of known paces would feed them.
#include "FrameFigures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clock = FrameFigures::Clock;
using std::chrono::microseconds;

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

class Pace : public testing::TestWithParam<PaceCase> {};

// Each frame arrives when the camera takes it and is presented `ageMs` later.
TEST_P(Pace, SaysTheCamerasRateTheViewersAndWhatWasPassedOver)
{
    const PaceCase& c = GetParam();
    FrameFigures figures(c.shown.size());
    const Clock::time_point start = Clock::now();
    int previous = -1;
    for (const int index : c.shown) {
        const auto at = start + microseconds(static_cast<long>(index * 1e6 / c.cameraFps));
        const auto presented = at + microseconds(static_cast<long>(c.ageMs * 1000));
        const long passed = previous < 0 || !c.viewerSawAll ? 0 : index - previous - 1;
        figures.add(static_cast<std::uint64_t>(index * 1e6 / c.cameraFps) + 1000, at, presented, passed);
        previous = index;
    }
    const auto result = figures.figures();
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
    Table, Pace,
    testing::Values(
        PaceCase{"EveryFrameShown", 30.0, everyNth(1, 30), true, 10.0, 30.0, 30.0, 0},
        PaceCase{"EveryOtherReadAndPassedOver", 30.0, everyNth(2, 30), true, 20.0, 30.0, 15.0, 29},
        // Only the timestamps tell of the frames the library dropped; one step of a
        // single period gives the camera's pace.
        PaceCase{
            "DroppedUnseenBeforeTheViewer", 30.0, {0, 1, 4, 7, 10, 13, 16}, false, 5.0, 30.0, 6.0 * 30.0 / 16.0, 10},
        PaceCase{"ANinetyFpsCameraWithDrops", 90.0, mostOfEachHundred(), true, 3.0, 90.0, 116.0 * 90.0 / 200.0, 84}),
    [](const testing::TestParamInfo<PaceCase>& param) { return std::string(param.param.name); });

TEST(FrameFigures, NeedTwoFramesAndStartAfreshWhenTimestampsGoBack)
{
    FrameFigures figures;
    const Clock::time_point now = Clock::now();
    EXPECT_FALSE(figures.figures());
    figures.add(1000000, now, now);
    EXPECT_FALSE(figures.figures());
    figures.add(1033333, now, now + std::chrono::milliseconds(33));
    ASSERT_TRUE(figures.figures());
    // A recording that starts over.
    figures.add(0, now, now + std::chrono::milliseconds(66));
    EXPECT_FALSE(figures.figures());
}

TEST(FrameFigures, CoverOnlyTheLastFrames)
{
    FrameFigures figures(3);
    const Clock::time_point now = Clock::now();
    // Slow at first, then every frame of a 30 fps camera: the slow start is forgotten.
    figures.add(0, now, now);
    figures.add(1000000, now, now + std::chrono::seconds(1), 29);
    for (int i = 1; i <= 3; ++i) {
        const auto at = now + std::chrono::seconds(1) + microseconds(i * 33333);
        figures.add(1000000 + static_cast<std::uint64_t>(i * 33333), at, at);
    }
    const auto result = figures.figures();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->passedOver, 0);
    EXPECT_NEAR(result->shownFps, 30.0, 0.1);
}

}  // namespace
