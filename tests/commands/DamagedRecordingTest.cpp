// Recordings cut short (the viewer killed, a file copied in part) still play and convert, and
// files that are not recordings are said to be so, by the viewer, --save-ply and --repair alike.
#include "PlainRecording.h"
#include "RecordedFrames.h"
#include "RecordingFile.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include <signal.h>

#include <fstream>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Environment smallScene = {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}};
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A cloud file's bytes without the comment that names the recording it was made of, which a cut
// copy of the recording has under another name.
std::string cloudContentOf(const fs::path& file)
{
    std::string content = contentOf(file);
    const auto line = content.find("\ncomment recording: ");
    if (line != std::string::npos) {
        content.erase(line + 1, content.find('\n', line + 1) - line);
    }
    return content;
}

void writeFile(const fs::path& file, const std::string& content)
{
    std::ofstream(file, std::ios::binary) << content;
}

struct Saved {
    int exitCode = -1;
    std::string out;
    std::string err;
    fs::path folder;
};

// --save-ply of `recording` into folder/name, without a display.
Saved saveClouds(const fs::path& recording, const fs::path& folder, const std::string& name)
{
    Saved saved;
    saved.folder = folder / name;
    auto saver = startViewerWithoutDisplay({}, {"--save-ply", saved.folder.string(), recording.string()});
    if (!saver->waitForExit(120s)) {
        ADD_FAILURE() << "--save-ply still running; stderr: " << saver->err();
        return saved;
    }
    saved.exitCode = saver->exitCode();
    saved.out = saver->out();
    saved.err = saver->err();
    return saved;
}

// A recording of about a second of the scene, made once for the tests that cut it, with the
// clouds of each of its frames.
class CutRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new TemporaryFolder;
        const KeyRecording recording = recordWithKey(folder->path(), smallScene, smallMode);
        file = recording.file;
        frames = recording.frames;
        if (!file.empty()) {
            whole = saveClouds(file, folder->path(), "whole");
        }
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override
    {
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(whole.exitCode, 0) << whole.out;
        ASSERT_EQ(entriesOf(whole.folder), numberedFiles(frames));
    }

    // The first `length` bytes of the recording, as a file of its own.
    fs::path cutAt(std::uintmax_t length) const
    {
        const fs::path cut = scratch.path() / "cut.oni";
        writeFile(cut, contentOf(file).substr(0, static_cast<std::size_t>(length)));
        return cut;
    }

    // The clouds of `saved` are the first of the whole recording's, each byte for byte; the
    // last one's colours may be those of a colour frame the cut took away.
    void expectFirstFramesOfTheWhole(const Saved& saved, int count) const
    {
        ASSERT_EQ(entriesOf(saved.folder), numberedFiles(count));
        for (const std::string& name : numberedFiles(count)) {
            const std::string cut = cloudContentOf(saved.folder / name);
            const std::string original = cloudContentOf(whole.folder / name);
            if (name == numberedFiles(count).back()) {
                EXPECT_TRUE(samePoints(cut, original)) << name;
            } else {
                EXPECT_TRUE(cut == original) << name;
            }
        }
    }

    // Two cloud files with the same header and the same x, y, z of each vertex.
    static bool samePoints(const std::string& a, const std::string& b)
    {
        const std::string headerEnd = "end_header\n";
        const auto body = a.find(headerEnd);
        if (body == std::string::npos || a.size() != b.size() || a.compare(0, body, b, 0, body) != 0) {
            return false;
        }
        constexpr std::size_t vertexBytes = 3 * 4 + 3;
        for (std::size_t at = body + headerEnd.size(); at + vertexBytes <= a.size(); at += vertexBytes) {
            if (a.compare(at, 12, b, at, 12) != 0) {
                return false;
            }
        }
        return true;
    }

    static TemporaryFolder* folder;
    static fs::path file;
    static int frames;
    static Saved whole;
    TemporaryFolder scratch;
};

TemporaryFolder* CutRecording::folder = nullptr;
fs::path CutRecording::file;
int CutRecording::frames = 0;
Saved CutRecording::whole;

// The number in "<file> ends early; it holds N whole frames", or -1.
int framesSaidIn(const std::string& out, const fs::path& file)
{
    const std::string said = file.string() + " ends early; it holds ";
    const auto at = out.find(said);
    if (at == std::string::npos) {
        return -1;
    }
    return std::stoi(out.substr(at + said.size()));
}

