// The viewing session turn by turn, against a scripted frame source and a view that writes down
// what it was asked to show: no camera library, no window, no waiting.
#include "ScenePly.h"
#include "SceneSession.h"
#include "SessionFakes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace {

using Clock = SceneSession::Clock;
using Pace = SceneSession::Pace;
using Link = SceneSession::Link;

// The fixture wires one session to the scripted source, the recording view and a string console,
// and reads the outcome back from those three. A test sets up the source first, calls start(),
// then drives the session with turns() and press(). The session member is declared last so that it
// is destroyed first, while the source, view, console and folder it works with still exist.
class Session : public ::testing::Test {
protected:
    ScriptedSource source;
    RecordingView view;
    std::ostringstream console;
    TemporaryFolder folder;
    // Time stands still unless a test adds to this, so a wait is exact to the millisecond and
    // costs no real time.
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    // Empty until start() runs, so that a test can set the source's flags before the session is
    // constructed. turns() and press() dereference it and must come after start().
    std::optional<SceneSession> session;

    // Frames read in the turn, on the test's clock.
    SessionOptions optionsWith(const std::filesystem::path& files, ViewSettings settings = {})
    {
        SessionOptions options;
        options.folder = files;
        // The lambda captures the fixture, not a copy of the time, so a later "now += ..." is seen
        // at the session's next look at the clock.
        options.now = [this] { return now; };
        options.settings = settings;
        return options;
    }

    void start(ViewSettings settings = {})
    {
        // emplace builds the session in place from references to the fixture's own fakes, so a
        // test may go on changing the source and reading the view's log after this call.
        session.emplace(source, view, console, optionsWith(folder.path(), settings));
    }

    void turns(int n) { turnsOf(*session, n); }
    // A press costs a turn, and that turn reads a frame when the source is sending. Frame counts
    // in the tests must include it: start(), one press and turns(2) make three frames.
    void press(KeyAction action)
    {
        session->press(action);
        turns(1);
    }
    // What the view was asked for with this start, without it.
    std::vector<std::string> logged(const std::string& prefix) const { return loggedAfter(view, prefix); }
    std::vector<std::string> framesShown() const { return logged("frame "); }
    std::vector<std::string> overlays() const { return logged("overlay "); }
    std::vector<std::string> consoleLines() const { return linesOf(console); }
    // The frame of depth that the single cloud file in the folder holds, or -1.
    int savedFrame(const std::filesystem::path& file) const
    {
        // The scripted depth grows by one with each frame, so the first point's z tells which
        // frame was saved: frame 1 has z 1001, and taking off depthBase leaves 1. A cloud that
        // could not be read, or that lacks a point for any of the 4 x 3 pixels, gives -1, which
        // matches no frame number. The size check also keeps front() from being called on an empty
        // cloud.
        const PlyCloud cloud = readPly(file);
        if (!cloud.error.empty() || cloud.points.size() != static_cast<std::size_t>(width * height)) {
            return -1;
        }
        return static_cast<int>(cloud.points.front()[2]) - depthBase;
    }
    // The cloud files the console named, in the order saved.
    std::vector<int> savedFrames() const
    {
        std::vector<int> frames;
        for (const auto& line : consoleLines()) {
            // The path is whatever follows " points to ", which is 11 characters long, hence the
            // offset below. Lines without that text, or not starting with "Saved ", belong to
            // other messages and are passed over.
            const auto to = line.find(" points to ");
            if (line.rfind("Saved ", 0) == 0 && to != std::string::npos) {
                frames.push_back(savedFrame(line.substr(to + 11)));
            }
        }
        return frames;
    }
};

using Frames = std::vector<std::string>;

// One turn shows one frame. Plain playing prints nothing, so the other tests can compare the whole
// console text.
TEST_F(Session, ShowsEachFrameOfALiveCamera)
{
    start();
    turns(3);
    EXPECT_EQ(framesShown(), (Frames{"1", "2", "3"}));
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(session->pace(), Pace::playing);
}

// A source whose frames never come (a recording the player cannot decode) leaves nothing to show,
// yet after a while the window is turned all the same, so that it answers its keys and its close
// button; before that the first render waits for the first cloud.
TEST_F(Session, TurnsTheWindowWhenNoFrameCame)
{
    // The clock does not move here, so the wait is counted in turns: 20 turns pass without the
    // window's events being handled, and each of the next three handles them once.
    source.sending = false;
    start();
    turns(20);
    EXPECT_EQ(view.events, 0);
    turns(3);
    EXPECT_TRUE(framesShown().empty());
    EXPECT_EQ(view.events, 3);
    view.stopped = true;
    EXPECT_FALSE(session->turn());
}

// Six turns run in all: frame 1 is shown, the pause key's turn reads 2, the two idle turns read 3
// and 4, the save's turn reads 5, and the resuming turn reads and shows 6. The frames dropped in
// between explain the jump from 1 to 6 and the depthRead of 6.
TEST_F(Session, PausedLiveCameraKeepsItsCloudAndDropsFramesUntilResumed)
{
    start();
    turns(1);
    press(KeyAction::togglePause);
    EXPECT_EQ(session->pace(), Pace::paused);
    turns(2);
    press(KeyAction::saveCloud);
    press(KeyAction::togglePause);
    EXPECT_EQ(session->pace(), Pace::playing);
    // Paused, the frames were read and dropped; the save wrote the cloud on screen.
    EXPECT_EQ(framesShown(), (Frames{"1", "6"}));
    EXPECT_EQ(source.depthRead, 6);
    EXPECT_EQ(savedFrames(), std::vector<int>{1});
    EXPECT_TRUE(source.log.empty()) << "a live camera has no playback speed";
}

