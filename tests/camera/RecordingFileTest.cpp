// Recordings left short of their ending (the recording process killed, the disk full, a copy broken
// off), told from complete ones and from files that are no recording at all, and their
// mended copies played through OpenNI2's own file player. Every recording is made by the library's
// recorder from the virtual camera's built-in scene, whose depth frames are known to the pixel.
#include "RecordingFile.h"
#include "CameraChild.h"
#include "NominalCamera.h"
#include "RecordedFrames.h"
#include "SceneFrames.h"
#include "SyntheticScene.h"

#include <OniCAPI.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using State = RecordingCheck::State;

const Environment smallScene = {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}};
constexpr int framesToRecord = 10;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

void putU32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// The start of a record of the first stream as the recorder writes them (a header, then a frame's
// timestamp and number), claiming the sizes given.
std::string recordClaiming(std::uint32_t type, std::uint32_t fieldsSize, std::uint32_t payloadSize)
{
    std::string record(40, '\0');
    putU32(record, 0, 0x0052494E);
    putU32(record, 4, type);
    putU32(record, 8, 1);
    putU32(record, 12, fieldsSize);
    putU32(record, 16, payloadSize);
    return record;
}

constexpr std::uint32_t streamRecord = 13;
constexpr std::uint32_t frameRecord = 10;
// More than the player's record buffer of 1600 x 1200 x 3 bytes.
constexpr std::uint32_t beyondPlayerBuffer = 6000000;

enum class Ending {
    finished,       // the recorder finishes the file
    killed,         // the process is killed while recording
    fullThenFreed,  // writes fail for a while, then succeed again, and the recorder finishes the file
    fullToTheEnd,   // writes fail from some point on, also when the recorder finishes the file
};

// A device and its depth and colour streams: the virtual camera, or a recording in the file player.
struct Streams {
    OniDeviceHandle device = nullptr;
    OniStreamHandle depth = nullptr;
    OniStreamHandle color = nullptr;

    explicit Streams(const char* uri)
    {
        if (oniInitialize(ONI_API_VERSION) == ONI_STATUS_OK && oniDeviceOpen(uri, &device) == ONI_STATUS_OK) {
            oniDeviceCreateStream(device, ONI_SENSOR_DEPTH, &depth);
            oniDeviceCreateStream(device, ONI_SENSOR_COLOR, &color);
        }
    }
    bool open() const { return depth != nullptr && color != nullptr; }
    bool start() const { return oniStreamStart(depth) == ONI_STATUS_OK && oniStreamStart(color) == ONI_STATUS_OK; }
    // Stopped before any goes: past a file's end the player's thread spins over its list of
    // streams unguarded (PlayerDevice::MainLoop) and crashes when one is destroyed under it;
    // once all are stopped it looks only every 10 ms, between sleeps.
    void close()
    {
        oniStreamStop(depth);
        oniStreamStop(color);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        oniStreamDestroy(depth);
        oniStreamDestroy(color);
        oniDeviceClose(device);
        oniShutdown();
    }
};

// Records the camera into `file` with the library's recorder, losslessly: frames, then what
// `ending` says. Writes fail as on a full disk while the file may not grow.
void record(const std::string& file, Ending ending)
{
    Streams camera(nullptr);
    OniRecorderHandle recorder = nullptr;
    if (!camera.open() || !camera.start() || oniCreateRecorder(file.c_str(), &recorder) != ONI_STATUS_OK
        || oniRecorderAttachStream(recorder, camera.depth, FALSE) != ONI_STATUS_OK
        || oniRecorderAttachStream(recorder, camera.color, FALSE) != ONI_STATUS_OK
        || oniRecorderStart(recorder) != ONI_STATUS_OK) {
        return;
    }
    const auto readFrames = [&] {
        for (int read = 0, attempts = 0; read < framesToRecord && attempts < 200; ++attempts) {
            int ready = -1;
            OniFrame* frame = nullptr;
            if (oniWaitForAnyStream(&camera.depth, 1, &ready, 100) == ONI_STATUS_OK
                && oniStreamReadFrame(camera.depth, &frame) == ONI_STATUS_OK) {
                oniFrameRelease(frame);
                ++read;
            }
        }
    };
    readFrames();
    if (ending == Ending::killed) {
        raise(SIGKILL);
    }
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    if (ending == Ending::fullThenFreed || ending == Ending::fullToTheEnd) {
        signal(SIGXFSZ, SIG_IGN);
        struct stat status {};
        stat(file.c_str(), &status);
        rlimit full = unlimited;
        full.rlim_cur = static_cast<rlim_t>(status.st_size);
        setrlimit(RLIMIT_FSIZE, &full);
        readFrames();
        if (ending == Ending::fullThenFreed) {
            setrlimit(RLIMIT_FSIZE, &unlimited);
            readFrames();
        }
    }
    // The streams stop before the recorder goes: a frame arriving while it finishes the file can
    // hang the library.
    oniRecorderStop(recorder);
    oniStreamStop(camera.depth);
    oniStreamStop(camera.color);
    oniRecorderDestroy(&recorder);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    camera.close();
}

