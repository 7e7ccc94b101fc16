/*
 * Checks what a start-up prints, whether it is fatal, and what it creates and releases, under
 * faults and modes set through the virtual camera's environment settings. Each test starts the
 * camera in a child run and compares the printed output, the facts noted during the run or the
 * logged device and stream events with what is expected. The facts are read after finished() has
 * been asserted, because at() throws for a fact that was not noted. Tables of cases drive the
 * fault, video mode and registration tests.
 */
#include "CameraChild.h"

#include <OniCAPI.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <ostream>
#include <stdexcept>

namespace {

const std::string defaultModeLine = "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n";

// The loaded OpenNI2 library in an installation without a single driver: it then fails to
// initialise with an error text of its own.
OpenNI2Folder driverlessLibrary()
{
    Dl_info info{};
    // Any address inside the library would do: dladdr finds the shared object that contains it and
    // gives that object's path in dli_fname.
    const auto symbol = reinterpret_cast<void*>(&oniInitialize);
    // dladdr reports failure by returning 0. Throwing here stops the test before a null path can
    // reach OpenNI2Folder.
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) {
        throw std::runtime_error("cannot locate the loaded OpenNI2 library");
    }
    return OpenNI2Folder(info.dli_fname);
}

// Replaces the first placeholder only; a text without one comes back unchanged, so the caller can
// pass every case through here.
std::string replaceErrorText(std::string text, const std::string& error)
{
    const std::string placeholder = "{error}";
    const auto at = text.find(placeholder);
    if (at != std::string::npos) {
        text.replace(at, placeholder.size(), error);
    }
    return text;
}

// One fault and the whole outcome expected of it. The defaulted members come last so that most
// rows can leave them out. An empty releases list in a fatal case states that nothing was opened
// or created, so nothing may be released; in a case that is not fatal the list is not looked at.
struct StartupCase {
    const char* name;
    Environment settings;
    std::string expectedOutput;  // "{error}" stands for the library's extended error text
    bool fatal;
    bool withoutDrivers = false;
    std::vector<std::string> releases = {};  // of a fatal start-up, in their order
};

// What a fatal start-up made goes again, in reverse order of creation.
const std::vector<std::string> deviceReleased{"device close"};
// For a failure over the video mode, which is read before the colour stream is created: there is
// no colour stream to destroy yet.
const std::vector<std::string> depthReleased{"device destroy-stream depth", "device close"};
const std::vector<std::string> allReleased{"device destroy-stream color", "device destroy-stream depth",
                                           "device close"};

// Keeps the log's order, since the caller compares the order of release as well as its content.
// Stream stops and other events are left out.
std::vector<std::string> releasesIn(const std::vector<std::string>& events)
{
    std::vector<std::string> releases;
    for (const auto& event : events) {
        // rfind with position 0 can match only at the start of the text, so this tests for the
        // prefix whatever sensor name follows it.
        if (event == "device close" || event.rfind("device destroy-stream ", 0) == 0) {
            releases.push_back(event);
        }
    }
    return releases;
}

std::ostream& operator<<(std::ostream& out, const StartupCase& c)
{
    return out << c.name;
}

class StartupFailure : public testing::TestWithParam<StartupCase> {};