// The recorder of OpenNI2 2.2 writes its ending at about twice the length of the frames, leaving
// a hole between them, so a cut is placed by where the frames end rather than by the file's length.
struct CutCase {
    const char* name;
    double share;    // of the frames' bytes that is kept
    bool allFrames;  // every recorded frame is still whole
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class CutAt : public CutRecording, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutAt, SavePlyWritesEveryWholeFrameAndSaysTheRecordingEndsEarly)
{
    const CutCase& c = GetParam();
    const auto framesEnd = static_cast<double>(checkRecording(file.string()).usableBytes);
    const fs::path cut = cutAt(static_cast<std::uintmax_t>(framesEnd * c.share));
    const Saved saved = saveClouds(cut, scratch.path(), "clouds");
    EXPECT_EQ(saved.exitCode, 0) << saved.out;
    const int held = framesSaidIn(saved.out, cut);
    ASSERT_GT(held, 0) << saved.out;
    EXPECT_EQ(saved.out,
              smallMode + cut.string() + " ends early; it holds " + std::to_string(held) + " whole frames\n");
    EXPECT_EQ(saved.err, progressLines(held));
    if (c.allFrames) {
        EXPECT_EQ(held, frames);
    } else {
        EXPECT_LT(held, frames);
    }
    expectFirstFramesOfTheWhole(saved, held);
}