std::string recorded(const TemporaryFolder& folder, Ending ending)
{
    const std::string file = folder.file("take.oni");
    runInChild(smallScene, [&](Facts&, const std::string&) { record(file, ending); });
    return file;
}

struct Playback {
    bool opened = false;
    int depthInFile = -1;  // as the player tells
    int colorInFile = -1;
    std::vector<int> depthFrames;  // the scene frames of the depth frames, in the order played
    int colorFrames = 0;
    bool extraFrame = false;  // one more frame came after those expected
    std::string outcome;
};

int framesInFile(OniStreamHandle stream)
{
    int frames = -1;
    int size = sizeof frames;
    oniStreamGetProperty(stream, ONI_STREAM_PROPERTY_NUMBER_OF_FRAMES, &frames, &size);
    return frames;
}

// Plays `file` as it is through the library's file player, frame by frame as the program saves
// clouds from a recording, until the given numbers of frames came; or with `looping`, once
// through and on to the first depth frame again.
Playback play(const std::string& file, int depthFrames, int colorFrames, bool looping = false)
{
    const auto run = runInChild({}, [&](Facts& facts, const std::string&) {
        Streams player(file.c_str());
        const float frameByFrame = -1.0f;
        const OniBool repeat = looping ? TRUE : FALSE;
        if (!player.open()
            || oniDeviceSetProperty(player.device, ONI_DEVICE_PROPERTY_PLAYBACK_SPEED, &frameByFrame,
                                    sizeof frameByFrame)
                   != ONI_STATUS_OK
            || oniDeviceSetProperty(player.device, ONI_DEVICE_PROPERTY_PLAYBACK_REPEAT_ENABLED, &repeat, sizeof repeat)
                   != ONI_STATUS_OK
            || !player.start()) {
            return;
        }
        facts["opened"] = "yes";
        facts["depthInFile"] = std::to_string(framesInFile(player.depth));
        facts["colorInFile"] = std::to_string(framesInFile(player.color));
        const int depthWanted = looping ? depthFrames + 1 : depthFrames;
        int depthRead = 0;
        int colorRead = 0;
        std::string scenes;
        // A player going frame by frame hands on the file's next frame, of either stream, each
        // time a wait finds none.
        const auto readNext = [&](int waitMs) {
            OniStreamHandle streams[] = {player.depth, player.color};
            int ready = -1;
            OniFrame* frame = nullptr;
            if (oniWaitForAnyStream(streams, 2, &ready, waitMs) != ONI_STATUS_OK || ready < 0 || ready > 1
                || oniStreamReadFrame(streams[ready], &frame) != ONI_STATUS_OK) {
                return false;
            }
            if (ready == 0) {
                const cv::Mat depth(frame->height, frame->width, CV_16UC1, frame->data, frame->stride);
                scenes += std::to_string(sceneFrameOf(depth)) + " ";
                ++depthRead;
            } else {
                ++colorRead;
            }
            oniFrameRelease(frame);
            return true;
        };
        while ((depthRead < depthWanted || (!looping && colorRead < colorFrames)) && readNext(5000)) {
        }
        // Waiting less long for a frame that should not come: a slow machine can only miss it.
        facts["extraFrame"] = !looping && readNext(500) ? "yes" : "no";
        facts["depthFrames"] = scenes;
        facts["colorFrames"] = std::to_string(colorRead);
        player.close();
    });
    Playback playback;
    playback.outcome = run.outcome;
    playback.opened = run.facts.count("opened") > 0;
    if (playback.opened) {
        playback.depthInFile = std::stoi(run.facts.at("depthInFile"));
        playback.colorInFile = std::stoi(run.facts.at("colorInFile"));
        playback.depthFrames = numbersIn(run.facts.at("depthFrames"));
        playback.colorFrames = std::stoi(run.facts.at("colorFrames"));
        playback.extraFrame = run.facts.at("extraFrame") == "yes";
    }
    return playback;
}