// In the source's log a speed of -1 is the pause, and seeks count from 0, so "seek 1" is followed
// by frame 2. A step forward needs no seek because the next read already gives the next frame,
// which is why three steps forward add nothing to the log.
TEST_F(Session, PausedRecordingWaitsAndStepsForwardAndBackWithSavesBetween)
{
    source.playback = true;
    start();
    turns(3);  // frames 1 to 3 played and kept
    press(KeyAction::togglePause);
    EXPECT_EQ(session->pace(), Pace::stepping);
    turns(3);
    EXPECT_EQ(source.depthRead, 3) << "a paused recording waits";
    for (const KeyAction key : {KeyAction::stepBack, KeyAction::saveCloud, KeyAction::stepBack, KeyAction::saveCloud,
                                KeyAction::stepForward, KeyAction::stepForward, KeyAction::stepForward,
                                KeyAction::saveCloud, KeyAction::stepBack, KeyAction::saveCloud}) {
        // All ten keys go in before a single turn, unlike press(). A session that kept just the
        // last key, or did all steps before the saves, would fail the lists below.
        session->press(key);
    }
    turns(1);
    // Back to 2 and 1, forward through 2 and 3 to 4, and back to 3, each step back a seek: each
    // save writes the frame of the steps pressed before it.
    EXPECT_EQ(framesShown(), (Frames{"1", "2", "3", "2", "1", "2", "3", "4", "3"}));
    EXPECT_EQ(savedFrames(), (std::vector<int>{2, 1, 4, 3}));
    EXPECT_EQ(entriesOf(folder.path()).size(), 4u) << "saves within one millisecond overwrote each other";
    press(KeyAction::togglePause);
    EXPECT_EQ(framesShown().back(), "4") << "playing on from the frame shown";
    EXPECT_EQ(source.log,
              (std::vector<std::string>{"speed -1.000000", "seek 1", "seek 0", "seek 2", "speed 1.000000"}));
}

// The speed keys step through a quarter, a half, normal, twice and as fast as it can, at once
// while playing and kept for a paused recording until it plays again; a camera has no speed.
TEST_F(Session, SpeedKeysChangeARecordingsPaceAndSaySo)
{
    // Eight presses give six changes. From normal speed the first two go to 2x and to as fast as
    // it can (logged as speed 0), and the third has nowhere to go. Four slower presses then lead
    // down through 2x, normal and a half to a quarter, and the fifth is ignored. A press that
    // changes nothing neither asks the source nor prints a line.
    source.playback = true;
    start();
    turns(1);
    for (const KeyAction key : {KeyAction::faster, KeyAction::faster, KeyAction::faster, KeyAction::slower,
                                KeyAction::slower, KeyAction::slower, KeyAction::slower, KeyAction::slower}) {
        press(key);
    }
    EXPECT_EQ(source.log, (std::vector<std::string>{"speed 2.000000", "speed 0.000000", "speed 2.000000",
                                                    "speed 1.000000", "speed 0.500000", "speed 0.250000"}));
    EXPECT_EQ(consoleLines(),
              (std::vector<std::string>{"Playing speed 2x", "Playing as fast as it can", "Playing speed 2x",
                                        "Playing at normal speed", "Playing speed 1/2", "Playing speed 1/4"}));

    // The speed stands at a quarter here. Pressed while paused, faster asks nothing of the source,
    // since setting a speed would start it playing; the new half speed is sent when the pause
    // ends.
    source.log.clear();
    press(KeyAction::togglePause);
    press(KeyAction::faster);
    press(KeyAction::togglePause);
    EXPECT_EQ(source.log, (std::vector<std::string>{"speed -1.000000", "speed 0.500000"}));

    // A live camera gets a source, view and console of its own, so that the recording's log and
    // lines cannot hide something said or asked here.
    ScriptedSource camera;
    RecordingView cameraView;
    std::ostringstream cameraConsole;
    SceneSession live(camera, cameraView, cameraConsole, optionsWith(folder.path()));
    live.press(KeyAction::faster);
    ASSERT_TRUE(live.turn());
    EXPECT_TRUE(camera.log.empty());
    EXPECT_EQ(cameraConsole.str(), "");
}

// The source is a live camera by default. Its frames cannot be fetched again, so both step keys
// leave the paused picture as it was and frame 1 stays the only one shown.
TEST_F(Session, StepsCountOnlyOnAPausedRecording)
{
    start();
    turns(1);
    press(KeyAction::togglePause);
    press(KeyAction::stepForward);
    press(KeyAction::stepBack);
    EXPECT_EQ(framesShown(), Frames{"1"});
}

// The first step goes from frame 2 to frame 1 with "seek 0". The other two find no earlier frame,
// so they neither seek nor show frame 1 again.
TEST_F(Session, StepBackStopsAtTheFirstFrame)
{
    source.playback = true;
    start();
    turns(2);
    press(KeyAction::togglePause);
    press(KeyAction::stepBack);
    press(KeyAction::stepBack);
    press(KeyAction::stepBack);
    EXPECT_EQ(framesShown(), (Frames{"1", "2", "1"}));
    EXPECT_EQ(source.log, (std::vector<std::string>{"speed -1.000000", "seek 0"}));
}

