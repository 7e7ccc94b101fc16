// The infrared camera and the projector through DepthCamera, on devices that stream infrared
// beside colour and on those that stream one or the other, as PS1080 devices do.
#include "CameraChild.h"
#include "SceneInfrared.h"
#include "StartupText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {

// Whether the frame is the scene's infrared frame of its index, pixel for pixel; a recording's
// frames are numbered by the file player, so any of the scene's frames will do for them.
std::string judged(const std::optional<FrameImage>& frame, bool emitterOn = true, bool anyIndex = false)
{
    // An empty optional, meaning no frame was read, gets its own word, so a failed expectation
    // tells a missing frame from a wrong one.
    if (!frame) {
        return "none";
    }
    const cv::Mat& image = frame->image;
    // Normally both ends are the frame's own index and the loop compares once: frame 57 is held
    // against scene frame 57 and no other. With anyIndex it tries 0 to 119, so a match then says
    // nothing about which frame came or in what order.
    const int first = anyIndex ? 0 : frame->frameIndex;
    const int last = anyIndex ? 119 : frame->frameIndex;
    for (int index = first; index <= last; ++index) {
        // NORM_INF of two images is their largest absolute pixel difference, so 0.0 means that
        // they are equal everywhere, and one pixel off by one grey level is enough to fail. Both
        // must have the same size and type. The scene is drawn at the frame's own size, so a wrong
        // resolution does not fail here but shows in the text returned.
        if (cv::norm(image, sceneInfrared(image.size(), index, emitterOn), cv::NORM_INF) == 0.0) {
            return cv::format("%dx%d of the scene", image.cols, image.rows);
        }
    }
    return cv::format("not the scene's frame %d", frame->frameIndex);
}

// The words the tests compare with. They are indexed by the enumerator's value with no range
// check, so the list must keep the order of InfraredChange and grow with it.
std::string changed(InfraredChange change)
{
    const char* names[] = {"on", "instead of colour", "off", "colour again", "unsupported", "failed"};
    return names[static_cast<int>(change)];
}

std::string yes(bool value)
{
    return value ? "yes" : "no";
}

// Start options that differ from the defaults only in asking for infrared.
StartOptions withInfrared()
{
    StartOptions options;
    options.infrared = true;
    return options;
}

// One kind of device to run a parameterised test on. The streams text also becomes the name of the
// test instance, so it may hold only letters, digits and underscores.
struct Device {
    const char* streams;  // VIRTUALCAM_IR_WITH_COLOR
    // Whether colour is expected to go on while infrared streams.
    bool colourStays;
};

class InfraredOnStart : public testing::TestWithParam<Device> {};

TEST_P(InfraredOnStart, ShowsTheInfraredCameraBesideOrInsteadOfColour)
{
    // The lambda runs in the child and captures nothing from the test; what it finds out comes
    // back as text in facts and is judged by the assertions after it.
    const auto run =
        runInChild({{"VIRTUALCAM_IR_WITH_COLOR", GetParam().streams}}, [](Facts& facts, const std::string&) {
            DepthCamera camera;
            const StartReport report = camera.start({}, withInfrared());
            // Printed so that the notice about colour ends up in run.output, where it is searched
            // for below.
            printStartReport(std::cout, report, camera.depthMode());
            facts["started"] = yes(report.started);
            facts["infrared"] = yes(camera.infraredEnabled());
            facts["colour"] = yes(camera.colorEnabled());
            facts["frame"] = judged(readPatiently([&] { return camera.readInfrared(); }));
            facts["depth"] = camera.readDepth() ? "yes" : "no";
            camera.close();
        });
    // This comes before the facts are looked up: at() throws on a missing key, and a child that
    // ended early may have left some out. The outcome then explains the failure.
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes") << run.output;
    EXPECT_EQ(run.facts.at("infrared"), "yes");
    EXPECT_EQ(run.facts.at("frame"), "640x480 of the scene");
    const bool stays = GetParam().colourStays;
    EXPECT_EQ(run.facts.at("colour"), yes(stays));
    const std::string line = "Infrared on: the device cannot stream infrared and colour at once, so colour is off "
                             "while infrared is on\n";
    // Both sides are bools, so this checks two ways at once: the notice must be there for the
    // exclusive device and must be absent for the one that streams both.
    EXPECT_EQ(run.output.find(line) != std::string::npos, !stays) << run.output;
    // Exactly one start, so the start-up neither leaves the infrared stream idle nor starts it a
    // second time.
    EXPECT_EQ(run.count("stream ir start"), 1);
}

