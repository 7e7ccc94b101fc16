/*
 * Starts the viewer with settings that make its start fail or make it fall back to depth colours,
 * and checks the exit code, standard output and standard error. Most cases are table rows that
 * pair environment settings with the text expected for them. The fatal ones look for a window
 * first and then wait for the exit with code 1. The fallback ones need a window, measure the
 * colours drawn in it and then end the run with the q key. For the display test a free display
 * number is searched at run time, since any number may be in use.
 */
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The line expected when a row leaves VIRTUALCAM_DEPTH_SIZE unset; rows that set 160x120 expect
// smallMode instead.
const std::string fullMode = "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n";
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";

// The name becomes the test's suffix in INSTANTIATE_TEST_SUITE_P, so it must be unique within the
// table and hold only characters GoogleTest accepts in test names.
struct FatalCase {
    const char* name;
    Environment settings;
    // The whole standard output, compared for equality, so it includes the mode line whenever the
    // failure comes after that line is printed.
    std::string out;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// FatalCase. Without it a failing row is described by its raw bytes.
void PrintTo(const FatalCase& c, std::ostream* os)
{
    *os << c.name;
}

class FatalStartup : public ::testing::TestWithParam<FatalCase> {};

// Each ends with its message, exit code 1 and no window.
TEST_P(FatalStartup, PrintsItsMessageAndExitsWithOne)
{
    auto viewer = startViewer(GetParam().settings);
    // The window is looked for before the exit is awaited, because one that was shown would be
    // gone once the process has ended.
    EXPECT_FALSE(waitForWindow("Point Cloud", 20s, *viewer)) << "a window was shown";
    // This has to be an ASSERT: the exit code and the complete output exist only after the process
    // has ended.
    ASSERT_TRUE(viewer->waitForExit(20s)) << "still running; stdout: " << viewer->out();
    EXPECT_EQ(viewer->exitCode(), 1);
    EXPECT_EQ(viewer->out(), GetParam().out);
    EXPECT_EQ(viewer->err(), "");
}

// The rows follow the order of the start. A failed depthCreate comes before the mode line, so only
// the error is expected, while depthStart and colorStart come after it. The last three rows print
// the mode they got, even 0 x 0 or a height of -120, and then refuse it.
INSTANTIATE_TEST_SUITE_P(
    Rows, FatalStartup,
    ::testing::Values(
        FatalCase{
            "depthCreate", {{"VIRTUALCAM_FAIL", "depth-create"}}, "ERROR: Cannot create depth stream on device\n\n"},
        FatalCase{"depthStart",
                  {{"VIRTUALCAM_FAIL", "depth-start"}, {"VIRTUALCAM_DEPTH_SIZE", "160x120"}},
                  smallMode + "ERROR: Cannot start depth stream on device\n\n"},
        FatalCase{"colorStart",
                  {{"VIRTUALCAM_FAIL", "color-start"}, {"VIRTUALCAM_DEPTH_SIZE", "160x120"}},
                  smallMode + "ERROR: Cannot start color stream on device\n\n"},
        FatalCase{"videoModeRead",
                  {{"VIRTUALCAM_FAIL", "video-mode"}},
                  "Depth VideoMode: 0 x 0 @ 0 FPS, Unit is \nERROR: Invalid depth video mode\n\n"},
        FatalCase{"zeroSize",
                  {{"VIRTUALCAM_DEPTH_SIZE", "0x0"}},
                  "Depth VideoMode: 0 x 0 @ 30 FPS, Unit is 1mm\nERROR: Invalid depth video mode\n\n"},
        FatalCase{"negativeHeight",
                  {{"VIRTUALCAM_DEPTH_SIZE", "160x-120"}},
                  "Depth VideoMode: 160 x -120 @ 30 FPS, Unit is 1mm\nERROR: Invalid depth video mode\n\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The message carries the library's own words, which this test does not fix.
void expectLibraryMessage(ChildProcess& viewer, const std::string& prefix)
{
    EXPECT_FALSE(waitForWindow("Point Cloud", 20s, viewer)) << "a window was shown";
    // A failing ASSERT leaves only this function, not the test that called it, so callers should
    // have nothing after the call that depends on it.
    ASSERT_TRUE(viewer.waitForExit(20s)) << "still running; stdout: " << viewer.out();
    EXPECT_EQ(viewer.exitCode(), 1);
    const std::string out = viewer.out();
    // An output shorter than the prefix also compares unequal and stops here, so the substr below
    // cannot start before the text.
    ASSERT_EQ(out.compare(0, prefix.size(), prefix), 0) << out;
    // The 2 stands for the closing line breaks. "ERROR: Cannot open device: " has 27 characters,
    // so at least 30 are needed for one character of library text.
    EXPECT_GT(out.size(), prefix.size() + 2) << "no library text: " << out;
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
    // These failures come before a stream exists, so no mode line may be printed.
    EXPECT_EQ(out.find("Depth VideoMode"), std::string::npos) << out;
    EXPECT_EQ(viewer.err(), "");
}

TEST(NoCamera, SaysTheDeviceCannotBeOpened)
{
    auto viewer = startViewer({{"VIRTUALCAM_DEVICE", "absent"}});
    expectLibraryMessage(*viewer, "ERROR: Cannot open device: ");
}

// Whether an X server answers on the local socket, named or abstract, of display `number`.
bool xServerAnswers(int number)
{
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {false, true}) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte, which the zeroed address already holds, so the
        // path is copied one byte further on. For display 97 the path is 18 bytes long.
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
        // The length must be exact for the abstract name, where every counted byte belongs to the
        // name: for display 97 it is the offset plus 19, and plus 18 for the named socket. With
        // the full structure size the trailing zeros would name a different socket.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
        const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        close(fd);
        if (answered) {
            return true;
        }
    }
    return false;
}

// A display that no server answers, nor holds the lock of: another program's Xvfb may sit on any.
std::string unansweredDisplay()
{
    for (int number = 97; number < 200; ++number) {
        // Both checks are needed: a lock file can exist while its server does not answer yet, and
        // a server can answer without a lock file in this /tmp.
        if (!std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") && !xServerAnswers(number)) {
            return ":" + std::to_string(number);
        }
    }
    return "";
}

// Without a display the viewer says so and stops before anything else, instead of the viewer
// library aborting the process. Both an unset DISPLAY and one that nothing answers.
TEST(NoDisplay, SaysSoAndExitsWithOne)
{
    const std::string unanswered = unansweredDisplay();
    ASSERT_NE(unanswered, "") << "every display from :97 to :199 has a server";
    for (const std::string& display : {std::string(), unanswered}) {
        // Names the display in every failure message of this pass, as both passes run the same
        // checks.
        SCOPED_TRACE(std::string("DISPLAY=") + display);
        auto viewer = startViewer({{"DISPLAY", display}});
        ASSERT_TRUE(viewer->waitForExit(30s));
        EXPECT_EQ(viewer->exitCode(), 1);
        EXPECT_EQ(viewer->out(), std::string("ERROR: Cannot connect to the X display DISPLAY='") + display + "'\n\n");
        EXPECT_EQ(viewer->err(), "");
    }
}

// An OpenNI2 installation without a single driver cannot be initialised.
TEST(NoDriver, SaysTheLibraryCannotBeInitialised)
{
    // Giving LD_LIBRARY_PATH here keeps startViewer from adding its usual OpenNI2 folder. The
    // folder object is a local of the test, so it outlives the viewer's run.
    const OpenNI2Folder openni(fs::path(DCV_OPENNI2_DIR) / "libOpenNI2.so.0");
    auto viewer = startViewer({{"LD_LIBRARY_PATH", openni.path()}});
    expectLibraryMessage(*viewer, "After initialization: ");
}

struct FalseColorCase {
    const char* name;
    Environment settings;
    // Only the text after the mode line, unlike FatalCase::out; the test puts fullMode in front of
    // it.
    std::string message;
};

void PrintTo(const FalseColorCase& c, std::ostream* os)
{
    *os << c.name;
}

class FalseColorStartup : public ::testing::TestWithParam<FalseColorCase> {};

// Without usable colour the run goes on, the points coloured from depth by the JET map. At full
// size, because sparser points are blended with the background on screen.
TEST_P(FalseColorStartup, PrintsItsMessageAndShowsDepthColours)
{
    WindowedRun run = startViewerWindow(GetParam().settings);
    ASSERT_TRUE(run.window) << "no window; exit " << run.process->exitCode() << ", stdout: " << run.process->out()
                            << ", stderr: " << run.process->err();

    const PictureStats stats = pictureStats(waitForCloud(*run.window), jetPalette());
    // A minimum of drawn pixels comes first, so that the palette share is not taken from a few
    // stray ones. Of 100000 pixels more than 5000 must be drawn, and if 6000 are, more than 5400
    // of them must be JET colours.
    EXPECT_GT(stats.foreground, 0.05);
    EXPECT_GT(stats.inPalette, 0.9);

    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->out(), fullMode + GetParam().message);
    EXPECT_EQ(run.process->err(), "");
}

// A missing colour sensor and a colour stream that cannot be created are different settings but
// must give the same message.
INSTANTIATE_TEST_SUITE_P(Rows, FalseColorStartup,
                         ::testing::Values(FalseColorCase{"registrationUnsupported",
                                                          {{"VIRTUALCAM_REGISTRATION", "unsupported"}},
                                                          "ERROR: ImageRegistration mode is not supported\n\n"},
                                           FalseColorCase{"registrationFails",
                                                          {{"VIRTUALCAM_REGISTRATION", "fails"}},
                                                          "ERROR: Failed to set imageRegistration mode\n\n"},
                                           FalseColorCase{"noColorSensor",
                                                          {{"VIRTUALCAM_COLOR", "absent"}},
                                                          "ERROR: Cannot create color stream on device\n\n"},
                                           FalseColorCase{"colorCreate",
                                                          {{"VIRTUALCAM_FAIL", "color-create"}},
                                                          "ERROR: Cannot create color stream on device\n\n"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