// A recording that cannot move says so, on the console and in the window, and why while recording.
TEST_F(Session, AMoveThatCannotBeMadeSaysWhy)
{
    // Two obstacles are tried in turn: first a source that cannot seek, then one that can while a
    // recording is being written. The picture stays on frame 2 both times. An error takes two
    // console lines, its text and an empty one, so the second message is searched for instead of
    // being read from a fixed place.
    source.playback = true;
    source.seeks = false;
    start();
    turns(2);
    press(KeyAction::togglePause);
    press(KeyAction::stepBack);
    source.seeks = true;
    press(KeyAction::toggleRecording);
    press(KeyAction::stepBack);
    EXPECT_EQ(framesShown(), (Frames{"1", "2"}));
    const auto lines = consoleLines();
    ASSERT_GE(lines.size(), 3u) << console.str();
    EXPECT_EQ(lines[0], "ERROR: Cannot move in the recording: its frames cannot be read from its file");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR: Cannot move in the recording while recording it"),
              lines.end())
        << console.str();
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "notice " + lines[0]), view.log.end());
}

// The starting key acts before its own turn reads a frame, and the stopping key does too. Frame 1
// from the first press and frames 2 and 3 from the two turns are therefore recorded, and the
// fourth is not: 3 frames.
TEST_F(Session, RecordingStartsAndStopsWithItsLines)
{
    start();
    press(KeyAction::toggleRecording);
    turns(2);
    press(KeyAction::toggleRecording);
    const auto lines = consoleLines();
    ASSERT_EQ(lines.size(), 2u) << console.str();
    // The name is cut out by length alone, without looking at what stands before it. The
    // comparison that follows checks the text that was skipped.
    const auto name = lines[0].substr(std::string("Recording to ").size());
    EXPECT_EQ(lines[0], "Recording to " + name);
    EXPECT_EQ(std::filesystem::path(name).parent_path(), folder.path());
    EXPECT_EQ(lines[1], "Recorded 3 frames to " + name);
}

// The keys that change a running camera's settings: each says what it did, on the console and in
// the window, and the frames go on.
struct SettingCase {
    // Becomes the last part of the test's name, so it must be unique in its suite and made of
    // letters and digits.
    const char* name;
    KeyAction key;
    bool playback;
    // What the scripted source is set to answer when it is asked for a change.
    SettingChange change;
    std::string asked;   // what the source was asked for; empty: nothing
    std::string line;    // the console's line
    std::string notice;  // the window's
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a parameter. Without it
// the struct would be shown as raw bytes. It has to stay in the same namespace as the struct.
void PrintTo(const SettingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Session already derives from testing::Test, so adding the parameter interface is enough to make
// the fixture parameterised and keep all its helpers.
class SettingKey : public Session, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingKey, ChangesTheSettingAndSaysSo)
{
    const SettingCase& c = GetParam();
    source.playback = c.playback;
    source.changes = c.change;
    start();
    turns(1);
    press(c.key);
    turns(1);
    if (c.asked.empty()) {
        // The text after << is evaluated only when the check fails, and then the log has an entry,
        // so front() is never called on an empty log.
        EXPECT_TRUE(source.log.empty()) << source.log.front();
    } else {
        EXPECT_EQ(source.log, std::vector<std::string>{c.asked});
    }
    // Fatal on purpose: front() in the next check needs at least one line.
    ASSERT_FALSE(consoleLines().empty());
    EXPECT_EQ(consoleLines().front(), c.line);
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "notice " + c.notice), view.log.end()) << c.notice;
    // One turn before the key, the key's own and one after it make three frames, whether the
    // change was made, refused or unsupported.
    EXPECT_EQ(framesShown().size(), 3u) << "the frames stopped";
}

// The cases differ in how far a request gets. Mirroring reaches the source even for a recording,
// and the answer is reported. Registration of a recording, and the depth mode of a camera with one
// mode, are turned down before the source is asked, so their "asked" is empty although the source
// was set to answer done.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingKey,
    ::testing::Values(
        SettingCase{"mirroring", KeyAction::toggleMirroring, false, SettingChange::done, "mirroring on", "Mirroring on",
                    "Mirroring on"},
        SettingCase{"mirroringUnsupported", KeyAction::toggleMirroring, false, SettingChange::unsupported,
                    "mirroring on", "The device cannot change mirroring", "The device cannot change mirroring"},
        SettingCase{"mirroringOfARecording", KeyAction::toggleMirroring, true, SettingChange::done, "mirroring on",
                    "The device cannot change mirroring", "The device cannot change mirroring"},
        SettingCase{"registrationOff", KeyAction::toggleRegistration, false, SettingChange::done, "registration off",
                    "Registration off: coloured by depth", "Registration off: coloured by depth"},
        SettingCase{"registrationRefused", KeyAction::toggleRegistration, false, SettingChange::failed,
                    "registration off", "ERROR: The device refused to change registration",
                    "ERROR: The device refused to change registration"},
        SettingCase{"registrationOfARecording", KeyAction::toggleRegistration, true, SettingChange::done, "",
                    "The device cannot change registration", "The device cannot change registration"},
        SettingCase{"depthModeOfAOneModeCamera", KeyAction::nextDepthMode, false, SettingChange::done, "",
                    "The device cannot change the depth mode", "The device cannot change the depth mode"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Each of the four turns shows a frame, including those of the two key presses, so switching
// registration off and on again leaves no turn without a picture.
TEST_F(Session, RegistrationBackOnWaitsForAColourFrame)
{
    start();
    turns(1);
    press(KeyAction::toggleRegistration);
    turns(1);
    press(KeyAction::toggleRegistration);
    EXPECT_TRUE(source.color);
    EXPECT_EQ(source.log, (std::vector<std::string>{"registration off", "registration on"}));
    EXPECT_EQ(consoleLines().back(), "Registration on: coloured by the colour camera");
    EXPECT_EQ(framesShown().size(), 4u);
}

// A running recording is finished, with its lines, before the streams change; the new mode's
// line and frustum follow.
TEST_F(Session, NextDepthModeFinishesTheRecordingFirstAndLaysOutTheNewFrustum)
{
    // A second mode is needed here, since with one the key is turned down without asking the
    // source. Frame 1 comes with the recording key and frame 2 with the turn after it; the mode
    // key finishes the file before another frame is read, hence 2 frames. The log's order proves
    // that "stop recording" precedes "next depth mode".
    source.depthModes = 2;
    start();
    press(KeyAction::toggleRecording);
    turns(1);
    press(KeyAction::nextDepthMode);
    EXPECT_EQ(source.log, (std::vector<std::string>{"record .oni", "stop recording", "next depth mode"}));
    const auto lines = consoleLines();
    ASSERT_EQ(lines.size(), 4u) << console.str();
    EXPECT_EQ(lines[1], "The recording is finished first: its file keeps one mode");
    EXPECT_EQ(lines[2].rfind("Recorded 2 frames to ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "Depth VideoMode: 4 x 3 @ 60 FPS, Unit is 1mm");
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "camera 4x3 1.000000"), view.log.end());
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "notice Depth mode 4x3@60:1mm"), view.log.end());
    EXPECT_FALSE(source.recording());
}

