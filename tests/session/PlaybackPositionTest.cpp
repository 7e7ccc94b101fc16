// Where a recording's playing is, against a real recording of OpenNI2's recorder: the frame's
// place and time, the recording's frame count and length from its records, and nothing for a camera.
#include "PlaybackPosition.h"
#include "ChildProcess.h"
#include "SessionFakes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Four depth frames a thirtieth of a second apart, the first at 0, in folder/seed-plain.oni.
void makeFourFrames(const TemporaryFolder& folder)
{
    ChildProcess maker(
        {DCV_MAKE_TEST_RECORDINGS, "seeds", folder.path().string()},
        {{"LD_LIBRARY_PATH", DCV_OPENNI2_DIR}, {"VIRTUALCAM_DEPTH_SIZE", "32x24"}, {"VIRTUALCAM_FRAMES", "4"}});
    ASSERT_TRUE(maker.waitForExit(60s));
    ASSERT_EQ(maker.exitCode(), 0) << maker.err();
}

TEST(PlaybackPosition, SaysTheFramesPlaceAndTimeAgainstTheRecordingsLength)
{
    TemporaryFolder folder;
    ASSERT_NO_FATAL_FAILURE(makeFourFrames(folder));

    RecordingView view;
    PlaybackPosition position(view, (folder.path() / "seed-plain.oni").string());
    position.show({66667, 3}, 2);
    position.show({66667, 3}, 2);
    position.show({100000, 4}, 3);
    position.show({100000, 4}, 3, 0.5f);
    position.show({100000, 4}, 3, 0.0f);
    EXPECT_EQ(view.log, (std::vector<std::string>{
                            "position frame 3 of 4, 00:00.067 of 00:00.100", "timeline 0.666667",
                            "position frame 4 of 4, 00:00.100 of 00:00.100", "timeline 1.000000",
                            "position frame 4 of 4, 00:00.100 of 00:00.100, speed 1/2", "timeline 1.000000",
                            "position frame 4 of 4, 00:00.100 of 00:00.100, as fast as it can", "timeline 1.000000"}));
}

// Each move from the frame shown lands within the recording: a second is the recording's own
// frames a second (here more than it holds), a tenth at least one frame; the timeline's ends are
// the first and the last frame.
TEST(PlaybackPosition, MovesLandWithinTheRecording)
{
    TemporaryFolder folder;
    ASSERT_NO_FATAL_FAILURE(makeFourFrames(folder));
    RecordingView view;
    PlaybackPosition position(view, (folder.path() / "seed-plain.oni").string());
    position.show({33333, 2}, 1);
    using Move = PlaybackPosition::Move;
    const std::pair<Move, int> moves[] = {{Move::frameBack, 0},     {Move::frameForward, 2}, {Move::secondBack, 0},
                                          {Move::secondForward, 3}, {Move::tenthBack, 0},    {Move::tenthForward, 2},
                                          {Move::first, 0},         {Move::last, 3}};
    for (const auto& [move, place] : moves) {
        EXPECT_EQ(position.placeAfter(move), place) << static_cast<int>(move);
    }
    EXPECT_EQ(position.placeAt(0.0), 0);
    EXPECT_EQ(position.placeAt(0.5), 2);
    EXPECT_EQ(position.placeAt(1.0), 3);
    EXPECT_EQ(position.placeAt(-0.2), 0);
    EXPECT_EQ(position.placeAt(7.0), 3);
    EXPECT_EQ(position.placeAt(std::nan("")), std::nullopt);
    // A move while playing: the next one starts where it went, before its frame is shown.
    position.movedTo(3);
    EXPECT_EQ(position.placeAfter(Move::frameBack), 2);
    position.movedTo(99);
    EXPECT_EQ(position.placeAfter(Move::frameForward), 3);
}

TEST(PlaybackPosition, SaysNothingOfACamera)
{
    RecordingView view;
    PlaybackPosition position(view, "");
    position.show({33333, 2}, 1);
    EXPECT_TRUE(view.log.empty());
    EXPECT_EQ(position.placeAfter(PlaybackPosition::Move::last), std::nullopt);
    EXPECT_EQ(position.placeAt(0.5), std::nullopt);
}

}  // namespace