::testing::AssertionResult consecutive(const std::vector<int>& frames)
{
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] < 0) {
            return ::testing::AssertionFailure() << "frame " << i << " is not a frame of the scene";
        }
        if (i > 0 && frames[i] != (frames[i - 1] + 1) % virtualcam::scene::spherePeriodFrames) {
            return ::testing::AssertionFailure() << "frame " << i << " does not follow the one before";
        }
    }
    return ::testing::AssertionSuccess();
}

// The mended copy counts, plays and checks as complete with the frames the check found.
void expectMendedPlays(const std::string& source, const std::string& target, const std::vector<int>& expectedDepth)
{
    const auto mended = mendRecording(source, target);
    ASSERT_EQ(mended.state, MendResult::State::written) << std::strerror(mended.error);
    const auto check = checkRecording(target);
    EXPECT_EQ(check.state, State::complete);
    EXPECT_EQ(check.depthFrames, mended.source.depthFrames);
    EXPECT_EQ(check.colorFrames, mended.source.colorFrames);

    const auto played = play(target, check.depthFrames, check.colorFrames);
    ASSERT_TRUE(played.opened) << played.outcome;
    EXPECT_EQ(played.depthInFile, check.depthFrames);
    EXPECT_EQ(played.colorInFile, check.colorFrames);
    EXPECT_EQ(played.depthFrames, expectedDepth);
    EXPECT_EQ(played.colorFrames, check.colorFrames);
    EXPECT_FALSE(played.extraFrame);
}

TEST(RecordingFile, FinishedRecordingIsCompleteAndNeedsNoMending)
{
    const TemporaryFolder folder;
    const auto file = recorded(folder, Ending::finished);
    const auto check = checkRecording(file);
    ASSERT_EQ(check.state, State::complete);
    EXPECT_GE(check.depthFrames, framesToRecord);

    const auto played = play(file, check.depthFrames, check.colorFrames);
    ASSERT_TRUE(played.opened) << played.outcome;
    EXPECT_EQ(played.depthInFile, check.depthFrames);
    EXPECT_EQ(played.colorInFile, check.colorFrames);
    EXPECT_EQ(static_cast<int>(played.depthFrames.size()), check.depthFrames);
    EXPECT_TRUE(consecutive(played.depthFrames));

    const auto mended = mendRecording(file, folder.file("mended.oni"));
    EXPECT_EQ(mended.state, MendResult::State::notNeeded);
    EXPECT_FALSE(std::filesystem::exists(folder.file("mended.oni")));
}

// The player plays a killed recording's frames but cannot count them, and never starts it again.
TEST(RecordingFile, KilledRecordingIsMendedWithEveryFrameAndLoops)
{
    const TemporaryFolder folder;
    const auto file = recorded(folder, Ending::killed);
    const auto check = checkRecording(file);
    ASSERT_EQ(check.state, State::endsEarly);
    ASSERT_GE(check.depthFrames, 1);

    const auto asRecorded = play(file, check.depthFrames, check.colorFrames);
    ASSERT_TRUE(asRecorded.opened) << asRecorded.outcome;
    EXPECT_EQ(asRecorded.depthInFile, -1);
    ASSERT_EQ(static_cast<int>(asRecorded.depthFrames.size()), check.depthFrames);
    EXPECT_EQ(asRecorded.colorFrames, check.colorFrames);
    EXPECT_FALSE(asRecorded.extraFrame);
    EXPECT_TRUE(consecutive(asRecorded.depthFrames));

    const std::string before = contentOf(file);
    const TemporaryFolder output;
    const auto target = output.file("mended.oni");
    expectMendedPlays(file, target, asRecorded.depthFrames);
    EXPECT_EQ(contentOf(file), before);
    EXPECT_EQ(entriesOf(output.path()), std::vector<std::string>{"mended.oni"});

    const auto looped = play(target, check.depthFrames, check.colorFrames, true);
    ASSERT_EQ(static_cast<int>(looped.depthFrames.size()), check.depthFrames + 1) << looped.outcome;
    EXPECT_EQ(looped.depthFrames.back(), looped.depthFrames.front());

    EXPECT_EQ(mendRecording(file, file).state, MendResult::State::sameFile);
    EXPECT_EQ(contentOf(file), before);
}

