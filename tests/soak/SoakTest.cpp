#include "ChildProcess.h"
#include "SanitizerOptions.h"
#include "XRetry.h"
#include "XWindow.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct SoakCase {
    std::string name;
    std::string depthSize;
    std::string cameraFps;
    long firstReading;  // shown frames at the first reading of resident memory
    long lastReading;   // shown frames at the second one, after which the viewer is stopped
};

void PrintTo(const SoakCase& soak, std::ostream* out)
{
    *out << soak.depthSize << ", " << soak.lastReading << " frames";
}

// The counter rewrites its file in place on every shown frame; two equal reads in a row are
// not a half-written one.
long shownFrames(const fs::path& counterFile)
{
    auto readOnce = [&] {
        std::ifstream in(counterFile);
        long count = 0;
        in >> count;
        return count;
    };
    long previous = readOnce();
    for (long current = readOnce(); current != previous; current = readOnce()) {
        previous = current;
    }
    return previous;
}

// A stuck viewer fails here rather than at the test's time limit.
::testing::AssertionResult waitForShown(ChildProcess& viewer, const fs::path& counterFile, long frames)
{
    long last = -1;
    auto lastChange = std::chrono::steady_clock::now();
    while (true) {
        const long shown = shownFrames(counterFile);
        if (shown >= frames) {
            return ::testing::AssertionSuccess();
        }
        if (viewer.hasExited()) {
            return ::testing::AssertionFailure()
                   << "the viewer exited with " << viewer.exitCode() << " after " << shown << " shown frames; stderr:\n"
                   << viewer.err();
        }
        const auto now = std::chrono::steady_clock::now();
        if (shown != last) {
            last = shown;
            lastChange = now;
        } else if (now - lastChange > 60s) {
            return ::testing::AssertionFailure() << "no frame shown for a minute after " << shown << " frames";
        }
        std::this_thread::sleep_for(20ms);
    }
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class SanitizedViewerSoak : public ::testing::TestWithParam<SoakCase> {
protected:
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove(counterFile, ignored);
    }

    fs::path counterFile =
        fs::temp_directory_path() / ("dcv-soak-" + std::to_string(getpid()) + "-" + GetParam().name + ".count");
};

TEST_P(SanitizedViewerSoak, KeepsMemorySteadyAndStopsCleanly)
{
    const SoakCase& soak = GetParam();
    const fs::path viewerPath = DCV_SANITIZED_VIEWER;
    const fs::path driverPath = fs::path(DCV_SANITIZED_OPENNI2_DIR) / "OpenNI2" / "Drivers" / "libVirtualCamera.so.0";
    for (const fs::path& needed : {viewerPath, driverPath}) {
        ASSERT_TRUE(fs::exists(needed)) << needed << " is missing: build it with `make sanitize-build`";
    }
    ASSERT_TRUE(fs::exists(DCV_ASAN_RUNTIME)) << "no AddressSanitizer runtime at " << DCV_ASAN_RUNTIME;

    const Environment env{
        {"LD_LIBRARY_PATH", DCV_SANITIZED_OPENNI2_DIR},
        {"LD_PRELOAD", std::string(DCV_ASAN_RUNTIME) + ":" + DCV_SWAP_COUNTER},
        {"SWAP_COUNTER_FILE", counterFile.string()},
        {"VIRTUALCAM_FPS", soak.cameraFps},
        {"VIRTUALCAM_DEPTH_SIZE", soak.depthSize},
        {"ASAN_OPTIONS", soakAsanOptions()},
        {"UBSAN_OPTIONS", soakUbsanOptions},
        {"LSAN_OPTIONS", soakLsanOptions(DCV_LSAN_SUPPRESSIONS)},
        {singleSceneRasterizer, singleSceneRasterizerValue},
    };
    const auto start = std::chrono::steady_clock::now();
    const WindowedRun run = startWindowedRun(
        [&] { return std::make_unique<ChildProcess>(std::vector<std::string>{viewerPath.string()}, env); },
        "Point Cloud", 120s);
    ChildProcess& viewer = *run.process;
    ASSERT_TRUE(run.window) << "no window; exit " << viewer.exitCode() << ", stderr:\n" << viewer.err();

    ASSERT_TRUE(waitForShown(viewer, counterFile, soak.firstReading));
    const long earlyKiB = viewer.residentKiB();
    const double earlySeconds = secondsSince(start);
    ASSERT_TRUE(waitForShown(viewer, counterFile, soak.lastReading));
    const long lateKiB = viewer.residentKiB();
    const double lateSeconds = secondsSince(start);

    std::cout << soak.depthSize << ": " << soak.firstReading << " frames after " << earlySeconds << " s, " << earlyKiB
              << " KiB resident; " << soak.lastReading << " frames after " << lateSeconds << " s, " << lateKiB
              << " KiB resident ("
              << static_cast<double>(soak.lastReading - soak.firstReading) / (lateSeconds - earlySeconds)
              << " frames/s)\n";
    RecordProperty("resident_kib_early", std::to_string(earlyKiB));
    RecordProperty("resident_kib_late", std::to_string(lateKiB));
    ASSERT_GT(earlyKiB, 0);
    EXPECT_LE(std::abs(lateKiB - earlyKiB), earlyKiB / 20)
        << "resident memory went from " << earlyKiB << " KiB after " << soak.firstReading << " frames to " << lateKiB
        << " KiB after " << soak.lastReading;

    sendKey(*run.window, "q");
    // Leak checking at exit walks the whole heap, which takes a while under the sanitizer.
    ASSERT_TRUE(viewer.waitForExit(120s)) << "still running after q";
    EXPECT_EQ(viewer.exitCode(), 0) << "stderr:\n" << viewer.err();
    EXPECT_EQ(viewer.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Soak, SanitizedViewerSoak,
                         // The virtual camera makes frames at a steady rate well above what the
                         // sanitized viewer shows, so the viewer never waits. Back to back (0) it
                         // would spend two cores on frames that nobody reads and starve the viewer.
                         ::testing::Values(SoakCase{"depth160x120", "160x120", "60", 500, 10000},
                                           // Software rendering draws a full-size cloud slowly.
                                           SoakCase{"depth640x480", "640x480", "15", 300, 600}),
                         [](const ::testing::TestParamInfo<SoakCase>& param) { return param.param.name; });

}  // namespace