// The lambda names each instance after its streams value, giving names that end in /together and
// /exclusive instead of /0 and /1.
INSTANTIATE_TEST_SUITE_P(Devices, InfraredOnStart,
                         testing::Values(Device{"together", true}, Device{"exclusive", false}),
                         [](const testing::TestParamInfo<Device>& param) { return std::string(param.param.streams); });

class InfraredSwitch : public testing::TestWithParam<Device> {};

// Starts without infrared, switches it on and then off again. A device that streams both should
// answer "on" and "off" with colour running throughout; an exclusive one answers "instead of
// colour" and "colour again".
TEST_P(InfraredSwitch, GoesOnAndOffWithColourComingBack)
{
    const auto run =
        runInChild({{"VIRTUALCAM_IR_WITH_COLOR", GetParam().streams}}, [](Facts& facts, const std::string&) {
            DepthCamera camera;
            facts["started"] = yes(camera.start().started);
            facts["offered"] = yes(camera.offersInfraredChange());
            facts["on"] = changed(camera.setInfrared(true));
            // Has to be asked between the two switches: once infrared is off again, colour is back
            // on either device and the answer would no longer tell them apart.
            facts["colour while on"] = yes(camera.colorEnabled());
            facts["frame"] = judged(readPatiently([&] { return camera.readInfrared(); }));
            facts["off"] = changed(camera.setInfrared(false));
            facts["infrared after"] = yes(camera.infraredEnabled());
            // Reads a frame instead of asking colorEnabled(), so colour must really deliver again
            // and not merely be marked as on.
            facts["colour after"] = readPatiently([&] { return camera.readColor(); }) ? "frames" : "none";
            camera.close();
        });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    EXPECT_EQ(run.facts.at("offered"), "yes");
    const bool stays = GetParam().colourStays;
    EXPECT_EQ(run.facts.at("on"), stays ? "on" : "instead of colour");
    EXPECT_EQ(run.facts.at("colour while on"), yes(stays));
    EXPECT_EQ(run.facts.at("frame"), "640x480 of the scene");
    EXPECT_EQ(run.facts.at("off"), stays ? "off" : "colour again");
    EXPECT_EQ(run.facts.at("infrared after"), "no");
    EXPECT_EQ(run.facts.at("colour after"), "frames");
}

