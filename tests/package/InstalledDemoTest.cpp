// The installed demo command, run from `make install`'s staging folder and from the unpacked
// package, where it must find the virtual camera installed beside it and no other.
#include "PackageFiles.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Nothing on the library path: the build tree's virtual camera is out of reach.
const Environment installedOnly{{"LD_LIBRARY_PATH", ""}};

// The shell changes to workingDir, drops that argument with shift and lets exec replace it with
// the program, so the child's exit code and output are the program's own. Paths travel as
// arguments and not inside the script, so spaces in them do no harm. If cd fails, the program is
// not started and the shell's exit code is what the test sees.
std::unique_ptr<ChildProcess> startIn(const fs::path& workingDir, const fs::path& program,
                                      const std::vector<std::string>& arguments, const Environment& env)
{
    std::vector<std::string> argv{"/bin/sh",       "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", workingDir.string(),
                                  program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(argv, env);
}

struct WindowedCase {
    const char* name;
    Installation installation;
    bool throughLink;      // started through a link to it in another folder
    const char* sequence;  // a recorded sequence, named relative to the working directory
};

void PrintTo(const WindowedCase& c, std::ostream* os)
{
    *os << c.name;
}

class InstalledDemo : public ::testing::TestWithParam<WindowedCase> {};

TEST_P(InstalledDemo, ShowsTheVirtualCameraAndStopsOnQ)
{
    const WindowedCase& c = GetParam();
    // The tree and the folder are declared before the run, so both objects outlive it and the demo
    // does not lose the files it was started from.
    const InstalledTree tree(c.installation);
    TemporaryFolder elsewhere;
    fs::path demo = tree.prefix() / "bin" / "depth-cloud-viewer-demo";
    // No installation lies beside the link, so the demo has to follow it back to its real place to
    // find the virtual camera.
    if (c.throughLink) {
        fs::create_symlink(demo, elsewhere.path() / "demo");
        demo = elsewhere.path() / "demo";
    }
    std::vector<std::string> arguments;
    fs::path workingDir = elsewhere.path();
    // An empty sequence starts the demo without arguments. Otherwise the name stays relative and
    // the demo starts in the folder that holds the sequences, so it has to be resolved against the
    // working directory and not against the place of the command.
    if (*c.sequence != '\0') {
        workingDir = recordedSequence("");
        arguments.emplace_back(c.sequence);
    }
    WindowedRun run =
        startWindowedRun([&] { return startIn(workingDir, demo, arguments, installedOnly); }, "Point Cloud", 60s);
    // This has to be a fatal check, because the lines below dereference run.window.
    ASSERT_TRUE(run.window) << "no window; exit " << run.process->exitCode() << ", stdout:\n"
                            << run.process->out() << "\nstderr:\n"
                            << run.process->err();
    // Waits until points are on screen before the key is sent, so q stops a viewer that has really
    // shown the camera's picture.
    EXPECT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(30s)) << "still running after q";
    EXPECT_EQ(run.process->exitCode(), 0);
    // Both streams are compared whole, so one extra line from the demo or a library fails the
    // test.
    EXPECT_EQ(run.process->out(), "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n");
    EXPECT_EQ(run.process->err(), "");
}

