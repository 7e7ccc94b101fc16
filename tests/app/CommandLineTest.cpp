/*
 * Starts the viewer as a process of its own and checks what its command line leads to. One table
 * lists command lines that must end without a window, each with its exit code, the start of
 * standard output and a part of standard error. The other suite opens a window, waits for a drawn
 * cloud and quits with a key. The test's folder is unknown while the tables are built, so rows
 * carry "{folder}" and inFolder puts the path in at run time.
 */
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;

// Compared with the whole of standard output, so one more line from the viewer fails the test.
const std::string fullMode = "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n";

struct ExitCase {
    const char* name;
    std::vector<std::string> arguments;
    Environment settings;
    int exitCode;
    std::string outStart;  // what standard output begins with; "{folder}" stands for the test's folder
    std::string errPart;   // what standard error contains; empty: nothing at all
};

// googletest finds this by argument-dependent lookup and prints a failing row by its name instead
// of dumping the struct's bytes.
void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineExit : public ::testing::TestWithParam<ExitCase> {};

// Each ends with no window and its exit code.
TEST_P(CommandLineExit, AnswersAndExits)
{
    const ExitCase& c = GetParam();
    TemporaryFolder folder;
    // The extension is a recording's but the content is not, so the notARecording row fails on
    // what the file holds. The unnamed stream closes at the end of the statement, which completes
    // the file before the viewer starts.
    std::ofstream(folder.path() / "notes.oni") << "not a recording\n";
    const std::vector<std::string> arguments = inFolder(c.arguments, folder.path());
    auto viewer = startViewer(c.settings, {}, arguments);
    // Not fatal, so a wrongly shown window is still followed by the checks on exit code and texts.
    EXPECT_FALSE(waitForWindow("Point Cloud", 5s, *viewer)) << "a window was shown";
    // Fatal, because the exit code and the complete output exist only once the process has ended.
    ASSERT_TRUE(viewer->waitForExit(20s)) << "still running; stdout: " << viewer->out();
    EXPECT_EQ(viewer->exitCode(), c.exitCode);
    const std::string out = viewer->out();
    // The expected text goes through the same replacement as the arguments, since the
    // notARecording message repeats the path. inFolder works on a list, hence the list of one and
    // front().
    const std::string outStart = inFolder({c.outStart}, folder.path()).front();
    // Output shorter than outStart compares unequal, so a message cut short fails as well.
    EXPECT_EQ(out.compare(0, outStart.size(), outStart), 0) << out;
    // A row expects its text on one stream: either standard error stays empty, or it holds errPart
    // and standard output stays empty.
    if (c.errPart.empty()) {
        EXPECT_EQ(viewer->err(), "");
    } else {
        EXPECT_NE(viewer->err().find(c.errPart), std::string::npos) << viewer->err();
        EXPECT_EQ(out, "");
    }
}

// The rows fall into three groups: 0 for an answered request, 1 for a source that cannot be
// opened, reported on standard output, and 2 for wrong usage, reported on standard error.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandLineExit,
    ::testing::Values(
        ExitCase{"missingFile", {"{folder}/absent.oni"}, {}, 1, "ERROR: Cannot open device: ", ""},
        ExitCase{"notARecording",
                 {"{folder}/notes.oni"},
                 {},
                 1,
                 "ERROR: {folder}/notes.oni is not an OpenNI2 recording\n\n",
                 ""},
        ExitCase{"unknownUri", {"virtualcam://7"}, {}, 1, "ERROR: Cannot open device: ", ""},
        ExitCase{"list", {"--list"}, {}, 0, "virtualcam://0\tVirtual Camera\tdepth-cloud-viewer\t0000:0000\n", ""},
        ExitCase{"listNone", {"--list"}, {{"VIRTUALCAM_DEVICE", "absent"}}, 0, "No device found\n", ""},
        ExitCase{"help", {"--help"}, {}, 0, "Shows a depth camera", ""},
        ExitCase{"version", {"--version"}, {}, 0, std::string("depth-cloud-viewer ") + DCV_VERSION + "\n", ""},
        // It answers at once, as --help does, whatever follows.
        ExitCase{"versionAndDevice", {"--version", "virtualcam://0"}, {}, 0, "depth-cloud-viewer ", ""},
        ExitCase{"unknownOption", {"--fast"}, {}, 2, "", "Usage: depth-cloud-viewer"},
        ExitCase{"secondDevice", {"virtualcam://0", "virtualcam://0"}, {}, 2, "", "Usage: depth-cloud-viewer"},
        ExitCase{"listAndDevice", {"--list", "virtualcam://0"}, {}, 2, "", "Usage: depth-cloud-viewer"},
        ExitCase{"frameReportWithoutFile", {"--frame-report"}, {}, 2, "", "Usage: depth-cloud-viewer"},
        ExitCase{
            "frameReportAndList", {"--list", "--frame-report", "{folder}/r"}, {}, 2, "", "Usage: depth-cloud-viewer"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

class CommandLineView : public ::testing::TestWithParam<std::vector<std::string>> {};

// Without an argument and with the device's URI the viewer shows the same device.
TEST_P(CommandLineView, ShowsTheDeviceAndStopsCleanly)
{
    WindowedRun run = startViewerWindow({}, {}, std::chrono::seconds(30), GetParam());
    ASSERT_TRUE(run.window) << "no window; stdout: " << run.process->out() << ", stderr: " << run.process->err();
    // Not fatal, so the key is still sent and the viewer still gets to end by itself.
    EXPECT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->out(), fullMode);
    EXPECT_EQ(run.process->err(), "");
}

// Test names may hold only letters, digits and underscores, so the URI cannot serve as its own
// name.
INSTANTIATE_TEST_SUITE_P(Devices, CommandLineView,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"virtualcam://0"}),
                         [](const auto& testCase) { return testCase.param.empty() ? "noArgument" : "uri"; });

}  // namespace
