// The sanitized viewer (`make sanitize-build`) converts recordings, whole, cut and damaged, with
// nothing reported: the libraries' own leaks are its to leave, and its exit code is the program's.
#include "ChildProcess.h"
#include "PlainRecording.h"
#include "SanitizerOptions.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A recording whole, cut, and changed as a damaged file may be, with the exit code of each.
struct Converted {
    std::string variant;  // of those make_test_recordings makes; "cut": the plain one, cut short
    int exitCode = 0;
};

TEST(SanitizedConversion, ReportsNothingOfWholeCutOrDamagedRecordings)
{
    ASSERT_TRUE(fs::exists(DCV_SANITIZED_VIEWER)) << "build it with `make sanitize-build`";
    TemporaryFolder folder;
    ChildProcess maker(
        {DCV_MAKE_TEST_RECORDINGS, "variants", folder.path().string()},
        {{"LD_LIBRARY_PATH", DCV_OPENNI2_DIR}, {"VIRTUALCAM_DEPTH_SIZE", "32x24"}, {"VIRTUALCAM_FRAMES", "4"}});
    ASSERT_TRUE(maker.waitForExit(60s));
    ASSERT_EQ(maker.exitCode(), 0) << maker.err();
    const fs::path plain = plainRecording(DCV_MAKE_TEST_RECORDINGS, DCV_OPENNI2_DIR, folder.path(), "plain.oni", 6);
    const fs::path cut = folder.path() / "variant-cut.oni";
    fs::copy_file(plain, cut);
    fs::resize_file(cut, fs::file_size(cut) / 2);

    const std::vector<Converted> conversions{
        {"plain", 0},     {"cut", 0}, {"timestamps-backwards", 0}, {"frame-count-more", 0}, {"mode-record-missing", 1},
        {"codec-jpeg", 1}};
    for (const Converted& c : conversions) {
        const fs::path file = c.variant == "plain" ? plain : folder.path() / ("variant-" + c.variant + ".oni");
        SCOPED_TRACE(file.filename().string());
        ChildProcess viewer({DCV_SANITIZED_VIEWER, "--save-ply", (folder.path() / c.variant).string(), file.string()},
                            {{"LD_LIBRARY_PATH", DCV_SANITIZED_OPENNI2_DIR},
                             {"ASAN_OPTIONS", soakAsanOptions()},
                             {"UBSAN_OPTIONS", soakUbsanOptions},
                             {"LSAN_OPTIONS", soakLsanOptions(DCV_LSAN_SUPPRESSIONS)}});
        ASSERT_TRUE(viewer.waitForExit(120s)) << "still running";
        EXPECT_EQ(viewer.exitCode(), c.exitCode) << viewer.out() << viewer.err();
        EXPECT_EQ(viewer.err().find("Sanitizer"), std::string::npos) << viewer.err();
    }
}

}  // namespace