INSTANTIATE_TEST_SUITE_P(Runs, InstalledDemo,
                         ::testing::Values(WindowedCase{"stagedBuiltInScene", Installation::staged, false, ""},
                                           WindowedCase{"stagedRecordedSequence", Installation::staged, false,
                                                        "pcl-grabber"},
                                           WindowedCase{"stagedThroughLink", Installation::staged, true, ""},
                                           WindowedCase{"packagedBuiltInScene", Installation::packaged, false, ""}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;  // "{folder}" is an empty folder
    Environment settings;
    bool aloneInItsFolder;  // a copy of the command without the installation around it
    int exitCode;
    std::string outStart;  // what standard output begins with
    std::string errPart;   // what standard error contains; empty: nothing at all
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class InstalledDemoRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each ends with a message, no window and its exit code.
TEST_P(InstalledDemoRefusal, SaysWhyAndExits)
{
    const RefusalCase& c = GetParam();
    TemporaryFolder folder;
    fs::path demo = fs::path(DCV_STAGED_PREFIX) / "bin" / "depth-cloud-viewer-demo";
    // The copy sits in a bin folder as the original does, but nothing is installed next to that
    // folder. Unlike a link, a copy gives the demo no way back to the staged tree.
    if (c.aloneInItsFolder) {
        fs::create_directory(folder.path() / "bin");
        fs::copy_file(demo, folder.path() / "bin" / "demo");
        demo = folder.path() / "bin" / "demo";
    }
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
        // Replaces the 8 characters of "{folder}" and keeps the rest of the argument:
        // "{folder}/absent" becomes a path below the empty folder that does not exist. One
        // placeholder for each argument is replaced.
        const auto at = argument.find("{folder}");
        if (at != std::string::npos) {
            argument.replace(at, 8, folder.path().string());
        }
        arguments.push_back(argument);
    }
    // The case's settings are added to the empty library path and do not take its place: noDisplay
    // runs with both LD_LIBRARY_PATH and DISPLAY empty.
    Environment env = installedOnly;
    env.insert(env.end(), c.settings.begin(), c.settings.end());
    auto run = startIn(folder.path(), demo, arguments, env);
    // No key is sent in these cases, so the command has to end by itself. A window is reported
    // without leaving the test, which lets the checks below still show the exit code and the
    // output.
    EXPECT_FALSE(waitForWindow("Point Cloud", 5s, *run)) << "a window was shown";
    ASSERT_TRUE(run->waitForExit(20s)) << "still running; stdout: " << run->out();
    EXPECT_EQ(run->exitCode(), c.exitCode);
    const std::string out = run->out();
    // Compares only as many characters as outStart has. An empty outStart therefore accepts any
    // output, while output shorter than outStart fails.
    EXPECT_EQ(out.compare(0, c.outStart.size(), c.outStart), 0) << out;
    if (c.errPart.empty()) {
        EXPECT_EQ(run->err(), "");
    } else {
        EXPECT_NE(run->err().find(c.errPart), std::string::npos) << run->err();
    }
}

// Expected on standard output for --help and on standard error, below the error line, for wrong
// arguments.
const std::string usage = "Usage: depth-cloud-viewer-demo [FOLDER]\n";

// The exit codes follow one scheme: 0 for help, 2 for arguments that cannot be used, and 1 when
// the arguments are accepted but the run cannot go on, as without frames, display or virtual
// camera.
INSTANTIATE_TEST_SUITE_P(
    Rows, InstalledDemoRefusal,
    ::testing::Values(
        RefusalCase{"help", {"--help"}, {}, false, 0, usage, ""},
        RefusalCase{"unknownOption", {"--fast"}, {}, false, 2, "", "ERROR: unknown option: --fast\n\n" + usage},
        RefusalCase{"twoFolders", {"{folder}", "{folder}"}, {}, false, 2, "", "ERROR: one FOLDER at most\n\n" + usage},
        RefusalCase{"notAFolder", {"{folder}/absent"}, {}, false, 2, "", "ERROR: no such folder: "},
        // The installed driver reads the folder, finds no frames and says so.
        RefusalCase{"folderWithoutFrames",
                    {"{folder}"},
                    {},
                    false,
                    1,
                    "ERROR: Cannot open device: ",
                    "virtual camera: VIRTUALCAM_SEQUENCE="},
        RefusalCase{"noDisplay", {}, {{"DISPLAY", ""}}, false, 1, "", "ERROR: DISPLAY is not set"},
        RefusalCase{"withoutItsInstallation", {}, {}, true, 1, "", "ERROR: the virtual camera is not installed in "}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
