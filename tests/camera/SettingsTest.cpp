// A running camera's settings changed through DepthCamera, as the session's keys change them:
// what the library and the virtual camera were asked for, and the frames that follow.
#include "CameraChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A missing frame becomes "none", so a stream that delivers nothing fails the size comparison with
// a readable text.
std::string sizeOf(const std::optional<FrameImage>& frame)
{
    return frame ? std::to_string(frame->image.cols) + "x" + std::to_string(frame->image.rows) : "none";
}

std::string changed(SettingChange change)
{
    switch (change) {
    case SettingChange::done:
        return "done";
    case SettingChange::unsupported:
        return "unsupported";
    case SettingChange::failed:
        return "failed";
    }
    // Reached for a value outside the cases above; it keeps a return on every path.
    return "?";
}

// Both streams stop, the depth stream takes the next mode, both start again; the frames, the
// mode and the converter are the new mode's, and after the last mode comes the first.
TEST(NextDepthMode, RestartsTheStreamsInTheNextModeAndWrapsAround)
{
    // The setting adds a second mode to the default 640x480 one, so the first nextDepthMode()
    // moves on and the second has to wrap around.
    const auto run = runInChild({{"VIRTUALCAM_DEPTH_MODES", "320x240@60"}}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = camera.start().started ? "yes" : "no";
        facts["first"] = sizeOf(readPatiently([&] { return camera.readDepth(); }));
        facts["other modes"] = camera.offersOtherDepthModes() ? "yes" : "no";
        facts["change"] = changed(camera.nextDepthMode());
        facts["mode"] = std::to_string(camera.depthMode().width) + "@" + std::to_string(camera.depthMode().fps);
        facts["second"] = sizeOf(readPatiently([&] { return camera.readDepth(); }));
        facts["colour"] = sizeOf(readPatiently([&] { return camera.readColor(); }));
        // Has to be read before the mode changes back. Column 319 of 320 at 1000 mm gives (319/320
        // - 0.5) * 1000 * 640/525 = 605.7, rounded to 606; a converter still working with 640
        // columns would give about -2.
        facts["x"] = std::to_string(std::lround(camera.convertDepthToWorld(319.0f, 0.0f, 1000.0f).x));
        facts["back"] = changed(camera.nextDepthMode());
        facts["third"] = sizeOf(readPatiently([&] { return camera.readDepth(); }));
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes");
    EXPECT_EQ(run.facts.at("first"), "640x480");
    EXPECT_EQ(run.facts.at("other modes"), "yes");
    EXPECT_EQ(run.facts.at("change"), "done");
    EXPECT_EQ(run.facts.at("mode"), "320@60");
    EXPECT_EQ(run.facts.at("second"), "320x240");
    EXPECT_EQ(run.facts.at("colour"), "640x480");
    // The right edge of a 320-pixel row, no longer the middle of a 640-pixel one.
    EXPECT_EQ(run.facts.at("x"), std::to_string(std::lround((319.0 / 320.0 - 0.5) * 1000.0 * 640.0 / 525.0)));
    EXPECT_EQ(run.facts.at("back"), "done");
    EXPECT_EQ(run.facts.at("third"), "640x480");
    // The mode is set between the streams' stop and their start (the library reads it back).
    const auto from = [&](std::size_t at, const std::string& event) {
        // Searches from a given position onwards, so events of the start-up before it do not
        // count. An event that is not found gives events.size().
        return static_cast<std::size_t>(std::find(run.events.begin() + static_cast<long>(at), run.events.end(), event)
                                        - run.events.begin());
    };
    const std::size_t stop = from(0, "stream depth stop");
    // The search begins at the stop, so a mode written earlier is passed over. If the stop itself
    // is missing, this search starts at the end and also gives events.size(), which the assertion
    // below catches.
    const std::size_t set = from(stop, "stream depth set-property 3 size 16");
    ASSERT_LT(set, run.events.size());
    EXPECT_LT(from(stop, "stream color stop"), set);
    EXPECT_LT(from(set, "stream depth start"), from(set, "stream color start"));
    // Rules out a missing colour start, whose index would be events.size(). With the line above it
    // proves that both streams started again, depth first.
    EXPECT_LT(from(set, "stream color start"), run.events.size());
}

TEST(NextDepthMode, IsUnsupportedOnACameraOfOneMode)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        camera.start();
        facts["other modes"] = camera.offersOtherDepthModes() ? "yes" : "no";
        facts["change"] = changed(camera.nextDepthMode());
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    EXPECT_EQ(run.facts.at("other modes"), "no");
    EXPECT_EQ(run.facts.at("change"), "unsupported");
    // The one stop belongs to close(). A second would mean that nextDepthMode() had halted the
    // stream before finding no other mode to take.
    EXPECT_EQ(run.count("stream depth stop"), 1) << "stopped for nothing";
}

// Registration off stops the colour stream and colours by depth; on again starts it.
TEST(Registration, OffStopsTheColourStreamAndOnStartsItAgain)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        camera.start();
        facts["off"] = changed(camera.setRegistration(false));
        // One plain read is enough here, since no frame is expected; readPatiently is kept for the
        // reads that wait for one.
        facts["colour off"] = camera.colorEnabled() || camera.readColor() ? "yes" : "no";
        facts["on"] = changed(camera.setRegistration(true));
        facts["colour on"] = sizeOf(readPatiently([&] { return camera.readColor(); }));
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    EXPECT_EQ(run.facts.at("off"), "done");
    EXPECT_EQ(run.facts.at("colour off"), "no");
    EXPECT_EQ(run.facts.at("on"), "done");
    EXPECT_EQ(run.facts.at("colour on"), "640x480");
    const int off = run.indexOf("device set-property 5 0");
    ASSERT_GE(off, 0);
    EXPECT_LT(run.indexOf("stream color stop"), off);
    // One start comes from the start-up, the other from switching registration on again.
    EXPECT_EQ(run.count("stream color start"), 2);
}

// One device and what setMirroring(true) must lead to on it: the reported change, and the
// mirroring state read afterwards.
struct MirrorCase {
    const char* name;
    Environment settings;
    std::string change;
    std::string mirroring;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the struct's bytes.
void PrintTo(const MirrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class Mirroring : public testing::TestWithParam<MirrorCase> {};

TEST_P(Mirroring, SwitchesBothStreamsOrNeither)
{
    const MirrorCase& c = GetParam();
    const auto run = runInChild(c.settings, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        camera.start();
        facts["change"] = changed(camera.setMirroring(true));
        facts["mirroring"] = camera.mirroring() ? "on" : "off";
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    EXPECT_EQ(run.facts.at("change"), c.change);
    EXPECT_EQ(run.facts.at("mirroring"), c.mirroring);
    // The writes are counted for the accepted change alone; a refused one is judged by its result
    // and by mirroring() still being off.
    if (c.change == "done") {
        // The trailing 1 matters: start-up writes 0 to the same property to switch mirroring off,
        // and that write must not be counted here.
        EXPECT_EQ(run.count("stream depth set-property 7 1"), 1);
        EXPECT_EQ(run.count("stream color set-property 7 1"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, Mirroring,
                         testing::Values(MirrorCase{"withMirroring", {}, "done", "on"},
                                         MirrorCase{
                                             "without", {{"VIRTUALCAM_FAIL", "mirroring"}}, "unsupported", "off"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
