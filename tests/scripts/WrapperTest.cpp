// The README's own commands, run exactly as typed: `make run` and `make demo` in the source tree.
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string fallbackLine =
    "run: no depth camera could be opened; showing the virtual camera's built-in scene instead.\n";

// `make TARGET` in the source tree, building into the tree under test, as a user at a terminal
// starts it: not as a sub-make of the `make test` that may be running these tests.
std::unique_ptr<ChildProcess> startMake(const std::string& target, Environment env)
{
    env.emplace_back("BUILD_DIR", DCV_BUILD_DIR);
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "cd \"$1\" && exec env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make \"$2\"", "sh",
                                 DCV_SOURCE_DIR, target},
        env);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// OpenNI2 with only the file driver, which finds no device of its own: a machine without a
// camera, whatever is plugged into this one.
OpenNI2Folder noCameraLibrary()
{
    const fs::path ours = DCV_OPENNI2_DIR;
    return OpenNI2Folder(ours / "libOpenNI2.so.0", {ours / "OpenNI2" / "Drivers" / "libOniFile.so.0"});
}

struct WindowedCase {
    const char* name;
    const char* target;
    bool withCamera;  // the virtual camera is the one device, or there is none
    bool fallsBack;   // the wrapper says it shows the built-in scene instead
};

void PrintTo(const WindowedCase& c, std::ostream* os)
{
    *os << c.name;
}

class MakeTarget : public ::testing::TestWithParam<WindowedCase> {};

TEST_P(MakeTarget, ShowsTheSceneAndStopsOnQ)
{
    const WindowedCase& c = GetParam();
    const OpenNI2Folder noCamera = noCameraLibrary();
    const std::string libraryPath = c.withCamera ? std::string(DCV_OPENNI2_DIR) : noCamera.path();
    // Installing, configuring and a build with nothing to do come first.
    WindowedRun run = startWindowedRun(
        [&] {
            return startMake(c.target, {{"LD_LIBRARY_PATH", libraryPath}});
        },
        "Point Cloud", 180s);
    ChildProcess& make = *run.process;
    ASSERT_TRUE(run.window) << "no window; exit " << make.exitCode() << ", stdout:\n"
                            << make.out() << "\nstderr:\n"
                            << make.err();

    const cv::Mat picture = waitForCloud(*run.window);
    ASSERT_FALSE(picture.empty()) << "no cloud on the window";
    sendKey(*run.window, "q");
    ASSERT_TRUE(make.waitForExit(30s)) << "still running after q";
    EXPECT_EQ(make.exitCode(), 0) << make.err();

    const std::string out = make.out();
    EXPECT_EQ(occurrences(out, fallbackLine), c.fallsBack ? 1u : 0u) << out;
    EXPECT_EQ(occurrences(out, "ERROR: Cannot open device: "), c.fallsBack ? 1u : 0u) << out;
    EXPECT_EQ(occurrences(out, "Depth VideoMode: "), 1u) << out;
}

INSTANTIATE_TEST_SUITE_P(Wrappers, MakeTarget,
                         ::testing::Values(WindowedCase{"RunWithoutCamera", "run", false, true},
                                           WindowedCase{"RunWithCamera", "run", true, false},
                                           WindowedCase{"Demo", "demo", false, false}),
                         [](const ::testing::TestParamInfo<WindowedCase>& param) { return param.param.name; });

class MakeTargetWithoutDisplay : public ::testing::TestWithParam<const char*> {};

// make reports the wrapper's exit status 1 as "Error 1" and exits with 2 itself.
TEST_P(MakeTargetWithoutDisplay, SaysSoAndFails)
{
    auto make = startMake(GetParam(), {{"DISPLAY", ""}});
    ASSERT_TRUE(make->waitForExit(180s));
    EXPECT_EQ(make->exitCode(), 2);
    const std::string err = make->err();
    EXPECT_NE(err.find("No display is reachable (DISPLAY=''): the viewer needs an X desktop.\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find(std::string(GetParam()) + "] Error 1"), std::string::npos) << err;
    EXPECT_EQ(make->out().find("Depth VideoMode"), std::string::npos) << make->out();
}

INSTANTIATE_TEST_SUITE_P(Wrappers, MakeTargetWithoutDisplay, ::testing::Values("run", "demo"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

}  // namespace