TEST_P(StartupFailure, PrintsItsMessageExactlyAndReleasesWhatExists)
{
    const auto& c = GetParam();
    // The OpenNI2Folder is a temporary that lives to the end of this statement, so it still exists
    // while the start-up runs from its path.
    const auto run = c.withoutDrivers
                         ? runStartupWithLibraryIn(driverlessLibrary().path(), c.settings)
                         : runInChild(c.settings, [](Facts& facts, const std::string&) { runStartup(facts); });
    ASSERT_TRUE(run.finished()) << run.outcome;

    const auto& error = run.facts.at("libraryError");
    // Without this check an empty library error would go unnoticed: the placeholder would be
    // replaced by nothing, and output that lacks the reason would still match.
    if (c.expectedOutput.find("{error}") != std::string::npos) {
        EXPECT_FALSE(error.empty()) << "the library gave no error text to print";
    }
    EXPECT_EQ(run.output, replaceErrorText(c.expectedOutput, error));
    EXPECT_EQ(run.facts.at("fatal"), c.fatal ? "yes" : "no");

    // Creations and destructions must balance for each sensor, also when both are 0. In
    // DepthStreamNotCreated, for example, the expected releases hold the device alone, so no depth
    // creation may be logged either.
    for (const std::string sensor : {"depth", "color"}) {
        EXPECT_EQ(run.count("device create-stream " + sensor), run.count("device destroy-stream " + sensor))
            << sensor << " stream left behind";
    }
    EXPECT_EQ(run.count("device open"), run.count("device close"));
    // A fatal start-up releases its own streams and device but leaves the library initialised. One
    // that succeeds is shut down completely at the end of the run.
    if (c.fatal) {
        EXPECT_EQ(run.count("driver shutdown"), 0) << "a failed start-up must not shut the library down";
        EXPECT_EQ(releasesIn(run.events), c.releases);
    } else {
        // back() on an empty vector is undefined, so an empty log has to end the test here.
        ASSERT_FALSE(run.events.empty());
        // Being last shows that the streams and the device went before the library did.
        EXPECT_EQ(run.events.back(), "driver shutdown");
        EXPECT_EQ(run.count("driver shutdown"), 1);
    }
}

// Colour that is missing or cannot be registered leaves a usable depth camera, but a colour stream
// that is in use and will not start is fatal. The color-start fault therefore appears twice: fatal
// with registration, harmless without it, where the stream is not started at all. In
// FieldOfViewNotAnAngle 0.011 radians print as 0.630 degrees, while -3.2e168 is beyond the range
// of a float, about 3.4e38, and prints as -inf.
INSTANTIATE_TEST_SUITE_P(
    Faults, StartupFailure,
    testing::Values(
        StartupCase{"LibraryFindsNoDriver", {}, "After initialization: {error}\n\n", true, true},
        StartupCase{"NoDevice", {{"VIRTUALCAM_DEVICE", "absent"}}, "ERROR: Cannot open device: {error}\n\n", true},
        StartupCase{"DepthStreamNotCreated",
                    {{"VIRTUALCAM_FAIL", "depth-create"}},
                    "ERROR: Cannot create depth stream on device\n\n",
                    true,
                    false,
                    deviceReleased},
        StartupCase{"NoColorSensor",
                    {{"VIRTUALCAM_COLOR", "absent"}},
                    defaultModeLine + "ERROR: Cannot create color stream on device\n\n",
                    false},
        StartupCase{"ColorStreamNotCreated",
                    {{"VIRTUALCAM_FAIL", "color-create"}},
                    defaultModeLine + "ERROR: Cannot create color stream on device\n\n",
                    false},
        StartupCase{"RegistrationCannotBeSet",
                    {{"VIRTUALCAM_REGISTRATION", "fails"}},
                    defaultModeLine + "ERROR: Failed to set imageRegistration mode\n\n",
                    false},
        StartupCase{"RegistrationUnsupported",
                    {{"VIRTUALCAM_REGISTRATION", "unsupported"}},
                    defaultModeLine + "ERROR: ImageRegistration mode is not supported\n\n",
                    false},
        StartupCase{"DepthStreamNotStarted",
                    {{"VIRTUALCAM_FAIL", "depth-start"}},
                    defaultModeLine + "ERROR: Cannot start depth stream on device\n\n",
                    true,
                    false,
                    allReleased},
        StartupCase{"ColorStreamNotStarted",
                    {{"VIRTUALCAM_FAIL", "color-start"}},
                    defaultModeLine + "ERROR: Cannot start color stream on device\n\n",
                    true,
                    false,
                    allReleased},
        StartupCase{"UnusedColorStreamIsNeverStarted",
                    {{"VIRTUALCAM_FAIL", "color-start"}, {"VIRTUALCAM_REGISTRATION", "unsupported"}},
                    defaultModeLine + "ERROR: ImageRegistration mode is not supported\n\n",
                    false},
        StartupCase{"VideoModeUnreadable",
                    {{"VIRTUALCAM_FAIL", "video-mode"}},
                    "Depth VideoMode: 0 x 0 @ 0 FPS, Unit is \nERROR: Invalid depth video mode\n\n",
                    true,
                    false,
                    depthReleased},
        StartupCase{"VideoModeWithoutWidth",
                    {{"VIRTUALCAM_DEPTH_SIZE", "0x480"}},
                    "Depth VideoMode: 0 x 480 @ 30 FPS, Unit is 1mm\nERROR: Invalid depth video mode\n\n",
                    true,
                    false,
                    depthReleased},
        StartupCase{"VideoModeWithNegativeHeight",
                    {{"VIRTUALCAM_DEPTH_SIZE", "640x-2"}},
                    "Depth VideoMode: 640 x -2 @ 30 FPS, Unit is 1mm\nERROR: Invalid depth video mode\n\n",
                    true,
                    false,
                    depthReleased},
        StartupCase{"FieldOfViewUnreadable",
                    {{"VIRTUALCAM_FAIL", "fov"}},
                    defaultModeLine
                        + "ERROR: Cannot read the depth field of view: every point lies on the camera's axis (X = Y = "
                          "0), the frustum marker is flat and no file claims intrinsics\n\n",
                    false},
        StartupCase{"FieldOfViewNotAnAngle",
                    {{"VIRTUALCAM_HFOV", "0.011"}, {"VIRTUALCAM_VFOV", "-3.2e168"}},
                    defaultModeLine
                        + "ERROR: The depth field of view, 0.630 x -inf degrees, is not an angle between 0 and 180 "
                          "degrees: the points are not where the camera saw them, the frustum marker is flat and no "
                          "file claims intrinsics\n\n",
                    false},
        StartupCase{"Healthy", {}, defaultModeLine, false}),
    [](const testing::TestParamInfo<StartupCase>& testCase) { return std::string(testCase.param.name); });