// A finished recording cut at points through its length, as a copy broken off or a file system
// that lost the end: each cut keeps the frames before it, in the order recorded.
TEST(RecordingFile, CutsOfAFinishedRecordingKeepTheFramesBeforeTheCut)
{
    const TemporaryFolder folder;
    const auto file = recorded(folder, Ending::finished);
    const auto whole = checkRecording(file);
    ASSERT_EQ(whole.state, State::complete);
    const auto all = play(file, whole.depthFrames, whole.colorFrames).depthFrames;
    ASSERT_EQ(static_cast<int>(all.size()), whole.depthFrames);
    const std::string content = contentOf(file);
    const std::uint64_t frames = whole.usableBytes;

    struct Cut {
        const char* where;
        std::uint64_t length;
        State state;
    };
    const Cut cuts[] = {
        {"inside the file header", 10, State::notRecording},
        {"inside the first stream's description", 200, State::endsEarly},
        {"a third into the frames", frames / 3, State::endsEarly},
        {"two thirds into the frames", frames * 2 / 3, State::endsEarly},
        {"after the last frame", frames, State::endsEarly},
        {"inside the recorder's ending", frames + 30, State::endsEarly},
        // The recorder leaves the file twice as long as its records, the rest zeros.
        {"in the zeros after the end record", content.size() - 10, State::complete},
    };
    int framesBefore = 0;
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.where);
        ASSERT_LT(cut.length, content.size());
        const auto source = folder.file("cut.oni");
        writeFile(source, content.substr(0, cut.length));
        const auto check = checkRecording(source);
        EXPECT_EQ(check.state, cut.state);
        EXPECT_LE(check.usableBytes, cut.length);
        EXPECT_GE(check.depthFrames, framesBefore);
        framesBefore = check.depthFrames;

        const auto target = folder.file("mended.oni");
        std::filesystem::remove(target);
        if (check.state == State::endsEarly && check.depthFrames > 0) {
            expectMendedPlays(source, target, std::vector<int>(all.begin(), all.begin() + check.depthFrames));
        } else {
            EXPECT_NE(mendRecording(source, target).state, MendResult::State::written);
            EXPECT_FALSE(std::filesystem::exists(target));
        }
        EXPECT_EQ(contentOf(source).size(), cut.length);
    }
    EXPECT_EQ(framesBefore, whole.depthFrames);
}

// A frame counts only when its record is whole, and nothing after the whole records reaches the
// player: not a frame larger than the player's buffer.
TEST(RecordingFile, OnlyWholeRecordsCount)
{
    const TemporaryFolder folder;
    const auto file = recorded(folder, Ending::finished);
    const std::string content = contentOf(file);
    const auto half = folder.file("half.oni");
    writeFile(half, content.substr(0, checkRecording(file).usableBytes / 2));
    const auto cut = checkRecording(half);
    ASSERT_EQ(cut.state, State::endsEarly);
    ASSERT_GE(cut.depthFrames, 1);
    const int framesOfCut = cut.depthFrames + cut.colorFrames;

    const auto exact = folder.file("exact.oni");
    writeFile(exact, content.substr(0, cut.usableBytes));
    const auto atLastRecord = checkRecording(exact);
    EXPECT_EQ(atLastRecord.depthFrames + atLastRecord.colorFrames, framesOfCut);
    EXPECT_EQ(atLastRecord.usableBytes, cut.usableBytes);

    const auto oneByteShort = folder.file("short.oni");
    writeFile(oneByteShort, content.substr(0, cut.usableBytes - 1));
    const auto byteShort = checkRecording(oneByteShort);
    EXPECT_EQ(byteShort.depthFrames + byteShort.colorFrames, framesOfCut - 1);
    EXPECT_LT(byteShort.usableBytes, cut.usableBytes);

    // A frame larger than the player's buffer, with all its bytes there.
    const auto damaged = folder.file("damaged.oni");
    writeFile(damaged, content.substr(0, cut.usableBytes) + recordClaiming(frameRecord, 40, beyondPlayerBuffer));
    std::filesystem::resize_file(damaged, cut.usableBytes + 40 + beyondPlayerBuffer + 4096);
    const auto check = checkRecording(damaged);
    EXPECT_EQ(check.state, State::endsEarly);
    EXPECT_EQ(check.depthFrames, cut.depthFrames);
    EXPECT_EQ(check.colorFrames, cut.colorFrames);
    const auto all = play(file, checkRecording(file).depthFrames, 0).depthFrames;
    ASSERT_GE(static_cast<int>(all.size()), cut.depthFrames);
    expectMendedPlays(damaged, folder.file("mended.oni"), std::vector<int>(all.begin(), all.begin() + cut.depthFrames));
}