// A device opened again (after an unplug) comes back as it was left: infrared on with colour
// aside, or off with colour, and its streams mirrored alike.
TEST(Infrared, IsKeptForADeviceOpenedAgain)
{
    const auto run = runInChild({{"VIRTUALCAM_IR_WITH_COLOR", "exclusive"}}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        StartOptions options = withInfrared();
        // The empty last field names no pixel format, leaving only size and rate requested. The
        // mode is part of the options, so both reopenings happen on a camera that was started with
        // an explicit infrared mode.
        options.infraredMode = ModeRequest{640, 480, 30, {}};
        facts["started"] = yes(camera.start({}, options).started);
        // Mirroring is set this once, before the first reopening. The test never sets it again, so
        // a second set-property in the log can only come from the camera restoring it.
        facts["mirror"] = camera.setMirroring(true) == SettingChange::done ? "done" : "not done";
        facts["reopened on"] = yes(camera.reopen());
        facts["on after"] = yes(camera.infraredEnabled()) + ", colour " + yes(camera.colorEnabled());
        // Changes what the second reopening has to restore: from here the camera should come back
        // with colour and without infrared, although it was started with infrared asked for.
        facts["off"] = changed(camera.setInfrared(false));
        facts["reopened off"] = yes(camera.reopen());
        facts["off after"] = yes(camera.infraredEnabled()) + ", colour " + yes(camera.colorEnabled());
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    EXPECT_EQ(run.facts.at("mirror"), "done");
    // The second reopening adds no third, as infrared is off by then.
    EXPECT_EQ(run.count("stream ir set-property 7 1"), 2);  // by the key, then by the start-up again
    EXPECT_EQ(run.facts.at("reopened on"), "yes");
    EXPECT_EQ(run.facts.at("on after"), "yes, colour no");
    EXPECT_EQ(run.facts.at("off"), "colour again");
    EXPECT_EQ(run.facts.at("reopened off"), "yes");
    EXPECT_EQ(run.facts.at("off after"), "no, colour yes");
}

INSTANTIATE_TEST_SUITE_P(Devices, InfraredSwitch, testing::Values(Device{"together", true}, Device{"exclusive", false}),
                         [](const testing::TestParamInfo<Device>& param) { return std::string(param.param.streams); });

TEST(Infrared, AskedOfADeviceWithoutIsSaidAndTheCameraGoesOn)
{
    const auto run = runInChild({{"VIRTUALCAM_IR", "absent"}}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        // Infrared is asked for but is no condition for starting: the report should still say
        // started, with colour on and a note about what was left out.
        const StartReport report = camera.start({}, withInfrared());
        printStartReport(std::cout, report, camera.depthMode());
        facts["started"] = yes(report.started);
        facts["colour"] = yes(camera.colorEnabled());
        facts["offered"] = yes(camera.offersInfraredChange());
        // Called even though it is not offered, to show that the method answers "unsupported" by
        // itself and does not rely on its caller having asked offersInfraredChange() first.
        facts["switch"] = changed(camera.setInfrared(true));
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    EXPECT_EQ(run.facts.at("started"), "yes");
    EXPECT_EQ(run.facts.at("colour"), "yes");
    // Not offered, so the key leaves a recording running.
    EXPECT_EQ(run.facts.at("offered"), "no");
    EXPECT_NE(run.output.find("The device has no infrared camera; going on without it\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.facts.at("switch"), "unsupported");
}

TEST(Infrared, ModeIsChosenAmongTheSensorsOwn)
{
    // The variable adds a mode to the device's own instead of replacing it: the refusal expected
    // below lists 640x480 as well as 320x240.
    const auto run = runInChild({{"VIRTUALCAM_IR_MODES", "320x240@30"}}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        StartOptions options = withInfrared();
        options.infraredMode = ModeRequest{320, 240, 30, PixelFormat::gray16};
        facts["started"] = yes(camera.start({}, options).started);
        facts["frame"] = judged(readPatiently([&] { return camera.readInfrared(); }));
        // A size that neither of the two modes has, so the start must be refused with the list of
        // those it could have been.
        options.infraredMode = ModeRequest{1280, 1024, 30, {}};
        DepthCamera other;
        // The first camera lets go of the device before the second one starts; constructing
        // `other` a line earlier opens nothing yet.
        camera.close();
        const StartReport refused = other.start({}, options);
        // The refusal is taken from the last note. back() on an empty vector is undefined, so a
        // start without notes gives an empty text, which then fails the comparison readably.
        facts["refused"] = refused.notes.empty() ? "" : message::startNote(refused.notes.back(), {}, {});
        facts["usage error"] = yes(!refused.notes.empty() && isUsageError(refused.notes.back().step));
        other.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    EXPECT_EQ(run.facts.at("started"), "yes");
    EXPECT_EQ(run.facts.at("frame"), "320x240 of the scene");
    EXPECT_EQ(run.facts.at("refused"),
              "ERROR: --ir-mode: the device's infrared modes are 640x480@30:gray16, 320x240@30:gray16");
    EXPECT_EQ(run.facts.at("usage error"), "yes");
}

// Records about a third of a second of infrared beside depth into folder/take.oni.
ChildRun recordInfrared()
{
    // The exclusive device records infrared with colour aside, so the file holds no colour. The
    // small size carries over to infrared too: the playback test expects frames of 160x120.
    const Environment exclusive{{"VIRTUALCAM_IR_WITH_COLOR", "exclusive"}, {"VIRTUALCAM_DEPTH_SIZE", "160x120"}};
    return runInChild(exclusive, [](Facts& facts, const std::string& folder) {
        DepthCamera camera;
        facts["started"] = yes(camera.start({}, withInfrared()).started);
        // An empty text means that recording began; otherwise it holds the error, which the
        // callers' assertion on "" then shows.
        facts["recording"] = camera.startRecording(folder + "/take.oni");
        // Only depth reads that bring a frame count towards the ten, which at 30 frames a second
        // make the third of a second. The limit of 200 attempts ends the loop when the stream
        // stays silent.
        for (int read = 0, attempts = 0; read < 10 && attempts < 200; ++attempts) {
            read += camera.readDepth() ? 1 : 0;
        }
        // Without a count the fact becomes -1, which fails the check for at least 10 and still
        // parses as a number.
        facts["recorded"] = std::to_string(camera.stopRecording().depthFrames.value_or(-1));
        camera.close();
    });
}

TEST(Infrared, IsRecordedAndPlayedBack)
{
    const auto recorded = recordInfrared();
    ASSERT_TRUE(recorded.finished()) << recorded.outcome;
    ASSERT_EQ(recorded.facts.at("started"), "yes");
    ASSERT_EQ(recorded.facts.at("recording"), "");
    // A lower bound, not an exact number, as the recorder may also have written frames that the
    // loop did not read.
    EXPECT_GE(std::stoi(recorded.facts.at("recorded")), 10);

    // The second child opens the file that the first one left in its folder.
    const std::string file = recorded.folder + "/take.oni";
    const auto played = runInChild({}, [&](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = yes(startAndPrint(camera, file));
        facts["infrared"] = yes(camera.infraredEnabled());
        facts["colour"] = yes(camera.colorEnabled());
        std::string frames;
        for (int i = 0; i < 3; ++i) {
            // The player's numbering cannot be trusted to match the scene's, hence the last
            // argument. Three reads show that playback goes on past its first frame.
            frames += judged(readPatiently([&] { return camera.readInfrared(); }), true, true) + "; ";
        }
        facts["frames"] = frames;
        camera.close();
    });
    ASSERT_TRUE(played.finished()) << played.outcome;
    ASSERT_EQ(played.facts.at("started"), "yes") << played.output;
    EXPECT_EQ(played.facts.at("infrared"), "yes");
    // Colour was aside while recording, so playback has none to show.
    EXPECT_EQ(played.facts.at("colour"), "no");
    EXPECT_EQ(played.facts.at("frames"), "160x120 of the scene; 160x120 of the scene; 160x120 of the scene; ");
}

// After a move in the recording its frames come from the file itself, infrared with them: each
// depth frame moved to comes with the infrared frame recorded with it, the scene's frame of its time.
TEST(Infrared, ComesWithTheDepthFrameMovedTo)
{
    const auto recorded = recordInfrared();
    ASSERT_TRUE(recorded.finished()) << recorded.outcome;
    ASSERT_EQ(recorded.facts.at("recording"), "");
    const std::string file = recorded.folder + "/take.oni";
    const auto played = runInChild({}, [&](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = yes(startAndPrint(camera, file));
        std::string moves;
        // The places go forward, back to the very first frame, forward again and back, so moves in
        // both directions are covered. All are below 10, the least number of frames the recording
        // is expected to hold.
        for (const int place : {5, 0, 8, 3}) {
            camera.seek(place);
            const auto depth = readPatiently([&] { return camera.readDepth(); });
            const auto infrared = readPatiently([&] { return camera.readInfrared(); });
            // Its own frame, or on a busy machine, where the recorder may have passed one over, the
            // nearest it kept: a frame or two away at most.
            const auto apart =
                depth && infrared
                    ? std::llabs(static_cast<long long>(depth->timestamp) - static_cast<long long>(infrared->timestamp))
                    : 1LL << 40;
            // Integer division gives 66666 microseconds, about two frame intervals at 30 frames a
            // second. A neighbour 33333 away still counts as together.
            const bool together = apart <= 1000000 / 15;
            // The scene's index is worked out from the frame's time, as its frameIndex is the
            // player's. A timestamp of 500000 gives 15. Rounding matters because timestamps are
            // whole microseconds: 33333 gives 0.99999, which must become 1 and would be cut to 0
            // by a plain cast.
            const int index =
                infrared ? static_cast<int>(std::lround(static_cast<double>(infrared->timestamp) * 30.0 / 1e6)) : -1;
            // The test of infrared comes first, so the image is not touched when no frame was read
            // and the index is -1.
            const bool scene =
                infrared
                && cv::norm(infrared->image, sceneInfrared(infrared->image.size(), index), cv::NORM_INF) == 0.0;
            moves += std::to_string(place) + (together ? " together" : " apart") + (scene ? " scene; " : " other; ");
        }
        facts["moves"] = moves;
        facts["infrared"] = yes(camera.infraredEnabled());
        camera.close();
    });
    ASSERT_TRUE(played.finished()) << played.outcome;
    ASSERT_EQ(played.facts.at("started"), "yes") << played.output;
    EXPECT_EQ(played.facts.at("moves"), "5 together scene; 0 together scene; 8 together scene; 3 together scene; ");
    EXPECT_EQ(played.facts.at("infrared"), "yes");
}

TEST(Emitter, OffGivesFramesWithoutDepthUntilItIsOnAgain)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        StartOptions options = withInfrared();
        // Switched off through the start options, not afterwards, so that even the first depth
        // frame is taken without the emitter.
        options.emitter = false;
        facts["started"] = yes(camera.start({}, options).started);
        // Compared with false instead of negated: emitterOn() can also be empty when the state is
        // unknown, and that must not pass as off.
        facts["state"] = camera.emitterOn() == false ? "off" : "not off";
        const auto depth = readPatiently([&] { return camera.readDepth(); });
        // "none" keeps a missing frame apart from one that arrived with no depth in it; only the
        // second, counted as 0, is right.
        facts["depth pixels"] = depth ? std::to_string(cv::countNonZero(depth->image)) : "none";
        // The false has the frame compared with the scene as the infrared camera sees it without
        // the emitter.
        facts["infrared"] = judged(readPatiently([&] { return camera.readInfrared(); }), false);
        facts["on"] = camera.setEmitter(true) == SettingChange::done ? "done" : "not done";
        int pixels = 0;
        // Frames taken before the switch may still be on their way, so up to ten are read until
        // one has depth.
        for (int i = 0; i < 10 && pixels == 0; ++i) {
            const auto frame = readPatiently([&] { return camera.readDepth(); });
            pixels = frame ? cv::countNonZero(frame->image) : 0;
        }
        facts["depth pixels after"] = std::to_string(pixels);
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    EXPECT_EQ(run.facts.at("state"), "off");
    EXPECT_EQ(run.facts.at("depth pixels"), "0");
    EXPECT_EQ(run.facts.at("infrared"), "640x480 of the scene");
    EXPECT_EQ(run.facts.at("on"), "done");
    // The loop stops at the first frame with any depth at all, and that one must have it in all
    // 307200 pixels.
    EXPECT_EQ(run.facts.at("depth pixels after"), std::to_string(640 * 480));
    // indexOf is negative for an event that was never logged, and a negative position would pass
    // the comparison below, so the event's presence is checked first.
    EXPECT_GE(run.indexOf("device set-property 276881415 0"), 0);
    EXPECT_LT(run.indexOf("device set-property 276881415 0"), run.indexOf("stream depth start"));
}

TEST(Emitter, OfADeviceWithoutTheSwitchIsSaidAndTheCameraGoesOn)
{
    const auto run = runInChild({{"VIRTUALCAM_EMITTER", "unsupported"}}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        StartOptions options;
        options.emitter = false;
        const StartReport report = camera.start({}, options);
        printStartReport(std::cout, report, camera.depthMode());
        facts["started"] = yes(report.started);
        // Asks whether a state is known, not whether the emitter is on: an emitter reported as off
        // would also give "told".
        facts["state"] = camera.emitterOn() ? "told" : "unknown";
        facts["switch"] = camera.setEmitter(false) == SettingChange::unsupported ? "unsupported" : "other";
        // Depth must still arrive, since an emitter option that cannot be met is noted and does
        // not stop the camera.
        facts["depth"] = readPatiently([&] { return camera.readDepth(); }) ? "frames" : "none";
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    EXPECT_EQ(run.facts.at("started"), "yes");
    EXPECT_NE(run.output.find("The device does not support --emitter; going on without it\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.facts.at("state"), "unknown");
    EXPECT_EQ(run.facts.at("switch"), "unsupported");
    EXPECT_EQ(run.facts.at("depth"), "frames");
}

}  // namespace