// An unreadable field of view does not stop the start-up, so the zeros can be read from a run that
// finished normally.
TEST(StartupFieldOfView, IsZeroWhenTheCameraCannotReportIt)
{
    const auto run =
        runInChild({{"VIRTUALCAM_FAIL", "fov"}}, [](Facts& facts, const std::string&) { runStartup(facts); });
    ASSERT_TRUE(run.finished()) << run.outcome;
    EXPECT_EQ(std::stod(run.facts.at("hfov")), 0.0);
    EXPECT_EQ(std::stod(run.facts.at("vfov")), 0.0);
}

// The two angles differ, so a swap of horizontal and vertical would show.
TEST(StartupFieldOfView, IsWhatTheCameraReportsHorizontalFirst)
{
    const auto run = runInChild({{"VIRTUALCAM_HFOV", "1.25"}, {"VIRTUALCAM_VFOV", "0.75"}},
                                [](Facts& facts, const std::string&) { runStartup(facts); });
    ASSERT_TRUE(run.finished()) << run.outcome;
    // The value has passed through text on its way here, so a small rounding difference is
    // allowed.
    EXPECT_NEAR(std::stod(run.facts.at("hfov")), 1.25, 1e-6);
    EXPECT_NEAR(std::stod(run.facts.at("vfov")), 0.75, 1e-6);
}

// A depth format, the unit printed for it and the factor that turns its values into millimetres.
// An empty unit means that none is named.
struct ModeCase {
    const char* format;
    const char* unit;
    double millimetresPerUnit;  // other formats' values are taken as millimetres
};

std::ostream& operator<<(std::ostream& out, const ModeCase& c)
{
    return out << "format " << c.format;
}

class VideoModeLine : public testing::TestWithParam<ModeCase> {};