// A full disk fails the recorder's writes without a word: the frames of that time are missing
// from the file, and the counts the recorder writes when it finishes, when it still can, take
// them in, so that the player would wait for frames that never come.
TEST(RecordingFile, RecordingOntoAFullDiskIsMendedWithTheFramesWritten)
{
    const Ending endings[] = {Ending::fullThenFreed, Ending::fullToTheEnd};
    for (const auto ending : endings) {
        SCOPED_TRACE(ending == Ending::fullThenFreed ? "space again before the end" : "full to the end");
        const TemporaryFolder folder;
        const auto file = recorded(folder, ending);
        const auto check = checkRecording(file);
        ASSERT_EQ(check.state, State::endsEarly);
        ASSERT_GE(check.depthFrames, framesToRecord / 2);
        if (ending == Ending::fullThenFreed) {
            const auto asRecorded = play(file, check.depthFrames, check.colorFrames);
            EXPECT_GT(asRecorded.colorInFile, check.colorFrames) << asRecorded.outcome;
        }

        const auto target = folder.file("mended.oni");
        const auto mended = mendRecording(file, target);
        ASSERT_EQ(mended.state, MendResult::State::written) << std::strerror(mended.error);
        const auto played = play(target, check.depthFrames, check.colorFrames);
        ASSERT_TRUE(played.opened) << played.outcome;
        EXPECT_EQ(played.depthInFile, check.depthFrames);
        EXPECT_EQ(played.colorInFile, check.colorFrames);
        ASSERT_EQ(static_cast<int>(played.depthFrames.size()), check.depthFrames);
        EXPECT_EQ(played.colorFrames, check.colorFrames);
        EXPECT_FALSE(played.extraFrame);
        for (std::size_t i = 0; i < played.depthFrames.size(); ++i) {
            EXPECT_GE(played.depthFrames[i], 0) << "frame " << i;
            if (i > 0) {
                EXPECT_GT(played.depthFrames[i], played.depthFrames[i - 1]) << "frame " << i;
            }
        }
    }
}

TEST(RecordingFile, RefusesWhatIsNoRecording)
{
    const TemporaryFolder folder;
    const std::string recording = contentOf(recorded(folder, Ending::finished));
    ASSERT_GT(recording.size(), 24u);
    std::mt19937 random(7);
    std::string noise(65536, '\0');
    for (auto& byte : noise) {
        byte = static_cast<char>(random());
    }
    std::vector<unsigned char> png;
    cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar(10, 20, 30)), png);
    const std::string header = recording.substr(0, 24);
    std::string newerVersion = recording;
    newerVersion[6] = 2;
    std::string manyStreams = recording;
    putU32(manyStreams, 20, 0x7ffffffe);

    struct NotRecording {
        const char* what;
        std::function<void(const std::string& path)> make;
        State state;
        int error;
    };
    const NotRecording cases[] = {
        {"no such file", [](const std::string&) {}, State::unreadable, ENOENT},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, State::unreadable,
         EISDIR},
        {"an empty file", [](const std::string& path) { writeFile(path, ""); }, State::notRecording, 0},
        {"a text file", [](const std::string& path) { writeFile(path, "frame 1 of 30\n"); }, State::notRecording, 0},
        {"a PNG image", [&](const std::string& path) { writeFile(path, std::string(png.begin(), png.end())); },
         State::notRecording, 0},
        {"random bytes", [&](const std::string& path) { writeFile(path, noise); }, State::notRecording, 0},
        {"the file header alone", [&](const std::string& path) { writeFile(path, header); }, State::notRecording, 0},
        {"the file header and random bytes", [&](const std::string& path) { writeFile(path, header + noise); },
         State::notRecording, 0},
        {"a newer file format", [&](const std::string& path) { writeFile(path, newerVersion); }, State::notRecording,
         0},
        // The player allocates a table of that many streams and aborts.
        {"a header naming 2^31 streams", [&](const std::string& path) { writeFile(path, manyStreams); },
         State::notRecording, 0},
        // The player reads the whole record into its buffer, past its end.
        {"a first record claiming 2 GB",
         [&](const std::string& path) { writeFile(path, header + recordClaiming(streamRecord, 0x7fffffff, 0)); },
         State::notRecording, 0},
        {"a first record larger than the player's buffer, with the bytes there",
         [&](const std::string& path) {
             writeFile(path, header + recordClaiming(streamRecord, beyondPlayerBuffer, 0));
             std::filesystem::resize_file(path, beyondPlayerBuffer + 4096);
         },
         State::notRecording, 0},
    };
    for (const auto& notRecording : cases) {
        SCOPED_TRACE(notRecording.what);
        const TemporaryFolder place;
        const auto path = place.file("input.oni");
        notRecording.make(path);
        const auto check = checkRecording(path);
        EXPECT_EQ(check.state, notRecording.state);
        EXPECT_EQ(check.error, notRecording.error);
        EXPECT_EQ(check.depthFrames, 0);
        EXPECT_EQ(check.colorFrames, 0);
        const auto target = place.file("mended.oni");
        const auto mended = mendRecording(path, target);
        EXPECT_EQ(mended.state, MendResult::State::notMendable);
        EXPECT_EQ(mended.source.state, notRecording.state);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST(RecordingFile, MendingIntoAFolderThatCannotBeWrittenLeavesNothing)
{
    const TemporaryFolder folder;
    const auto file = recorded(folder, Ending::killed);
    ASSERT_EQ(checkRecording(file).state, State::endsEarly);
    const auto mended = mendRecording(file, folder.file("no/such/folder/mended.oni"));
    EXPECT_EQ(mended.state, MendResult::State::cannotWrite);
    EXPECT_EQ(mended.error, ENOENT);
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"take.oni"});
}

}  // namespace

