// --info: what a recording holds, read off its own records, for a complete one, a cut one and a
// file that is none; each against what the recording was made of.
#include "RecordingFile.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Makes recordings with the viewer, runs it again with --info on a file and compares the printed
// text with what the test knows of that file. For real recordings the expected frame counts come
// from checkRecording, so the printed counts are held against a separate reading of the same file.
// A whole recording, a copy cut short and files that cannot be read as recordings are covered, the
// last as rows of a parameterized test.
const Environment smallScene = {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}};
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";

struct Info {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the viewer to its end and collects what it said. The wait is an EXPECT because ASSERT
// macros return without a value and so cannot be used in a function that returns one.
Info infoOf(const fs::path& file)
{
    auto run = startViewerWithoutDisplay({}, {"--info", file.string()});
    EXPECT_TRUE(run->waitForExit(30s));
    return {run->exitCode(), run->out(), run->err()};
}

// The virtual camera's frames are 1/30 s apart from 0: a stream of n frames spans (n - 1) / 30 s.
std::string spanOf(int frames)
{
    // Adding 15, half the divisor, rounds to the nearest millisecond: three frames give (2000 +
    // 15) / 30 = 67, printed as 00:00.067.
    const long long milliseconds = ((frames - 1) * 1000LL + 15) / 30;
    return cv::format("%02lld:%02lld.%03lld", milliseconds / 60000, milliseconds / 1000 % 60, milliseconds % 1000);
}

TEST(Info, SaysWhatACompleteRecordingHolds)
{
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), smallScene, smallMode, {"--range", "0.5:3"});
    ASSERT_FALSE(recording.file.empty());
    const RecordingCheck check = checkRecording(recording.file.string());
    ASSERT_EQ(check.state, RecordingCheck::State::complete);

    const Info info = infoOf(recording.file);
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.err, "");
    const std::string size = "[0-9.]+ MB";
    const std::string timestamps = "timestamps \\d\\d:\\d\\d\\.\\d{3} to \\d\\d:\\d\\d\\.\\d{3}";
    // Dots in the path are escaped so that they match only dots in the output.
    const std::regex expected(std::regex_replace(recording.file.string(), std::regex("[.]"), "\\.") + ": " + size
                              + ", complete, \\d\\d:\\d\\d\\.\\d{3} long\n"
                                "  depth \"[^\"]+\": 160x120@30:1mm, codec 16zT, "
                              + std::to_string(check.depthFrames) + " frames, " + timestamps
                              + ", field of view 62\\.7\\d\\d x 49\\.1\\d\\d degrees\n"
                                "  color \"[^\"]+\": 160x120@30:rgb888, codec NONE, "
                              + std::to_string(check.colorFrames) + " frames, " + timestamps
                              + "[^\n]*\n"
                                "  view settings: .*recording-\\d{8}-\\d{6}\\.settings\n");
    EXPECT_TRUE(std::regex_match(info.out, expected)) << info.out;
    // The depth stream's own first and last timestamps: its frames a thirtieth of a second apart.
    std::smatch times;
    // [^\n]* cannot cross a line end, so the times found are the depth stream's and not the colour
    // stream's.
    ASSERT_TRUE(std::regex_search(info.out, times, std::regex("depth [^\n]*timestamps (\\S+) to (\\S+),")));
    // Turns "01:02.500" into 1 * 60 + 2.5 = 62.5; position 3 is just past the colon.
    const auto seconds = [](const std::string& text) {
        return std::stoi(text.substr(0, 2)) * 60 + std::stod(text.substr(3));
    };
    // Each time is printed to the millisecond, so their difference can be off by up to 1 ms, which
    // the tolerance has to cover.
    EXPECT_NEAR(seconds(times[2].str()) - seconds(times[1].str()), (check.depthFrames - 1) / 30.0, 0.0015)
        << spanOf(check.depthFrames);
}

TEST(Info, SaysACutRecordingEndsEarlyAndHowManyFramesItHolds)
{
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), smallScene, smallMode);
    ASSERT_FALSE(recording.file.empty());
    const std::uintmax_t framesEnd = checkRecording(recording.file.string()).usableBytes;
    const fs::path cut = folder.path() / "cut.oni";
    fs::copy_file(recording.file, cut);
    // Only the copy is shortened, to half of the usable bytes, so the cut falls among the recorded
    // data.
    fs::resize_file(cut, framesEnd / 2);
    const RecordingCheck check = checkRecording(cut.string());
    ASSERT_EQ(check.state, RecordingCheck::State::endsEarly);

    const Info info = infoOf(cut);
    EXPECT_EQ(info.exitCode, 0);
    // From 1000000 bytes on the size is expected in MB with one decimal, below that in bytes:
    // 2345678 gives "2.3 MB", 999999 gives "999999 bytes".
    const std::string size = framesEnd / 2 >= 1000000 ? cv::format("%.1f MB", static_cast<double>(framesEnd / 2) / 1e6)
                                                      : std::to_string(framesEnd / 2) + " bytes";
    EXPECT_NE(info.out.find(cut.string() + ": " + size + ", ends early: it holds " + std::to_string(check.depthFrames)
                            + " whole frames, "),
              std::string::npos)
        << info.out;
    // Only the recording was copied, under a new name, so no settings file goes with it.
    EXPECT_NE(info.out.find("  no view settings file beside it\n"), std::string::npos) << info.out;
}

// One row of the refusal test. The path is known only when the test runs, so outPart holds {file}
// in its place.
struct RefusalCase {
    const char* name;
    const char* content;  // nullptr: no file at all
    std::string outPart;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failing row would be shown as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class InfoRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(InfoRefusal, SaysWhyAndExitsWithOne)
{
    const RefusalCase& c = GetParam();
    TemporaryFolder folder;
    const fs::path file = folder.path() / "file.oni";
    if (c.content != nullptr) {
        std::ofstream(file) << c.content;
    }
    const Info info = infoOf(file);
    EXPECT_EQ(info.exitCode, 1);
    // The braces are escaped because they mark a repeat count in a regular expression.
    const std::string said = std::regex_replace(c.outPart, std::regex("\\{file\\}"), file.string());
    EXPECT_EQ(info.out, "ERROR: " + said + "\n\n");
}

// The lambda's result becomes part of the test's name, so each row's name must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, InfoRefusal,
    ::testing::Values(RefusalCase{"textFile", "frame 1 of 30\n", "{file} is not an OpenNI2 recording"},
                      RefusalCase{"missing", nullptr, "Cannot read {file}: No such file or directory"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