TEST_P(VideoModeLine, NamesTheUnitOfMillimetreAndTenthMillimetreFormatsOnly)
{
    const auto [format, unit, millimetresPerUnit] = GetParam();
    const auto run = runInChild(
        {{"VIRTUALCAM_DEPTH_FORMAT", format}, {"VIRTUALCAM_DEPTH_SIZE", "320x240"}, {"VIRTUALCAM_FPS", "15"}},
        [](Facts& facts, const std::string&) { runStartup(facts); });
    ASSERT_TRUE(run.finished()) << run.outcome;
    // With an empty unit the line still ends in "Unit is " and its trailing space.
    EXPECT_EQ(run.output, std::string("Depth VideoMode: 320 x 240 @ 15 FPS, Unit is ") + unit + "\n");
    EXPECT_EQ(run.facts.at("fatal"), "no");
    EXPECT_EQ(run.facts.at("pixelFormat"), format);
    EXPECT_EQ(run.facts.at("width"), "320");
    EXPECT_EQ(run.facts.at("height"), "240");
    EXPECT_EQ(run.facts.at("fps"), "15");
    // Exact comparison works because both sides are the double nearest the same decimal:
    // "0.100000" parses to the same value as the literal 0.1.
    EXPECT_EQ(std::stod(run.facts.at("millimetresPerUnit")), millimetresPerUnit);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoModeLine,
                         testing::Values(ModeCase{"100", "1mm", 1.0}, ModeCase{"101", "100um", 0.1},
                                         ModeCase{"102", "", 1.0}, ModeCase{"200", "", 1.0}),
                         [](const testing::TestParamInfo<ModeCase>& testCase) {
                             return std::string("Format") + testCase.param.format;
                         });

TEST(StreamConfiguration, SwitchesMirroringOffOnBothStreams)
{
    const auto run = runInChild({}, [](Facts& facts, const std::string&) { runStartup(facts); });
    ASSERT_TRUE(run.finished()) << run.outcome;
    for (const std::string sensor : {"depth", "color"}) {
        const int created = run.indexOf("device create-stream " + sensor);
        // The trailing 0 is the value written, so this finds the switching off and not a write of
        // 1.
        const int mirroringOff = run.indexOf("stream " + sensor + " set-property 7 0");
        ASSERT_GE(created, 0) << sensor;
        // The property belongs to the stream, so it can be written only once the stream exists.
        EXPECT_GT(mirroringOff, created) << sensor << " mirroring not switched off";
        EXPECT_EQ(run.count("stream " + sensor + " set-property 7 0"), 1) << sensor;
    }
}

// registrationSet says that a write is attempted, not that it succeeds: in the "fails" case the
// write is made and refused, and colour stays off.
struct RegistrationCase {
    const char* mode;
    bool registrationSet;
    bool colorEnabled;
};

std::ostream& operator<<(std::ostream& out, const RegistrationCase& c)
{
    return out << c.mode;
}

class Registration : public testing::TestWithParam<RegistrationCase> {};

TEST_P(Registration, IsSetToDepthToColourOnlyWhereSupportedAndDecidesColour)
{
    const auto [mode, registrationSet, colorEnabled] = GetParam();
    const auto run =
        runInChild({{"VIRTUALCAM_REGISTRATION", mode}}, [](Facts& facts, const std::string&) { runStartup(facts); });
    ASSERT_TRUE(run.finished()) << run.outcome;
    int registrationWrites = 0;
    for (const auto& event : run.events) {
        // Counts writes of any value. Together with the count of writes of 1 below, this shows
        // that no other registration mode was tried: with "supported" both are 1, with
        // "unsupported" both are 0.
        registrationWrites += event.rfind("device set-property 5 ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(registrationWrites, registrationSet ? 1 : 0);
    EXPECT_EQ(run.count("device set-property 5 1"), registrationSet ? 1 : 0);
    EXPECT_EQ(run.facts.at("colorEnabled"), colorEnabled ? "yes" : "no");
    // A colour stream that is not used must be neither started nor stopped, even though it may
    // have been created.
    EXPECT_EQ(run.count("stream color start"), colorEnabled ? 1 : 0);
    EXPECT_EQ(run.count("stream color stop"), colorEnabled ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Registration,
                         testing::Values(RegistrationCase{"supported", true, true},
                                         RegistrationCase{"unsupported", false, false},
                                         RegistrationCase{"fails", true, false}),
                         [](const testing::TestParamInfo<RegistrationCase>& testCase) {
                             return std::string(testCase.param.mode);
                         });

}  // namespace