// The view logs a "camera ..." entry when a frustum is laid out. A refused mode must leave none,
// or the picture would be drawn for a mode that the camera is not in.
TEST_F(Session, DepthModeThatCannotBeSetSaysSoAndKeepsTheFrustum)
{
    source.depthModes = 2;
    source.changes = SettingChange::failed;
    start();
    turns(1);
    press(KeyAction::nextDepthMode);
    EXPECT_EQ(consoleLines().front(), "ERROR: The device refused to change the depth mode");
    EXPECT_EQ(std::count_if(view.log.begin(), view.log.end(),
                            [](const std::string& entry) { return entry.rfind("camera ", 0) == 0; }),
              0);
}

// The reason given by the source is passed on after the file's name. The failed start costs no
// frame: the key's turn and the one after it both show theirs.
TEST_F(Session, RecordingThatCannotStartSaysWhyAndTheViewGoesOn)
{
    source.recordError = "No space left on device";
    start();
    press(KeyAction::toggleRecording);
    turns(1);
    const auto lines = consoleLines();
    ASSERT_EQ(lines.size(), 2u) << console.str();
    EXPECT_EQ(lines[0].rfind("ERROR: Cannot record to " + folder.path().string() + "/recording-", 0), 0u);
    EXPECT_NE(lines[0].find(".oni: No space left on device"), std::string::npos);
    EXPECT_EQ(lines[1], "") << "an error is followed by an empty line";
    EXPECT_EQ(framesShown().size(), 2u);
}

