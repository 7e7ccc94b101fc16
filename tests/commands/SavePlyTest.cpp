// The cloud saved as PLY: with the key from the window, and with --save-ply without one. Each
// file is read back through VTK's own reader and held against the virtual camera's scene.
#include "ScenePly.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Environment smallScene = {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}};
const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";
const std::string fiveFpsMode = "Depth VideoMode: 160 x 120 @ 5 FPS, Unit is 1mm\n";
const std::string noRegistration = "ERROR: ImageRegistration mode is not supported\n\n";

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scene frames a file may be, after checking it point by point; empty after a failure.
std::vector<int> sceneFramesOf(const fs::path& file, int width, int height, SceneColors colors)
{
    const PlyCloud cloud = readPly(file);
    if (!cloud.error.empty()) {
        ADD_FAILURE() << cloud.error;
        return {};
    }
    EXPECT_EQ(plyHeaderFault(cloud.header, width * height), "") << file;
    const SceneMatch match = matchScene(cloud, width, height, colors);
    EXPECT_FALSE(match.frames.empty()) << file << ": " << match.firstFaults;
    EXPECT_EQ(match.faults, 0) << file << ": " << match.firstFaults;
    return match.faults == 0 ? match.frames : std::vector<int>{};
}

bool holds(const std::vector<int>& frames, int frame)
{
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// True when the files are consecutive frames of the scene, each once: the sphere's path seen
// frame after frame from some frame on.
bool consecutive(const std::vector<std::vector<int>>& framesOfFiles)
{
    const int period = 120;
    for (int start = 0; start < period; ++start) {
        bool fits = true;
        for (std::size_t k = 0; k < framesOfFiles.size() && fits; ++k) {
            fits = holds(framesOfFiles[k], (start + static_cast<int>(k)) % period);
        }
        if (fits) {
            return true;
        }
    }
    return false;
}

struct KeyCase {
    const char* name;
    Environment settings;
    std::string startOutput;
    SceneColors colors;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloudKey : public ::testing::TestWithParam<KeyCase> {};

// Paused, the picture stays while the camera's frames keep coming: two saves then hold the same
// cloud, the one on screen, in its colours.
TEST_P(CloudKey, SavesTheCloudOnScreen)
{
    const KeyCase& c = GetParam();
    TemporaryFolder folder;
    WindowedRun run = startViewerWindow(c.settings, folder.path());
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "space");
    waitForStill(*run.window, 0.0005, 10s);
    sendKey(*run.window, "x");
    ASSERT_TRUE(run.process->waitForOut("Saved ", 20s)) << run.process->out();
    std::this_thread::sleep_for(1s);
    sendKey(*run.window, "x");
    const std::string saved = "Saved 19200 points to ";
    const auto savedTwice = [&] {
        const std::string out = run.process->out();
        const auto first = out.find(saved);
        return first != std::string::npos && out.find(saved, first + 1) != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!savedTwice() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->err(), "");

    const std::string out = run.process->out();
    const std::string file = "(cloud-\\d{8}-\\d{6}-\\d{3}\\.ply)";
    const std::regex lines(c.startOutput + saved + file + "\n" + saved + file + "\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(out, match, lines)) << out;
    ASSERT_NE(match[1].str(), match[2].str());
    EXPECT_EQ(entriesOf(folder.path()), (std::vector<std::string>{match[1].str(), match[2].str()}));
    EXPECT_FALSE(sceneFramesOf(folder.path() / match[1].str(), 160, 120, c.colors).empty());
    EXPECT_TRUE(contentOf(folder.path() / match[1].str()) == contentOf(folder.path() / match[2].str()))
        << "the two saves of one paused picture differ";
}

Environment withoutRegistration()
{
    Environment settings = smallScene;
    settings.emplace_back("VIRTUALCAM_REGISTRATION", "unsupported");
    return settings;
}

INSTANTIATE_TEST_SUITE_P(Colours, CloudKey,
                         ::testing::Values(KeyCase{"colourCamera", smallScene, smallMode, SceneColors::camera},
                                           KeyCase{"falseColour", withoutRegistration(), smallMode + noRegistration,
                                                   SceneColors::depth}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A working folder that has gone: one line saying so, and the viewer goes on showing the camera.
TEST(CloudKeyUnwritable, SaysSoAndGoesOn)
{
    TemporaryFolder folder;
    const fs::path gone = folder.path() / "gone";
    fs::create_directory(gone);
    WindowedRun run = startViewerWindow(smallScene, gone);
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    fs::remove(gone);
    sendKey(*run.window, "x");
    EXPECT_TRUE(run.process->waitForOut("ERROR: Cannot save", 20s)) << run.process->out();
    const cv::Mat after = captureAfter(*run.window, 0ms);
    EXPECT_GT(waitForChange(*run.window, after, 0.001, 10s), 0.001) << "the viewer stopped showing the camera";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    const std::regex lines(
        smallMode + "ERROR: Cannot save the cloud to cloud-\\d{8}-\\d{6}-\\d{3}\\.ply: No such file or directory\n\n");
    EXPECT_TRUE(std::regex_match(run.process->out(), lines)) << run.process->out();
    EXPECT_EQ(run.process->err(), "");
}

// A recording made from the virtual camera: one file per recorded frame, in order, each the
// scene's frame to the point and colour, with no display at all; --frames takes the first ones.
TEST(SavePly, WritesEveryFrameOfARecordingWithoutADisplay)
{
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), smallScene, smallMode);
    ASSERT_FALSE(recording.file.empty());
    const fs::path clouds = folder.path() / "clouds" / "all";

    auto saver = startViewerWithoutDisplay({}, {"--save-ply", clouds.string(), recording.file.string()});
    ASSERT_TRUE(saver->waitForExit(120s)) << "still running; stderr: " << saver->err();
    EXPECT_EQ(saver->exitCode(), 0);
    EXPECT_EQ(saver->out(), smallMode);
    EXPECT_EQ(saver->err(), progressLines(recording.frames));
    ASSERT_EQ(entriesOf(clouds), numberedFiles(recording.frames));
    std::vector<std::vector<int>> frames;
    for (const std::string& name : entriesOf(clouds)) {
        frames.push_back(sceneFramesOf(clouds / name, 160, 120, SceneColors::camera));
    }
    std::ostringstream seen;
    for (const std::vector<int>& candidates : frames) {
        seen << (candidates.empty() ? -1 : candidates.front()) << ' ';
    }
    EXPECT_TRUE(consecutive(frames)) << "not the recorded frames, each once, in order: scene frames " << seen.str();

    // A recording plays as it was recorded: its modes, mirroring and colours are not the user's to choose.
    const std::vector<std::vector<std::string>> settings{
        {"--depth-mode", "160x120@30"}, {"--color-mode", "160x120@30"}, {"--mirror", "on"},
        {"--no-registration"},          {"--auto-exposure", "off"},     {"--auto-white-balance", "off"}};
    for (const std::vector<std::string>& asked : settings) {
        const std::string& option = asked.front();
        std::vector<std::string> arguments{"--save-ply", (folder.path() / "none").string()};
        arguments.insert(arguments.end(), asked.begin(), asked.end());
        arguments.push_back(recording.file.string());
        auto refused = startViewerWithoutDisplay({}, arguments);
        ASSERT_TRUE(refused->waitForExit(60s)) << option;
        EXPECT_EQ(refused->exitCode(), 2) << option;
        EXPECT_EQ(refused->out(), "") << option;
        EXPECT_EQ(refused->err().rfind(std::string("ERROR: ") + option
                                           + " cannot apply to a recording: it plays as it was recorded\n\nShows",
                                       0),
                  0u)
            << refused->err();
    }
    EXPECT_FALSE(fs::exists(folder.path() / "none"));

    const fs::path firstThree = folder.path() / "first";
    auto limited =
        startViewerWithoutDisplay({}, {"--save-ply", firstThree.string(), "--frames", "3", recording.file.string()});
    ASSERT_TRUE(limited->waitForExit(60s)) << "still running; stderr: " << limited->err();
    EXPECT_EQ(limited->exitCode(), 0);
    EXPECT_EQ(limited->err(), progressLines(3));
    ASSERT_EQ(entriesOf(firstThree), numberedFiles(3));
    for (const std::string& name : entriesOf(firstThree)) {
        EXPECT_TRUE(contentOf(firstThree / name) == contentOf(clouds / name)) << name;
    }
}

// A camera's frames, coloured by the colour frame taken with each depth frame.
TEST(SavePly, WritesTheGivenNumberOfCameraFrames)
{
    TemporaryFolder folder;
    auto saver = startViewerWithoutDisplay(smallScene, {"--save-ply", folder.path().string(), "--frames", "4"});
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running; stderr: " << saver->err();
    EXPECT_EQ(saver->exitCode(), 0);
    EXPECT_EQ(saver->out(), smallMode);
    EXPECT_EQ(saver->err(), progressLines(4));
    ASSERT_EQ(entriesOf(folder.path()), numberedFiles(4));
    for (const std::string& name : entriesOf(folder.path())) {
        EXPECT_FALSE(sceneFramesOf(folder.path() / name, 160, 120, SceneColors::camera).empty()) << name;
    }
}

// The camera's other modes and settings, without a window as with one.
struct SettingsCase {
    const char* name;
    std::vector<std::string> arguments;
    SceneColors colors;
};

void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavePlySettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SavePlySettings, WritesTheCameraFramesInTheModeChosen)
{
    const SettingsCase& c = GetParam();
    TemporaryFolder folder;
    Environment settings = smallScene;
    settings.push_back({"VIRTUALCAM_DEPTH_MODES", "80x60@60"});
    settings.push_back({"VIRTUALCAM_COLOR_MODES", "80x60@60"});
    std::vector<std::string> arguments{"--save-ply", folder.path().string(), "--frames", "2"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    auto saver = startViewerWithoutDisplay(settings, arguments);
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running; stderr: " << saver->err();
    EXPECT_EQ(saver->exitCode(), 0) << saver->err();
    EXPECT_EQ(saver->out(), "Depth VideoMode: 80 x 60 @ 60 FPS, Unit is 1mm\n");
    ASSERT_EQ(entriesOf(folder.path()), numberedFiles(2));
    for (const std::string& name : entriesOf(folder.path())) {
        EXPECT_FALSE(sceneFramesOf(folder.path() / name, 80, 60, c.colors).empty()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SavePlySettings,
    ::testing::Values(
        SettingsCase{"bothModes", {"--depth-mode", "80x60@60", "--color-mode", "80x60@60:rgb888"}, SceneColors::camera},
        SettingsCase{"withoutRegistration", {"--depth-mode", "80x60@60:1mm", "--no-registration"}, SceneColors::depth},
        SettingsCase{"colourSettings",
                     {"--depth-mode", "80x60@60", "--color-mode", "80x60@60", "--auto-exposure", "off",
                      "--auto-white-balance", "on", "--mirror", "off"},
                     SceneColors::camera}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct FieldOfViewCase {
    const char* name;
    Environment settings;
    std::vector<std::string> options;
    int points;  // in each file: the pixels whose point is not NaN
};

void PrintTo(const FieldOfViewCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavePlyFieldOfView : public ::testing::TestWithParam<FieldOfViewCase> {};

// A field of view that is missing or no angle: the clouds are written, empty ones too, and their
// headers claim no field of view and no intrinsics.
TEST_P(SavePlyFieldOfView, ClaimsNoIntrinsicsItDoesNotHave)
{
    const FieldOfViewCase& c = GetParam();
    TemporaryFolder folder;
    Environment settings = smallScene;
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    std::vector<std::string> arguments{"--save-ply", folder.path().string(), "--frames", "2"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    auto saver = startViewerWithoutDisplay(settings, arguments);
    ASSERT_TRUE(saver->waitForExit(60s)) << saver->err();
    ASSERT_EQ(saver->exitCode(), 0) << saver->out();
    ASSERT_EQ(entriesOf(folder.path()), numberedFiles(2));
    for (const std::string& name : numberedFiles(2)) {
        const PlyCloud cloud = readPly(folder.path() / name);
        ASSERT_EQ(cloud.error, "") << name;
        EXPECT_EQ(static_cast<int>(cloud.points.size()), c.points) << name;
        EXPECT_NE(cloud.header.find("comment fov_deg: unknown\ncomment intrinsics_px: unknown\n"), std::string::npos)
            << cloud.header;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SavePlyFieldOfView,
    ::testing::Values(
        FieldOfViewCase{"missing", {{"VIRTUALCAM_FAIL", "fov"}}, {}, 19200},
        // An infinite angle leaves the library's depth model no point but NaN ones.
        FieldOfViewCase{"notAnAngle", {{"VIRTUALCAM_HFOV", "0.011"}, {"VIRTUALCAM_VFOV", "-3.2e168"}}, {}, 0},
        FieldOfViewCase{
            "notAnAngleAndEmpty", {{"VIRTUALCAM_HFOV", "0"}, {"VIRTUALCAM_VFOV", "0.7"}}, {"--range", "20:30"}, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct FailureCase {
    const char* name;
    Environment settings;
    std::vector<std::string> arguments;  // "{folder}" stands for the test's folder
    int exitCode;
    std::string out;  // a regular expression for all of standard output
    std::string errPart;
    std::vector<std::string> left;  // what the folder then holds, besides notes.txt
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavePlyFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SavePlyFailure, SaysWhyAndExits)
{
    const FailureCase& c = GetParam();
    TemporaryFolder folder;
    std::ofstream(folder.path() / "notes.txt") << "a file, not a folder\n";
    const std::vector<std::string> arguments = inFolder(c.arguments, folder.path());
    auto saver = startViewerWithoutDisplay(c.settings, arguments);
    ASSERT_TRUE(saver->waitForExit(60s)) << "still running; stdout: " << saver->out();
    EXPECT_EQ(saver->exitCode(), c.exitCode);
    EXPECT_TRUE(std::regex_match(saver->out(), std::regex(c.out))) << saver->out();
    EXPECT_NE(saver->err().find(c.errPart), std::string::npos) << saver->err();
    std::vector<std::string> left = c.left;
    left.push_back("notes.txt");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(entriesOf(folder.path()), left);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SavePlyFailure,
    ::testing::Values(
        FailureCase{"fileInTheFoldersPlace",
                    smallScene,
                    {"--save-ply", "{folder}/notes.txt", "--frames", "2"},
                    1,
                    "ERROR: Cannot write to .*/notes\\.txt: Not a directory\n\n",
                    "",
                    {}},
        FailureCase{"underAFile",
                    smallScene,
                    {"--save-ply", "{folder}/notes.txt/clouds", "--frames", "2"},
                    1,
                    "ERROR: Cannot write to .*/notes\\.txt/clouds: Not a directory\n\n",
                    "",
                    {}},
        FailureCase{"cameraWithoutFrameCount",
                    smallScene,
                    {"--save-ply", "{folder}/clouds"},
                    2,
                    "",
                    "ERROR: A camera needs --frames N\n\nShows a depth camera",
                    {}},
        FailureCase{"noFrameCount",
                    smallScene,
                    {"--save-ply", "{folder}/clouds", "--frames", "0"},
                    2,
                    "",
                    "Usage: depth-cloud-viewer",
                    {}},
        FailureCase{"framesWithoutSaving", smallScene, {"--frames", "2"}, 2, "", "Usage: depth-cloud-viewer", {}},
        FailureCase{"noDevice",
                    {{"VIRTUALCAM_DEVICE", "absent"}},
                    {"--save-ply", "{folder}/clouds", "--frames", "2"},
                    1,
                    "ERROR: Cannot open device: [\\s\\S]*",
                    "",
                    {}},
        FailureCase{"notARecording",
                    {},
                    {"--save-ply", "{folder}/clouds", "{folder}/notes.txt"},
                    1,
                    "ERROR: \\S+/notes\\.txt is not an OpenNI2 recording\n\n",
                    "",
                    {}},
        FailureCase{"modeNotOffered",
                    smallScene,
                    {"--save-ply", "{folder}/clouds", "--frames", "2", "--depth-mode", "320x240@60"},
                    2,
                    "",
                    "ERROR: --depth-mode: the device's depth modes are 160x120@30:1mm\n\nShows",
                    {}},
        FailureCase{
            "unsupportedSettings",
            {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_FAIL", "mirroring,auto-exposure,auto-white-balance"}},
            {"--save-ply", "{folder}/clouds", "--frames", "1", "--mirror", "on", "--auto-exposure", "on",
             "--auto-white-balance", "off"},
            0,
            smallMode
                + "The device does not support --mirror; going on without it\n"
                  "The device does not support --auto-exposure; going on without it\n"
                  "The device does not support --auto-white-balance; going on without it\n",
            "frame 1 of 1\n",
            {"clouds"}},
        FailureCase{"colourSettingWithoutColourCamera",
                    {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_COLOR", "absent"}},
                    {"--save-ply", "{folder}/clouds", "--frames", "1", "--auto-exposure", "on"},
                    0,
                    smallMode
                        + "ERROR: Cannot create color stream on device\n\n"
                          "The device does not support --auto-exposure; going on without it\n",
                    "frame 1 of 1\n",
                    {"clouds"}},
        FailureCase{"exportToAFile",
                    smallScene,
                    {"--export", "{folder}/notes.txt", "--frames", "2"},
                    1,
                    "ERROR: Cannot write to .*/notes\\.txt: Not a directory\n\n",
                    "",
                    {}},
        FailureCase{"exportOfACameraWithoutFrameCount",
                    smallScene,
                    {"--export", "{folder}/frames", "--format", "tum"},
                    2,
                    "",
                    "ERROR: A camera needs --frames N\n\nShows a depth camera",
                    {}},
        FailureCase{"exportOfACameraThatStopsSending",
                    // Five frames a second: a reader that starts late on a busy
                    // machine still finds the camera's frames.
                    {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_FRAMES", "2"}, {"VIRTUALCAM_FPS", "5"}},
                    {"--export", "{folder}/frames", "--frames", "4"},
                    1,
                    fiveFpsMode + "ERROR: No frame came for 5 seconds after frame [12] of 4\n\n",
                    "frame 1 of 4\n",
                    {"frames"}},
        FailureCase{"partOfACamera",
                    smallScene,
                    {"--export", "{folder}/frames", "--frames", "2", "--to", "5"},
                    2,
                    "",
                    "ERROR: --from and --to take a part of a recording, not of a camera\n\nShows",
                    {}},
        FailureCase{"exportWithoutAFieldOfView",
                    {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_FAIL", "fov"}},
                    {"--export", "{folder}/frames", "--frames", "2"},
                    1,
                    smallMode
                        + "ERROR: Cannot read the depth field of view: every point lies on the "
                          "camera's axis \\(X = Y = 0\\), the frustum marker is flat and no file claims "
                          "intrinsics\n\n"
                          "ERROR: Cannot write \\S+/frames/camera_intrinsic\\.json: the source gives no "
                          "field of view to work its intrinsics out from\n\n",
                    "",
                    {"frames"}},
        FailureCase{"cameraStopsSending",
                    // Five frames a second: a reader that starts late on a busy
                    // machine still finds the camera's frames.
                    {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}, {"VIRTUALCAM_FRAMES", "2"}, {"VIRTUALCAM_FPS", "5"}},
                    {"--save-ply", "{folder}/clouds", "--frames", "4"},
                    1,
                    // A slow reader may still miss one of a camera's frames.
                    fiveFpsMode + "ERROR: No frame came for 5 seconds after frame [12] of 4\n\n",
                    "frame 1 of 4\n",
                    {"clouds"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Stepping a paused recording, seen through the cloud the save key writes at each step: a step on
// from the file shows its next frame (the scene's frames follow one another), and a step back and
// on again shows the very cloud it left. Clouds rather than the screen: at the ends of its swing
// the scene's sphere moves too little in one frame for the picture to show it.
TEST(Step, MovesAPausedRecordingOneFrameForwardAndBack)
{
    TemporaryFolder folder;
    const KeyRecording recording = recordWithKey(folder.path(), smallScene, smallMode);
    ASSERT_FALSE(recording.file.empty());
    TemporaryFolder clouds;
    WindowedRun run = startViewerWindow({}, clouds.path(), 30s, {recording.file.string()});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "space");
    waitForStill(*run.window, 0.0005, 10s);

    // Each step is followed by a save; the files are told apart by their order of saving.
    const std::vector<const char*> steps{"", "period", "comma", "period", "period", "comma", "comma"};
    std::vector<fs::path> saved;
    // The saved files, without the temporary one a save writes before renaming it.
    const auto savedFiles = [&] {
        std::vector<std::string> names;
        for (const std::string& name : entriesOf(clouds.path()))
            if (name.rfind("cloud-", 0) == 0)
                names.push_back(name);
        return names;
    };
    for (const char* step : steps) {
        if (*step != '\0') {
            sendKey(*run.window, step);
            waitForStill(*run.window, 0.0005, 10s);
        }
        const auto before = savedFiles().size();
        sendKey(*run.window, "x");
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (savedFiles().size() == before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        std::vector<std::string> names = savedFiles();
        ASSERT_EQ(names.size(), before + 1) << "no cloud saved after " << step;
        // The names hold the time to the millisecond; a second save in the same one would overwrite.
        std::this_thread::sleep_for(20ms);
        for (const std::string& name : names) {
            const fs::path path = clouds.path() / name;
            if (std::find(saved.begin(), saved.end(), path) == saved.end()) {
                saved.push_back(path);
            }
        }
    }
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    EXPECT_EQ(run.process->err(), "");

    // Paused at frame b: b, b+1, b, b+1, b+2, b+1, b.
    ASSERT_EQ(saved.size(), steps.size());
    const auto same = [&](std::size_t a, std::size_t b) { return contentOf(saved[a]) == contentOf(saved[b]); };
    // The frame paused at was coloured by the colour frame that had arrived while playing, which
    // may be the one before its own; a step gives it the colour frame recorded with it. So its
    // points are compared, and the steps' clouds whole.
    const auto samePoints = [&](std::size_t a, std::size_t b) {
        const PlyCloud first = readPly(saved[a]);
        const PlyCloud second = readPly(saved[b]);
        return first.error.empty() && second.error.empty() && first.points.size() == second.points.size()
               && std::equal(first.points.begin(), first.points.end(), second.points.begin(),
                             [](const cv::Vec3f& p, const cv::Vec3f& q) { return std::memcmp(&p, &q, sizeof p) == 0; });
    };
    EXPECT_TRUE(samePoints(0, 2)) << "a step back after a step on is not the cloud paused at";
    EXPECT_TRUE(same(1, 3)) << "on again is not the cloud of the first step";
    EXPECT_TRUE(same(3, 5)) << "back from the file's next frame is not the one before it";
    EXPECT_TRUE(samePoints(0, 6)) << "two steps back are not the cloud paused at";
    EXPECT_TRUE(same(2, 6)) << "two ways back to the frame paused at are not the same cloud";
    EXPECT_FALSE(same(0, 1)) << "a step on shows the cloud paused at";
    // Each step on shows exactly the file's next frame, the first after the pause too.
    std::vector<std::vector<int>> frames;
    for (const std::size_t k : {1u, 4u}) {
        frames.push_back(sceneFramesOf(saved[k], 160, 120, SceneColors::camera));
    }
    EXPECT_TRUE(consecutive(frames)) << "the steps on are not the file's frames one after another";
}

}  // namespace