INSTANTIATE_TEST_SUITE_P(Points, CutAt,
                         ::testing::Values(CutCase{"aThird", 1.0 / 3, false}, CutCase{"half", 0.5, false},
                                           CutCase{"nineTenths", 0.9, false}, CutCase{"theEndingOnly", 1.0, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The window plays the whole frames in its loop, and no mended copy is left behind, even by a
// viewer killed while it plays.
TEST_F(CutRecording, TheWindowPlaysIt)
{
    const fs::path cut = cutAt(checkRecording(file.string()).usableBytes / 2);
    TemporaryFolder temporary;
    Environment settings{{"TMPDIR", temporary.path().string()}};
    WindowedRun run = startViewerWindow(settings, {}, 30s, {cut.string()});
    ASSERT_WINDOW(run);
    EXPECT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    // The mended copy is played from the temporary folder, which no longer names it once it is open.
    EXPECT_EQ(entriesOf(temporary.path()), std::vector<std::string>{});
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(20s));
    EXPECT_EQ(run.process->exitCode(), 0);
    const int held = framesSaidIn(run.process->out(), cut);
    EXPECT_GT(held, 0);
    EXPECT_EQ(run.process->out(),
              cut.string() + " ends early; it holds " + std::to_string(held) + " whole frames\n" + smallMode);
    EXPECT_EQ(entriesOf(temporary.path()), std::vector<std::string>{});

    WindowedRun killed = startViewerWindow(settings, {}, 30s, {cut.string()});
    ASSERT_WINDOW(killed);
    EXPECT_FALSE(waitForCloud(*killed.window).empty()) << "no cloud drawn";
    kill(killed.process->pid(), SIGKILL);
    ASSERT_TRUE(killed.process->waitForExit(10s));
    EXPECT_EQ(entriesOf(temporary.path()), std::vector<std::string>{});
}

// The repaired copy is a complete recording of the same frames; the cut file stays as it was.
TEST_F(CutRecording, RepairWritesACompleteCopyBesideIt)
{
    const fs::path cut = cutAt(checkRecording(file.string()).usableBytes * 2 / 3);
    const std::string before = contentOf(cut);
    auto repair = startViewerWithoutDisplay({}, {"--repair", cut.string()});
    ASSERT_TRUE(repair->waitForExit(60s));
    EXPECT_EQ(repair->exitCode(), 0);
    const fs::path copy = scratch.path() / "cut-repaired.oni";
    const std::string line = "Repaired " + cut.string() + ": ";
    ASSERT_EQ(repair->out().rfind(line, 0), 0u) << repair->out();
    const int held = std::stoi(repair->out().substr(line.size()));
    EXPECT_EQ(repair->out(), line + std::to_string(held) + " whole frames in " + copy.string() + "\n");
    EXPECT_TRUE(contentOf(cut) == before) << "the recording itself was changed";

    const Saved saved = saveClouds(copy, scratch.path(), "clouds");
    EXPECT_EQ(saved.exitCode, 0);
    EXPECT_EQ(saved.out, smallMode) << "a repaired copy is complete";
    EXPECT_EQ(saved.err, progressLines(held));
    expectFirstFramesOfTheWhole(saved, held);

    auto again = startViewerWithoutDisplay({}, {"--repair", copy.string()});
    ASSERT_TRUE(again->waitForExit(60s));
    EXPECT_EQ(again->exitCode(), 0);
    EXPECT_EQ(again->out(), copy.string() + " is complete (" + std::to_string(held) + " frames); nothing to repair\n");
}

// A recording whose viewer was killed outright, in the middle of it.
TEST(KilledRecording, PlaysAndConverts)
{
    TemporaryFolder folder;
    WindowedRun run = startRecordingWithKey(folder.path(), smallScene);
    ASSERT_WINDOW(run);
    ASSERT_TRUE(run.process->out().find("Recording to ") != std::string::npos);
    std::this_thread::sleep_for(1500ms);
    kill(run.process->pid(), SIGKILL);
    ASSERT_TRUE(run.process->waitForExit(10s));
    const std::string out = run.process->out();
    const auto name = out.find("Recording to ");
    ASSERT_NE(name, std::string::npos);
    const fs::path file = folder.path() / out.substr(name + 13, out.find('\n', name) - name - 13);

    const Saved saved = saveClouds(file, folder.path(), "clouds");
    EXPECT_EQ(saved.exitCode, 0) << saved.out;
    const int held = framesSaidIn(saved.out, file);
    EXPECT_GT(held, 0) << saved.out;
    EXPECT_EQ(saved.err, progressLines(held));
    EXPECT_EQ(entriesOf(saved.folder), numberedFiles(held));
}

struct NotRecordingCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string said = "{file} is not an OpenNI2 recording";  // after "ERROR: "
};

void PrintTo(const NotRecordingCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string randomBytes(std::size_t count)
{
    std::mt19937 generator(7);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

class NotARecording : public ::testing::TestWithParam<NotRecordingCase> {};

// One line that says so, exit 1, whichever way the file is given; no window, no crash, no hang.
TEST_P(NotARecording, IsSaidToBeOneByEveryWayIn)
{
    TemporaryFolder folder;
    const fs::path file = folder.path() / "take.oni";
    GetParam().make(file);
    std::string said = "ERROR: " + GetParam().said + "\n\n";
    said.replace(said.find("{file}"), 6, file.string());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{file.string()},
          std::vector<std::string>{"--save-ply", (folder.path() / "clouds").string(), file.string()},
          std::vector<std::string>{"--repair", file.string()}}) {
        SCOPED_TRACE(arguments.front());
        auto viewer = startViewer({}, {}, arguments);
        ASSERT_TRUE(viewer->waitForExit(30s)) << "still running";
        EXPECT_EQ(viewer->exitCode(), 1);
        EXPECT_EQ(viewer->killedBySignal(), 0);
        EXPECT_EQ(viewer->out(), said);
        EXPECT_EQ(viewer->err(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotARecording,
    ::testing::Values(NotRecordingCase{"empty", [](const fs::path& f) { writeFile(f, ""); }},
                      NotRecordingCase{"text", [](const fs::path& f) { writeFile(f, "not a recording\n"); }},
                      NotRecordingCase{"randomBytes", [](const fs::path& f) { writeFile(f, randomBytes(1 << 16)); }},
                      NotRecordingCase{"picture",
                                       [](const fs::path& f) {
                                           writeFile(f, contentOf(recordedSequence("pcl-grabber") / "frame0-rgb.png"));
                                       }},
                      NotRecordingCase{"headerThenGarbage",
                                       [](const fs::path& f) {
                                           writeFile(f, std::string("NI10\x01\x00\x01\x00\x00\x00\x00\x00", 12)
                                                            + randomBytes(1 << 16));
                                       }},
                      NotRecordingCase{"folder", [](const fs::path& f) { fs::create_directory(f); },
                                       "Cannot read {file}: Is a directory"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A frame whose depth cannot be read (its payload damaged) is passed over, said so, and the
// conversion goes on to the end, every other frame numbered as in the whole recording.
class DamagedFrame : public ::testing::TestWithParam<int> {};

TEST_P(DamagedFrame, IsPassedOverAndTheRestConverted)
{
    TemporaryFolder folder;
    const fs::path file = plainRecording(DCV_MAKE_TEST_RECORDINGS, DCV_OPENNI2_DIR, folder.path(), "take.oni", 8);
    const int damaged = GetParam();
    {
        const auto frames = RecordedFrames::open(file.string());
        ASSERT_TRUE(frames);
        const oni::FrameRecord& record = frames->depthStream().records.at(static_cast<std::size_t>(damaged));
        std::string content = contentOf(file);
        content.replace(static_cast<std::size_t>(record.payloadAt), record.payloadSize,
                        std::string(record.payloadSize, '\xff'));
        writeFile(file, content);
    }
    const std::string said = cv::format("Passed over frame %d of 8: its depth cannot be read\n", damaged + 1);
    const fs::path clouds = folder.path() / "clouds";
    auto saver = startViewerWithoutDisplay({}, {"--save-ply", clouds.string(), file.string()});
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running";
    EXPECT_EQ(saver->exitCode(), 0) << saver->out();
    EXPECT_NE(saver->out().find(said), std::string::npos) << saver->out();
    std::vector<std::string> expected = numberedFiles(8);
    expected.erase(expected.begin() + damaged);
    EXPECT_EQ(entriesOf(clouds), expected);

    auto exporter = startViewerWithoutDisplay({}, {"--export", (folder.path() / "export").string(), file.string()});
    ASSERT_TRUE(exporter->waitForExit(60s)) << "still running";
    EXPECT_EQ(exporter->exitCode(), 0) << exporter->out();
    EXPECT_NE(exporter->out().find(said), std::string::npos) << exporter->out();
    EXPECT_NE(exporter->out().find("Exported 7 frames"), std::string::npos) << exporter->out();
}

INSTANTIATE_TEST_SUITE_P(Places, DamagedFrame, ::testing::Values(0, 4, 7));

}  // namespace