namespace {

struct DepthCodeCase {
    const char* name;
    std::vector<unsigned char> bytes;
    std::size_t pixels;
    std::optional<std::vector<std::uint16_t>> expected;
};

void PrintTo(const DepthCodeCase& c, std::ostream* os)
{
    *os << c.name;
}

// A table of 0, 1000 and 1001; the first pixel is the table's second value.
std::vector<unsigned char> withTable(std::vector<unsigned char> codes)
{
    codes.insert(codes.begin(), {3, 0, 0, 0, 0xE8, 0x03, 0xE9, 0x03, 1, 0});
    return codes;
}

class DepthCode : public ::testing::TestWithParam<DepthCodeCase> {};

// The lossless depth code read with every step bounded: what the recorder writes decodes to its
// pixels, and anything that would read past the data or the table, or make more or fewer pixels
// than the frame has, is refused.
TEST_P(DepthCode, DecodesWhatTheRecorderWritesAndRefusesTheRest)
{
    const DepthCodeCase& c = GetParam();
    EXPECT_EQ(decompressDepth16zt(c.bytes.data(), c.bytes.size(), c.pixels), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DepthCode,
                         ::testing::Values(
                             // Two unchanged, +1, -1 in a byte, then a pair unchanged twice over.
                             DepthCodeCase{"small changes and runs", withTable({0x66, 0x5F, 0xC1, 0xE1}), 7,
                                           std::vector<std::uint16_t>{1000, 1000, 1000, 1001, 1000, 1000, 1000}},
                             DepthCodeCase{"an absolute value", withTable({0xFF, 0x00, 0x02, 0x7D}), 3,
                                           std::vector<std::uint16_t>{1000, 1001, 1000}},
                             DepthCodeCase{"a value beyond the table", withTable({0xFF, 0x00, 0x05}), 2, std::nullopt},
                             DepthCodeCase{"a change below the table", withTable({0xFF, 0xFF}), 2, std::nullopt},
                             DepthCodeCase{"cut after its escape", withTable({0xFF}), 2, std::nullopt},
                             DepthCodeCase{"cut inside an absolute value", withTable({0x6F, 0x00}), 3, std::nullopt},
                             DepthCodeCase{"more pixels than the frame", withTable({0xEF}), 7, std::nullopt},
                             DepthCodeCase{"fewer pixels than the frame", withTable({0x66}), 4, std::nullopt},
                             DepthCodeCase{"a table longer than the data", {200, 0, 1, 0}, 1, std::nullopt},
                             // A damaged file's mode may claim any size: refused before anything is made for it.
                             DepthCodeCase{"more pixels than its bytes can make", withTable({0xEF}),
                                           std::size_t{1} << 60, std::nullopt},
                             DepthCodeCase{"nothing", {}, 1, std::nullopt}),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
