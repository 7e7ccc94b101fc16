// Where a recording's playing is, against a real recording of OpenNI2's recorder: the frame's
// place and time, the recording's frame count and length from its records, and nothing for a camera.
#include "PlaybackPosition.h"
#include "ChildProcess.h"
#include "SessionFakes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(PlaybackPosition, SaysTheFramesPlaceAndTimeAgainstTheRecordingsLength)
{
    TemporaryFolder folder;
    ChildProcess maker(
        {DCV_MAKE_TEST_RECORDINGS, "seeds", folder.path().string()},
        {{"LD_LIBRARY_PATH", DCV_OPENNI2_DIR}, {"VIRTUALCAM_DEPTH_SIZE", "32x24"}, {"VIRTUALCAM_FRAMES", "4"}});
    ASSERT_TRUE(maker.waitForExit(60s));
    ASSERT_EQ(maker.exitCode(), 0) << maker.err();

    // Four depth frames a thirtieth of a second apart, the first at 0.
    RecordingView view;
    PlaybackPosition position(view, (folder.path() / "seed-plain.oni").string());
    position.show({66667, 3});
    position.show({66667, 3});
    position.show({100000, 4});
    position.show({100000, 4}, 0.5f);
    position.show({100000, 4}, 0.0f);
    EXPECT_EQ(view.log, (std::vector<std::string>{"position frame 3 of 4, 00:00.067 of 00:00.100",
                                                  "position frame 4 of 4, 00:00.100 of 00:00.100",
                                                  "position frame 4 of 4, 00:00.100 of 00:00.100, speed 1/2",
                                                  "position frame 4 of 4, 00:00.100 of 00:00.100, as fast as it can"}));
}

TEST(PlaybackPosition, SaysNothingOfACamera)
{
    RecordingView view;
    PlaybackPosition position(view, "");
    position.show({33333, 2});
    EXPECT_TRUE(view.log.empty());
}

}  // namespace