struct FaultCase {
    const char* name;
    RecordingFault fault;
    std::string reason;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordingFaultStop : public Session, public ::testing::WithParamInterface<FaultCase> {};

// The recording stops at the turn the fault is seen, says why in one line, and the view goes on.
TEST_P(RecordingFaultStop, EndsTheRecordingWithOneLineAndTheViewGoesOn)
{
    // Five turns run with the key's own. The fault comes after three recorded frames, so the
    // message counts 3, while all five frames reach the window. The single "stop recording" shows
    // that later turns do not stop the finished recording again.
    source.faultAfterFrames = 3;
    source.fault = GetParam().fault;
    start();
    press(KeyAction::toggleRecording);
    turns(4);
    EXPECT_FALSE(source.recording());
    const auto lines = consoleLines();
    ASSERT_EQ(lines.size(), 3u) << console.str();
    const auto name = lines[0].substr(std::string("Recording to ").size());
    EXPECT_EQ(lines[1], "ERROR: Recording stopped: " + GetParam().reason + "; " + name + " holds 3 frames");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(framesShown().size(), 5u);
    EXPECT_EQ(std::count(source.log.begin(), source.log.end(), "stop recording"), 1);
}

// The number beside the kind of fault is the space left in bytes: 1536 * 1024 is 1.5 times 1024 *
// 1024, printed as 1.5 MB. In the second case it is zero and does not appear in the message.
INSTANTIATE_TEST_SUITE_P(Faults, RecordingFaultStop,
                         ::testing::Values(FaultCase{"diskNearlyFull",
                                                     {RecordingFault::Kind::diskNearlyFull, 1536 * 1024},
                                                     "the disk is nearly full (1.5 MB left)"},
                                           FaultCase{"notGrowing",
                                                     {RecordingFault::Kind::notGrowing, 0},
                                                     "nothing more could be written to the file"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The loss is handled in a fixed order: the recording is finished, then the device is released,
// then reopening is tried. The file holds the 1 frame read before the loss.
TEST_F(Session, UnpluggedCameraIsWaitedForAndOpenedAgain)
{
    start();
    press(KeyAction::toggleRecording);
    source.lost = true;
    source.reopens = false;
    turns(1);
    EXPECT_EQ(session->link(), Link::gone);
    press(KeyAction::toggleRecording);  // nothing to record while gone
    now += std::chrono::seconds(1);
    turns(1);
    now += std::chrono::seconds(1);
    turns(1);  // the first retry, two seconds on, fails
    source.reopens = true;
    source.cameBack = true;  // the library says it is back: no waiting for the next retry
    // The clock has not moved since the failed attempt, so this second "reopen" can only come from
    // the library's notice and not from the two-second retry.
    turns(1);
    EXPECT_EQ(session->link(), Link::sending);
    turns(1);
    const auto lines = consoleLines();
    ASSERT_EQ(lines.size(), 4u) << console.str();
    EXPECT_EQ(lines[1].rfind("Recorded 1 frames to ", 0), 0u) << "the recording is finished when the camera goes";
    EXPECT_EQ(lines[2], "Camera disconnected - waiting for it");
    EXPECT_EQ(lines[3], "Camera reconnected");
    EXPECT_EQ(source.log, (std::vector<std::string>{"record .oni", "stop recording", "release", "reopen", "reopen"}));
    EXPECT_EQ(view.log,
              (std::vector<std::string>{"frame 1", "status Camera disconnected - waiting for it", "clear", "frame 2"}));
}

// The limit is exactly two seconds: at 1999 ms the link still counts as sending, at 2000 ms it is
// quiet. The window's text counts whole seconds and is set again only when it changes, so 2.5 s
// adds no entry and 3 s does. The console gets one line at the start and one at the return,
// however long the silence lasts.
TEST_F(Session, QuietCameraIsSaidOnceCountedInTheWindowAndItsReturnSaid)
{
    start();
    turns(1);
    source.sending = false;
    now += std::chrono::milliseconds(1999);
    turns(1);
    EXPECT_EQ(session->link(), Link::sending);
    now += std::chrono::milliseconds(1);
    turns(1);
    EXPECT_EQ(session->link(), Link::quiet);
    now += std::chrono::milliseconds(500);
    turns(1);
    now += std::chrono::milliseconds(500);
    turns(1);
    source.sending = true;
    turns(1);
    EXPECT_EQ(session->link(), Link::sending);
    EXPECT_EQ(console.str(), "No frames from the camera for 2 s\nFrames from the camera again\n");
    EXPECT_EQ(view.log, (std::vector<std::string>{"frame 1", "status No frames from the camera for 2 s",
                                                  "status No frames from the camera for 3 s", "clear", "frame 2"}));
    EXPECT_GE(view.events, 3) << "a quiet camera's window still handles its events";
}

// With no colour camera the session does not even try to read colour, as the count of 0 shows, yet
// the frames are shown at their normal rate.
TEST_F(Session, WithoutColourShowsFalseColourOfDepth)
{
    source.color = false;
    start();
    turns(2);
    EXPECT_EQ(framesShown(), (Frames{"1", "2"}));
    EXPECT_EQ(source.colorRead, 0);
}

// There is no cloud to write yet, so the key is ignored without a message and without leaving an
// empty file behind.
TEST_F(Session, SaveBeforeAnyFrameWritesNothing)
{
    source.sending = false;
    start();
    press(KeyAction::saveCloud);
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{});
}

TEST_F(Session, CloudThatCannotBeSavedSaysWhyAndTheViewGoesOn)
{
    start();
    turns(1);
    // Taking the folder away makes the write fail for real, without a fake file system.
    std::filesystem::remove_all(folder.path());
    press(KeyAction::saveCloud);
    EXPECT_EQ(console.str().rfind("ERROR: Cannot save the cloud to " + folder.path().string() + "/cloud-", 0), 0u)
        << console.str();
    EXPECT_EQ(console.str().substr(console.str().size() - 2), "\n\n");
    EXPECT_EQ(framesShown().size(), 2u);
    std::filesystem::create_directories(folder.path());  // for the folder's own removal
}

// The limits are in metres. An infinite farMetres stands for no far limit.
struct RangeKeysCase {
    const char* name;
    std::vector<KeyAction> keys;
    double nearMetres;
    double farMetres;
};

void PrintTo(const RangeKeysCase& c, std::ostream* os)
{
    *os << c.name;
}

class RangeKeys : public Session, public ::testing::WithParamInterface<RangeKeysCase> {};

TEST_P(RangeKeys, StepTheLimits)
{
    start();
    turns(1);
    for (const KeyAction key : GetParam().keys) {
        press(key);
    }
    // The limits move in steps of 0.1, which binary floating point cannot hold exactly, so they
    // are compared with a small tolerance.
    EXPECT_NEAR(session->settings().range.nearMetres, GetParam().nearMetres, 1e-9);
    // Infinity minus infinity is not a number, so the case without a limit is asked for directly
    // instead of by distance.
    if (std::isinf(GetParam().farMetres)) {
        EXPECT_TRUE(std::isinf(session->settings().range.farMetres)) << session->settings().range.farMetres;
    } else {
        EXPECT_NEAR(session->settings().range.farMetres, GetParam().farMetres, 1e-9);
    }
}

const double noLimit = std::numeric_limits<double>::infinity();
std::vector<KeyAction> times(int n, KeyAction key)
{
    return std::vector<KeyAction>(static_cast<std::size_t>(n), key);
}
// Joins two runs of keys in order. The first list is taken by value, so it can be extended and
// returned without touching the caller's.
std::vector<KeyAction> operator+(std::vector<KeyAction> a, const std::vector<KeyAction>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first farCloser turns no limit into 4.0 m, so three presses give 3.8. From 4.0, sixty
// presses outward reach 10.0 and the 61st removes the limit. The limits never meet: with near at
// 0.5 the far one stops at 0.6 however often it is pressed, and with far at 4.0 the near one stops
// at 3.9.
INSTANTIATE_TEST_SUITE_P(
    Keys, RangeKeys,
    ::testing::Values(RangeKeysCase{"none", {}, 0.0, noLimit},
                      RangeKeysCase{"nearFarther", times(3, KeyAction::nearFarther), 0.3, noLimit},
                      RangeKeysCase{"nearNotBelowZero",
                                    {KeyAction::nearFarther, KeyAction::nearCloser, KeyAction::nearCloser},
                                    0.0,
                                    noLimit},
                      RangeKeysCase{"farFromNoneToFourMetres", {KeyAction::farCloser}, 0.0, 4.0},
                      RangeKeysCase{"farCloser", times(3, KeyAction::farCloser), 0.0, 3.8},
                      RangeKeysCase{"farBeyondTenMetresNone",
                                    times(1, KeyAction::farCloser) + times(61, KeyAction::farFarther), 0.0, noLimit},
                      RangeKeysCase{"farStopsAboveNear",
                                    times(5, KeyAction::nearFarther) + times(45, KeyAction::farCloser), 0.5, 0.6},
                      RangeKeysCase{"nearStopsBelowFar",
                                    times(1, KeyAction::farCloser) + times(50, KeyAction::nearFarther), 3.9, 4.0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The defaults show nothing; a filter shows while it is on, a changed range or colour for 3 s.
TEST_F(Session, OverlayShowsWhatIsSet)
{
    // The view gets a text only when it differs from the last, so the two opening turns log
    // nothing. After that, eleven presses and two expiries give the thirteen entries below. Each
    // move of the clock by 4 s passes the 3 s a changed range or colour stays up, while the
    // filters that are still on remain.
    start();
    turns(2);
    EXPECT_EQ(overlays(), std::vector<std::string>{});
    press(KeyAction::nextDecimation);
    press(KeyAction::toggleSmoothing);
    press(KeyAction::toggleHoleFilling);
    press(KeyAction::farCloser);
    now += std::chrono::seconds(4);
    turns(1);
    press(KeyAction::nextDecimation);
    press(KeyAction::nextDecimation);
    press(KeyAction::toggleSmoothing);
    press(KeyAction::toggleHoleFilling);
    press(KeyAction::nearFarther);
    press(KeyAction::nearCloser);
    press(KeyAction::farFarther);
    now += std::chrono::seconds(4);
    turns(1);
    EXPECT_EQ(overlays(),
              (std::vector<std::string>{
                  "decimation 2",
                  "decimation 2 | temporal smoothing",
                  "decimation 2 | temporal smoothing | hole filling 2 px",
                  "range 0.00 to 4.00 m | colour: camera | decimation 2 | temporal smoothing | hole filling 2 px",
                  "decimation 2 | temporal smoothing | hole filling 2 px",
                  "decimation 4 | temporal smoothing | hole filling 2 px",
                  "temporal smoothing | hole filling 2 px",
                  "hole filling 2 px",
                  "",
                  "range 0.10 to 4.00 m | colour: camera",
                  "range 0.00 to 4.00 m | colour: camera",
                  "range 0.00 to 4.10 m | colour: camera",
                  "",
              }));
}

// Colouring by depth shows the bar; the source key has nothing to switch without a colour camera.
TEST_F(Session, ColourKeysSwitchToDepthWithItsBar)
{
    // Back on the camera with everything else at its default the overlay is empty at once, without
    // waiting out the 3 s. With no far limit the range reads "from 0.00 m" and names no upper end.
    start();
    turns(1);
    press(KeyAction::switchColorSource);
    EXPECT_EQ(session->settings().colorSource, ColorSource::depth);
    press(KeyAction::switchColorSource);
    EXPECT_EQ(session->settings().colorSource, ColorSource::camera);
    press(KeyAction::nextColorMap);
    EXPECT_EQ(session->settings().colorMap, ColorMap::turbo);
    EXPECT_EQ(session->settings().colorSource, ColorSource::depth) << "b shows the map it chose";
    EXPECT_EQ(overlays(), (std::vector<std::string>{"range from 0.00 m | colour: depth, jet with bar", "",
                                                    "range from 0.00 m | colour: depth, turbo with bar"}));

    ScriptedSource grey;
    grey.color = false;
    RecordingView greyView;
    SceneSession withoutColour(grey, greyView, console, optionsWith(folder.path()));
    withoutColour.press(KeyAction::switchColorSource);
    withoutColour.turn();
    EXPECT_EQ(withoutColour.settings().colorSource, ColorSource::camera);
}

// A key pressed while paused shows the paused frame again as the new settings have it.
TEST_F(Session, KeyWhilePausedShowsTheSameFrameAgain)
{
    // The two idle turns add nothing to the list. The second "1" comes from the key alone: the
    // kept frame is built again with the new decimation.
    start();
    turns(1);
    press(KeyAction::togglePause);
    turns(2);
    press(KeyAction::nextDecimation);
    EXPECT_EQ(framesShown(), (Frames{"1", "1"}));
}

// Settings of the user's own go into a file beside the recording; the defaults do not.
TEST_F(Session, RecordingKeepsItsSettingsBesideIt)
{
    ViewSettings settings;
    settings.range = {0.5, 2.5};
    settings.decimation = 4;
    start(settings);
    turns(1);
    press(KeyAction::toggleRecording);
    const std::vector<std::string> files = entriesOf(folder.path());
    ASSERT_EQ(files.size(), 1U) << "the recording itself is the scripted source's";
    EXPECT_EQ(std::filesystem::path(files[0]).extension(), ".settings");
    const SettingsRead read = readSettingsFile(folder.path() / files[0]);
    EXPECT_EQ(read.error, "");
    // Comparing the whole settings checks that the range and the decimation survive being written
    // and read back.
    EXPECT_TRUE(read.settings == settings);
    // The second session below uses the same source, so the first one's recording is ended before
    // it starts another.
    press(KeyAction::toggleRecording);

    TemporaryFolder defaults;
    SceneSession plain(source, view, console, optionsWith(defaults.path()));
    plain.press(KeyAction::toggleRecording);
    plain.turn();
    EXPECT_EQ(entriesOf(defaults.path()), std::vector<std::string>{});
    plain.finish();
}

// However the session stands when the window is stopped, the turn says so and a running
// recording is finished with its line.
struct StopCase {
    const char* name;
    bool playback;
    // Brings the running session into the state under test by changing the source, pressing keys
    // or moving the clock. It runs after the recording has started, and one more turn follows so
    // that the session can notice.
    std::function<void(ScriptedSource&, SceneSession&, Clock::time_point&)> reach;
    Pace pace;
    Link link;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopDuring : public Session, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuring, EndsTheTurnsAndFinishesTheRecording)
{
    const StopCase& c = GetParam();
    source.playback = c.playback;
    start();
    press(KeyAction::toggleRecording);
    c.reach(source, *session, now);
    turns(1);
    EXPECT_EQ(session->pace(), c.pace);
    EXPECT_EQ(session->link(), c.link);
    view.stopped = true;
    EXPECT_FALSE(session->turn());
    session->finish();
    const std::string out = console.str();
    const bool wasRecording = c.link != Link::gone;  // a lost camera's recording was finished then
    // The first and the last "Recorded " are at the same place, so the line was not printed twice,
    // by the turn and again by finish(). Both searches would also agree if the line were missing,
    // which the next check rules out.
    EXPECT_EQ(out.find("Recorded "), out.rfind("Recorded ")) << out;
    EXPECT_NE(out.find("Recorded "), std::string::npos) << out;
    EXPECT_EQ(source.recording(), false);
    if (wasRecording) {
        EXPECT_EQ(source.log.back(), "stop recording");
    }
}

// The quiet case moves the clock by 3 s, past the 2 s after which a silent camera counts as quiet.
// The gone case just marks the camera lost and leaves the noticing to the next turn.
INSTANTIATE_TEST_SUITE_P(
    States, StopDuring,
    ::testing::Values(
        StopCase{"live", false, [](ScriptedSource&, SceneSession&, Clock::time_point&) {}, Pace::playing,
                 Link::sending},
        StopCase{"paused", false,
                 [](ScriptedSource&, SceneSession& s, Clock::time_point&) { s.press(KeyAction::togglePause); },
                 Pace::paused, Link::sending},
        StopCase{"stepping", true,
                 [](ScriptedSource&, SceneSession& s, Clock::time_point&) {
                     s.press(KeyAction::togglePause);
                     s.press(KeyAction::stepForward);
                 },
                 Pace::stepping, Link::sending},
        StopCase{"gone", false, [](ScriptedSource& source, SceneSession&, Clock::time_point&) { source.lost = true; },
                 Pace::playing, Link::gone},
        StopCase{"quiet", false,
                 [](ScriptedSource& source, SceneSession&, Clock::time_point& now) {
                     source.sending = false;
                     now += std::chrono::seconds(3);
                 },
                 Pace::playing, Link::quiet}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The scripted converter keeps a pixel's column and row as x and y, so a line of sight along the
// camera's axis through (column, row) shows that pixel.
LineOfSight sightAlongTheAxis(double column, double row)
{
    // The ray starts at z -10 and runs towards larger z, so it meets the cloud, which lies at
    // about z 1001 and beyond, from the front.
    return {Ray{cv::Vec3d(column, row, -10.0), cv::Vec3d(0, 0, 1)}, 1e-4};
}

// A click is answered on the cloud on screen, before the turn reads its new frame: the click in
// the second turn gives z 1001, that of frame 1. The points thus come from frames 1 and 2, and the
// distance includes the depth between them: (2, -2, 1) has length 3.0.
TEST_F(Session, ClicksPickAPointThenMeasureTheDistanceAndAThirdStartsAgain)
{
    start();
    turns(1);
    view.click = sightAlongTheAxis(1, 2);
    turns(1);  // on frame 1
    EXPECT_EQ(session->measuring(), SceneSession::Measuring::onePoint);
    view.click = sightAlongTheAxis(3, 0);
    turns(1);  // on frame 2
    EXPECT_EQ(session->measuring(), SceneSession::Measuring::distance);
    const std::vector<std::string> measured{"Point 1: X 1.0 Y 2.0 Z 1001.0 mm at pixel (1, 2)",
                                            "Point 2: X 3.0 Y 0.0 Z 1002.0 mm at pixel (3, 0)", "Distance: 3.0 mm"};
    EXPECT_EQ(consoleLines(), measured);
    EXPECT_EQ(view.readouts[Readout::measurement], measured[0] + "\n" + measured[1] + "\n" + measured[2]);

    view.click = sightAlongTheAxis(0, 0);
    turns(1);
    EXPECT_EQ(session->measuring(), SceneSession::Measuring::onePoint);
    EXPECT_EQ(consoleLines().back(), "Point 1: X 0.0 Y 0.0 Z 1003.0 mm at pixel (0, 0)");
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "marks 1"), 2);
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "marks 2"), 1);
}

// The first point is kept while the recording is stepped, so a distance can span two frames: the
// square root of 4 + 0 + 1 is 2.24, printed as 2.2.
TEST_F(Session, PausedRecordingIsMeasuredOnTheFrameSteppedTo)
{
    source.playback = true;
    start();
    turns(2);
    press(KeyAction::togglePause);
    press(KeyAction::stepBack);
    view.click = sightAlongTheAxis(2, 1);
    turns(1);
    EXPECT_EQ(consoleLines().back(), "Point 1: X 2.0 Y 1.0 Z 1001.0 mm at pixel (2, 1)");
    press(KeyAction::stepForward);
    view.click = sightAlongTheAxis(0, 1);
    turns(1);
    EXPECT_EQ(consoleLines().back(), "Distance: 2.2 mm") << "from (2, 1, 1001) to (0, 1, 1002)";
}

TEST_F(Session, ClickBesideTheCloudOrBeforeAnyFramePicksNothing)
{
    start();
    view.click = sightAlongTheAxis(1, 1);
    turns(1);  // taken before the first frame is shown
    EXPECT_EQ(console.str(), "");
    // This line of sight starts at the origin and points away from the cloud. With a cloud on
    // screen the miss is reported, unlike the earlier click, which had nothing to hit and was
    // passed over in silence.
    view.click = LineOfSight{Ray{cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, -1)}, 0.01};
    turns(1);
    EXPECT_EQ(consoleLines(), std::vector<std::string>{"No point of the cloud under the pointer"});
    EXPECT_EQ(session->measuring(), SceneSession::Measuring::nothing);
}

// Clearing must reach three places: the session's own state, the text in the window and the marks
// drawn on the cloud, the last by asking for zero marks.
TEST_F(Session, ClearKeyForgetsThePointsAndTheRegion)
{
    start();
    turns(1);
    view.click = sightAlongTheAxis(1, 2);
    turns(1);
    view.click = sightAlongTheAxis(2, 2);
    turns(1);
    press(KeyAction::clearMeasurements);
    EXPECT_EQ(session->measuring(), SceneSession::Measuring::nothing);
    EXPECT_EQ(consoleLines().back(), "Measurements cleared");
    EXPECT_EQ(view.readouts[Readout::measurement], "");
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "marks 0"), view.log.end());
}

TEST_F(Session, RegionKeyMeasuresAroundThePointUnderThePointer)
{
    start();
    turns(1);
    press(KeyAction::measureRegion);
    EXPECT_EQ(consoleLines().back(), "No point of the cloud under the pointer") << "the pointer is nowhere yet";
    // An eighth of a 4 x 3 image is one pixel: no plane.
    view.pointer = sightAlongTheAxis(2, 1);
    press(KeyAction::measureRegion);
    EXPECT_EQ(consoleLines().back(), "Region 1 x 1 at pixel (2, 1): too few points for a plane");
}

TEST_F(Session, SavedCloudKeepsTheMeasurementsAsHeaderComments)
{
    start();
    turns(1);
    view.click = sightAlongTheAxis(1, 2);
    turns(1);
    view.click = sightAlongTheAxis(3, 0);
    turns(1);
    // Taken before the save, which adds a line of its own to the console.
    const std::vector<std::string> measured = consoleLines();
    press(KeyAction::saveCloud);
    const std::string line = consoleLines().back();
    const auto to = line.find(" points to ");
    ASSERT_NE(to, std::string::npos) << line;
    const PlyCloud cloud = readPly(line.substr(to + 11));
    ASSERT_EQ(cloud.error, "");
    std::string comments;
    // The header must hold the three lines, the two points and their distance, word for word as
    // printed, in that order and with nothing between them.
    for (const std::string& text : measured) {
        comments += "comment " + text + "\n";
    }
    EXPECT_NE(cloud.header.find(comments), std::string::npos) << cloud.header;
}

// The console and the window get the same text. The second press empties the window's readout.
TEST_F(Session, FrameFiguresKeyPrintsThemAndShowsThemUntilPressedAgain)
{
    start();
    turns(3);
    press(KeyAction::toggleFrameFigures);
    ASSERT_FALSE(consoleLines().empty());
    EXPECT_EQ(consoleLines().back().rfind("Frames: camera ", 0), 0u) << consoleLines().back();
    EXPECT_EQ(view.readouts[Readout::frameFigures], consoleLines().back());
    press(KeyAction::toggleFrameFigures);
    EXPECT_EQ(view.readouts[Readout::frameFigures], "");
}

// The key's own turn reads frame 2 and the next two turns 3 and 4, so frame 1 is not counted. For
// 1002, 1003 and 1004 the squares sum to 2, and divided by one less than the three frames that
// gives a deviation of 1. Leaving the noise colours also empties the scale, so no legend stays up
// for colours that are gone.
TEST_F(Session, NoiseKeyColoursByDepthNoiseWithItsScaleAndBack)
{
    start();
    turns(1);
    press(KeyAction::toggleNoise);
    EXPECT_EQ(session->coloring(), SceneSession::Coloring::noise);
    turns(2);
    // Frames 2 to 4, each a unit deeper than the one before: a deviation of 1, and a scale of three.
    EXPECT_EQ(view.readouts[Readout::noiseScale], "Depth noise over up to 30 frames: blue 0 to red 3.0 mm");
    press(KeyAction::toggleNoise);
    EXPECT_EQ(session->coloring(), SceneSession::Coloring::camera);
    EXPECT_EQ(view.readouts[Readout::noiseScale], "");
}

}  // namespace
