// The viewing session's parts on their own, each with its own state, against the scripted source
// and view and a clock the test sets.
#include "CameraLink.h"
#include "FrameFigures.h"
#include "PlaybackKeys.h"
#include "SessionFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Runs the link to the camera, the frame feed with the pause keys, and the frame figures without a
// whole session around them. The fixture holds what they work against: a scripted source, a view
// and a console that keep what they are told, and a clock that stands still until a test adds to
// it. A test builds its part, moves the time or presses a key, then checks the part's state and
// what the source, view or console recorded.
class Parts : public ::testing::Test {
protected:
    ScriptedSource source;
    RecordingView view;
    std::ostringstream console;
    SessionClock::time_point now = SessionClock::time_point() + std::chrono::hours(1);
    // Reads the fixture's time at each call, so moving it also reaches parts built earlier.
    Now clock = [this] { return now; };

    long reopenAttempts() const { return std::count(source.log.begin(), source.log.end(), "reopen"); }
};

TEST_F(Parts, ACameraIsQuietAfterTwoSecondsWithoutDepthAndSendingAtItsNextFrame)
{
    CameraLink link(view, console, clock);
    // The silence counts from the link's construction: 1999 ms is still sending, and the next
    // millisecond makes exactly 2000, which is already quiet.
    now += milliseconds(1999);
    link.noteDepth(false);
    EXPECT_EQ(link.state(), CameraLink::State::sending);
    now += milliseconds(1);
    link.noteDepth(false);
    EXPECT_EQ(link.state(), CameraLink::State::quiet);
    now += seconds(1);
    link.noteDepth(false);
    EXPECT_EQ(link.state(), CameraLink::State::quiet);
    link.noteDepth(true);
    EXPECT_EQ(link.state(), CameraLink::State::sending);
    // The quiet line once on the console; its seconds in the window as they pass.
    EXPECT_EQ(console.str(), "No frames from the camera for 2 s\nFrames from the camera again\n");
    EXPECT_EQ(view.log, (std::vector<std::string>{"status No frames from the camera for 2 s",
                                                  "status No frames from the camera for 3 s", "clear"}));
}

TEST_F(Parts, APauseRestartsTheSilence)
{
    CameraLink link(view, console, clock);
    now += seconds(5);
    // Without this the next check would find 6 s of silence and go quiet; with it only 1 s counts.
    link.restartSilence();
    now += seconds(1);
    link.noteDepth(false);
    EXPECT_EQ(link.state(), CameraLink::State::sending);
}

TEST_F(Parts, AGoneCameraIsOpenedAgainEveryTwoSecondsAndAtOnceWhenItIsConnected)
{
    source.reopens = false;
    CameraLink link(view, console, clock);
    link.lose();
    EXPECT_EQ(link.state(), CameraLink::State::gone);
    now += milliseconds(1999);
    EXPECT_FALSE(link.tryReopening(source));
    // A failed attempt returns false as well, so only the source's log tells that none was made
    // yet.
    EXPECT_EQ(reopenAttempts(), 0);
    now += milliseconds(1);
    EXPECT_FALSE(link.tryReopening(source));
    EXPECT_EQ(reopenAttempts(), 1);
    // A connect event does not wait for the pace.
    source.cameBack = true;
    source.reopens = true;
    // Far less than 2 s after the failed attempt, so only the connect event can bring on the
    // second one.
    now += milliseconds(10);
    EXPECT_TRUE(link.tryReopening(source));
    EXPECT_EQ(reopenAttempts(), 2);
    EXPECT_EQ(link.state(), CameraLink::State::sending);
    EXPECT_EQ(view.log.back(), "clear");
}

TEST_F(Parts, APausedRecordingWaitsFrameByFrameAndResumesAtItsFormerPace)
{
    source.playback = true;
    // Differs from the source's initial 1.0, so resuming has to restore the earlier speed and not
    // merely a default.
    source.setPlaybackSpeed(0.5f);
    FrameFeed feed(source, clock);
    PlaybackKeys playback(source);
    playback.togglePause(source, feed);
    EXPECT_EQ(playback.pace(), PlaybackKeys::Pace::stepping);
    EXPECT_EQ(source.playbackSpeed(), -1.0f);
    playback.togglePause(source, feed);
    EXPECT_EQ(playback.pace(), PlaybackKeys::Pace::playing);
    EXPECT_EQ(source.playbackSpeed(), 0.5f);
}

TEST_F(Parts, APausedCameraDropsItsFramesAndCannotMove)
{
    // The source is no playback here, so the same key leads to paused instead of stepping.
    FrameFeed feed(source, clock);
    PlaybackKeys playback(source);
    playback.togglePause(source, feed);
    EXPECT_EQ(playback.pace(), PlaybackKeys::Pace::paused);
    EXPECT_FALSE(feed.read(0));
    EXPECT_EQ(feed.depthFramesRead(), 1) << "read and dropped";
    EXPECT_FALSE(playback.moveTo(0, source, feed).moved) << "a camera cannot move";
}

ReadyFrame shownFrame(std::uint64_t timestamp, int index, SessionClock::time_point arrivedAt)
{
    ReadyFrame frame;
    frame.timestamp = timestamp;
    frame.frameIndex = index;
    frame.arrivedAt = arrivedAt;
    return frame;
}

TEST_F(Parts, FrameFiguresCountTheFramesTheDeviceNumberedInBetweenAndForgetThemAtAPause)
{
    FrameFigures figures(view, console, clock, 30);
    // The device's numbers tell of two frames the library dropped; the feed's count is not needed.
    for (const int index : {20, 21, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34}) {
        // Indices 22 and 23 are missing, which makes the 2 passed over; the timestamps, 33333 per
        // index, leave the same gap.
        figures.noteShown(shownFrame(static_cast<std::uint64_t>(index) * 33333, index, now), 0);
        now += milliseconds(33);
    }
    // The first ten frames shown are the window's opening, left out of the whole run.
    EXPECT_EQ(figures.statistics().shownFrames(), 3);
    figures.toggle();
    ASSERT_TRUE(figures.shown());
    EXPECT_NE(console.str().find("passed over 2 "), std::string::npos) << console.str();
    figures.pause();
    EXPECT_FALSE(figures.statistics().recentRates());
    // 13 frames were shown and the first 10 left out, so 3 remain; the pause empties only the
    // recent rates.
    EXPECT_EQ(figures.statistics().shownFrames(), 3) << "the whole run stays";
}

}  // namespace
