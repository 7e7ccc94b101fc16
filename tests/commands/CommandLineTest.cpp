/*
 * Runs the viewer as a separate process and checks how it answers its command line: exit code,
 * standard output, standard error, and whether a window appears. A table of rows drives one
 * parameterized test for command lines that must end by themselves, with files prepared in a fresh
 * folder and that folder's path put into the row's texts before they are used. A second
 * parameterized test takes command lines that do open a window, waits for the cloud and quits by
 * key. The last test reads the help text itself and checks its layout.
 */
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;

// The start-up line of a camera in its 640 x 480 mode, the whole of what a plain viewing run may
// print. It is a std::string rather than a literal so that a row can put it in front of a further
// message with +, as colorModeRefused does. It has to stay defined above the rows that use it.
const std::string fullMode = "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n";

// One command line and the answer expected to it. The rows are braced lists filled in the order of
// the fields, so a field moved or inserted here shifts the meaning of every row below; a new one
// belongs at the end.
struct ExitCase {
    // Becomes the last part of the test's name, as in
    // Rows/CommandLineExit.AnswersAndExits/missingFile. GoogleTest therefore needs it to be unique
    // among the rows and made of letters and digits only.
    const char* name;
    // The viewer's arguments without the program name, one string for each. An option and its
    // value are two entries unless the row is about the joined form, such as "--frames=-2" or
    // "--save-ply=".
    std::vector<std::string> arguments;
    // Environment variables for this run alone. They let one command line have different answers:
    // --list with no settings names the virtual camera, while --list with VIRTUALCAM_DEVICE set to
    // absent says that no device was found, and both exit with 0.
    Environment settings;
    // The rows follow one scheme: 0 for a request that was answered, 1 for a device or file that
    // could not be used, 2 for a command line that is refused. Asking for 320x240@30 where only
    // 320x240@60 and 640x480@30 are offered gives 2; asking for the offered 320x240@60 and having
    // the device refuse it gives 1. With --all and no device the code is 1, though --list gives 0
    // for the same message.
    int exitCode;
    // Only the beginning is compared, so a row can stop where the wording is not its concern:
    // "ERROR: Cannot open device: " leaves the reason open, while a text ending in a newline fixes
    // its last line in full. An empty string matches whatever was printed, so a row with no
    // expectation in either text would leave standard output unchecked.
    std::string outStart;  // what standard output begins with; "{folder}" stands for the test's folder
    // Searched for as it stands: the test does not put the folder's path into this text, so
    // "{folder}" here would be looked for literally. A row that sets it also demands an empty
    // standard output, and so leaves outStart empty. Texts ending in "\n\nShows" check as well
    // that the help follows the complaint after a blank line.
    std::string errPart;   // what standard error contains; empty: nothing at all
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExitCase. Without it a failing row would be described by a dump of the struct's bytes instead of
// its name.
void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds nothing of its own; it ties the row type to the suite name that TEST_P and
// INSTANTIATE_TEST_SUITE_P share. What a row needs is made inside the test body, so no row sees
// files left by another.
class CommandLineExit : public ::testing::TestWithParam<ExitCase> {};

// Each ends with no window and its exit code.
TEST_P(CommandLineExit, AnswersAndExits)
{
    // A reference is enough, as GoogleTest keeps the row alive while its test runs.
    const ExitCase& c = GetParam();
    // Declared before the viewer, so it is destroyed after it and the folder object outlasts the
    // process object that was given its paths.
    TemporaryFolder folder;
    // A file with a recording's ending but plain text inside, for the row that expects "is not an
    // OpenNI2 recording". The unnamed stream is destroyed at the end of the statement, which
    // writes and closes the file before the viewer starts; a named one could still hold the text
    // in its buffer.
    std::ofstream(folder.path() / "notes.oni") << "not a recording\n";
    // An extrinsics file whose fault is on its second line: a pose row with three numbers where
    // four are needed. The extrinsicsDamaged row expects exactly that line number and reason, so a
    // line added in front here would change the expected message.
    std::ofstream(folder.path() / "bad.txt") << "camera virtualcam://1\n1 0 0\n";
    // A folder that has a recording's name, so the ending alone does not tell it from a file. The
    // folderAsRecording row expects "Is a directory" for it, not the message for a file that is no
    // recording.
    std::filesystem::create_directory(folder.path() / "take.oni");
    // The folder's path is known only now, while the rows are written beforehand; hence the
    // placeholder in them. "{folder}/absent.oni" becomes a path in this test's folder, and since
    // nothing creates that file, it is certain to be missing.
    const std::vector<std::string> arguments = inFolder(c.arguments, folder.path());
    auto viewer = startViewer(c.settings, {}, arguments);
    // Looked for before waiting for the exit, because a window shown by mistake would be gone once
    // the process had ended. It is an EXPECT, so the exit code and the output are still reported
    // when a window did appear.
    EXPECT_FALSE(waitForWindow("Point Cloud", 5s, *viewer)) << "a window was shown";
    // Ends the test on failure, since the exit code and the complete output exist only after the
    // process has ended. What was printed so far goes into the message to show where the viewer
    // got stuck.
    ASSERT_TRUE(viewer->waitForExit(20s)) << "still running; stdout: " << viewer->out();
    EXPECT_EQ(viewer->exitCode(), c.exitCode);
    const std::string out = viewer->out();
    // The message may name the folder too, so it gets the same replacement as the arguments. The
    // helper works on a list, which is why the one string is wrapped in a list and taken out again
    // as a copy.
    const std::string outStart = inFolder({c.outStart}, folder.path()).front();
    // Compares just the first outStart.size() characters. If the output is shorter than that,
    // compare uses what there is and gives a nonzero result, so output that was cut off fails
    // instead of passing as a partial match.
    EXPECT_EQ(out.compare(0, outStart.size(), outStart), 0) << out;
    // An answer comes on exactly one of the two streams. Rows with exit code 0 or 1 expect it on
    // standard output, errors such as a missing recording included, and standard error must then
    // be empty. Rows with exit code 2 take the other branch.
    if (c.errPart.empty()) {
        EXPECT_EQ(viewer->err(), "");
    } else {
        // The text may stand anywhere in standard error, so "Usage: depth-cloud-viewer" is found
        // whatever complaint comes before it.
        EXPECT_NE(viewer->err().find(c.errPart), std::string::npos) << viewer->err();
        // A refused command line must leave standard output untouched, so that a program reading
        // it does not take the complaint for a result.
        EXPECT_EQ(out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CommandLineExit,
    ::testing::Values(
        // A recording is said to be missing, or a folder, as its reader says it.
        ExitCase{"missingFile",
                 {"{folder}/absent.oni"},
                 {},
                 1,
                 "ERROR: Cannot read {folder}/absent.oni: No such file or directory\n\n",
                 ""},
        ExitCase{"missingFileSaved",
                 {"--save-ply", "{folder}/c", "{folder}/absent.ONI"},
                 {},
                 1,
                 "ERROR: Cannot read {folder}/absent.ONI: No such file or directory\n\n",
                 ""},
        ExitCase{"folderAsRecording",
                 {"--export", "{folder}/e", "{folder}/take.oni"},
                 {},
                 1,
                 "ERROR: Cannot read {folder}/take.oni: Is a directory\n\n",
                 ""},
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
        // Even where a value given before or after breaks its option's rule.
        ExitCase{"helpAfterAWrongValue", {"--frames", "0", "--help"}, {}, 0, "Shows a depth camera", ""},
        ExitCase{"helpBeforeAWrongValue", {"--help", "--range", "near:far"}, {}, 0, "Shows a depth camera", ""},
        ExitCase{"versionAfterAWrongValue", {"--range", "near:far", "--version"}, {}, 0, "depth-cloud-viewer ", ""},
        ExitCase{"unknownOption", {"--fast"}, {}, 2, "", "Usage: depth-cloud-viewer"},
        ExitCase{"sameDeviceTwice",
                 {"virtualcam://0", "virtualcam://0"},
                 {},
                 2,
                 "",
                 "ERROR: virtualcam://0 is given twice\n"},
        // Several are converted only once all have started.
        // One started before the other failed is closed as one alone is.
        ExitCase{"exportOfTwoSecondMissing",
                 {"--export", "{folder}/e", "--frames", "1", "virtualcam://0", "virtualcam://7"},
                 {},
                 1,
                 "[virtualcam://0] Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n[virtualcam://7] ERROR: Cannot "
                 "open device: ",
                 ""},
        ExitCase{"exportOfTwoOneMissing",
                 {"--export", "{folder}/e", "--frames", "1", "virtualcam://7", "virtualcam://0"},
                 {},
                 1,
                 "[virtualcam://7] ERROR: Cannot open device: ",
                 ""},
        ExitCase{"savePlyOfAll",
                 {"--save-ply", "{folder}/c", "--frames", "1", "--all"},
                 {},
                 2,
                 "",
                 "Usage: depth-cloud-viewer"},
        ExitCase{"frameReportOfTwo",
                 {"--frame-report", "{folder}/r", "virtualcam://0", "virtualcam://1"},
                 {},
                 2,
                 "",
                 "ERROR: --frame-report takes one DEVICE\n"},
        ExitCase{"frameReportOfAll",
                 {"--frame-report", "{folder}/r", "--all"},
                 {},
                 2,
                 "",
                 "ERROR: --frame-report takes one DEVICE\n"},
        ExitCase{"extrinsicsOfOne",
                 {"--extrinsics", "{folder}/x.txt", "virtualcam://0"},
                 {},
                 2,
                 "",
                 "ERROR: --extrinsics can only be used with several devices or --all\n"},
        ExitCase{"allAndDevice", {"--all", "virtualcam://0"}, {}, 2, "", "Usage: depth-cloud-viewer"},
        ExitCase{"allOfNone", {"--all"}, {{"VIRTUALCAM_DEVICE", "absent"}}, 1, "No device found\n", ""},
        // Each line of a camera's start-up says which camera it is.
        ExitCase{"oneOfTwoMissing",
                 {"virtualcam://0", "virtualcam://7"},
                 {},
                 1,
                 "[virtualcam://0] Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\n"
                 "[virtualcam://7] ERROR: Cannot open device: ",
                 ""},
        ExitCase{"extrinsicsDamaged",
                 {"--extrinsics", "{folder}/bad.txt", "virtualcam://0", "virtualcam://1"},
                 {{"VIRTUALCAM_DEVICES", "2"}},
                 1,
                 "Cannot read the extrinsics file {folder}/bad.txt: line 2: a row of a pose must be 4 numbers\n",
                 ""},
        ExitCase{"listAndDevice", {"--list", "virtualcam://0"}, {}, 2, "", "Usage: depth-cloud-viewer"},
        // Each option's complaint says its rule.
        ExitCase{"framesZero",
                 {"--save-ply", "{folder}/c", "--frames", "0"},
                 {},
                 2,
                 "",
                 "ERROR: --frames must be a whole number of at least 1\n\nShows"},
        ExitCase{"framesNotANumber",
                 {"--save-ply", "{folder}/c", "--frames", "3.5"},
                 {},
                 2,
                 "",
                 "ERROR: --frames must be a whole number of at least 1\n"},
        ExitCase{"framesNegative",
                 {"--save-ply", "{folder}/c", "--frames=-2"},
                 {},
                 2,
                 "",
                 "ERROR: --frames must be a whole number of at least 1\n"},
        ExitCase{"framesWithoutValue",
                 {"--save-ply", "{folder}/c", "--frames"},
                 {},
                 2,
                 "",
                 "ERROR: --frames must be a whole number of at least 1\n"},
        ExitCase{"framesWithoutSavePly",
                 {"--frames", "3"},
                 {},
                 2,
                 "",
                 "ERROR: --frames can only be used with --save-ply, --export, --measure-box or --scan\n"},
        ExitCase{"exportWithoutFolder", {"--export"}, {}, 2, "", "ERROR: --export must be followed by a folder\n"},
        ExitCase{
            "formatWithoutExport", {"--format", "tum"}, {}, 2, "", "ERROR: --format can only be used with --export\n"},
        ExitCase{"formatOfAnotherName",
                 {"--export", "{folder}/e", "--format", "obj"},
                 {},
                 2,
                 "",
                 "ERROR: --format must be one of images, tum, pcd, ply\n"},
        ExitCase{"formatForSavePly",
                 {"--save-ply", "{folder}/c", "--format", "pcd"},
                 {},
                 2,
                 "",
                 "ERROR: --format can only be used with --export\n"},
        ExitCase{"pcdUnitsOfAnotherName",
                 {"--export", "{folder}/e", "--format", "pcd", "--pcd-units", "mm"},
                 {},
                 2,
                 "",
                 "ERROR: --pcd-units must be m or camera\n"},
        ExitCase{"exportWithSavePly",
                 {"--export", "{folder}/e", "--save-ply", "{folder}/c"},
                 {},
                 2,
                 "",
                 "ERROR: --save-ply and --export cannot be used together\n"},
        ExitCase{"fromNotAPlaceNorATime",
                 {"--export", "{folder}/e", "--from", "1:75"},
                 {},
                 2,
                 "",
                 "ERROR: --from must be a frame's place (0 for the first) or a time MM:SS, MM:SS.mmm or H:MM:SS\n"},
        ExitCase{"toBeforeFrom",
                 {"--save-ply", "{folder}/c", "--from", "12", "--to", "5"},
                 {},
                 2,
                 "",
                 "ERROR: --to cannot come before --from\n"},
        ExitCase{"toWithoutConversion",
                 {"--to", "0:10"},
                 {},
                 2,
                 "",
                 "ERROR: --to can only be used with --save-ply, --export, --measure-box or --scan\n"},
        ExitCase{"pcdUnitsForImages",
                 {"--export", "{folder}/e", "--pcd-units", "camera"},
                 {},
                 2,
                 "",
                 "ERROR: --pcd-units can only be used with --format pcd\n"},
        ExitCase{"rendererWithExport",
                 {"--export", "{folder}/e", "--frames", "1", "--renderer", "vtk"},
                 {},
                 2,
                 "",
                 "ERROR: --export and --renderer cannot be used together\n"},
        ExitCase{"savePlyWithoutFolder", {"--save-ply"}, {}, 2, "", "ERROR: --save-ply must be followed by a folder\n"},
        ExitCase{"savePlyTwice",
                 {"--save-ply", "{folder}/a", "--save-ply", "{folder}/b"},
                 {},
                 2,
                 "",
                 "ERROR: --save-ply may be given only once\n"},
        ExitCase{"repairWithoutFile", {"--repair"}, {}, 2, "", "ERROR: --repair must be followed by a file\n"},
        ExitCase{"listWithDevice",
                 {"--list", "virtualcam://0"},
                 {},
                 2,
                 "",
                 "ERROR: DEVICE and --list cannot be used together\n"},
        ExitCase{"depthModeWithoutRate",
                 {"--depth-mode", "320x240"},
                 {},
                 2,
                 "",
                 "ERROR: --depth-mode must be a video mode WxH@FPS (for example 320x240@60), optionally followed by "
                 ":FORMAT"},
        ExitCase{"colorModeUnknownFormat",
                 {"--color-mode", "640x480@30:rgb"},
                 {},
                 2,
                 "",
                 "ERROR: --color-mode must be a video mode WxH@FPS"},
        ExitCase{"mirrorNeitherOnNorOff", {"--mirror", "yes"}, {}, 2, "", "ERROR: --mirror must be on or off\n"},
        ExitCase{"autoExposureNeitherOnNorOff",
                 {"--auto-exposure", "1"},
                 {},
                 2,
                 "",
                 "ERROR: --auto-exposure must be on or off\n"},
        ExitCase{"autoWhiteBalanceNeitherOnNorOff",
                 {"--auto-white-balance", "auto"},
                 {},
                 2,
                 "",
                 "ERROR: --auto-white-balance must be on or off\n"},
        ExitCase{"cameraSettingWithList", {"--list", "--mirror", "on"}, {}, 2, "", "cannot be used together\n"},
        // The device's modes, as --list shows them and the mode options take them.
        ExitCase{"listModes",
                 {"--list"},
                 {{"VIRTUALCAM_DEPTH_MODES", "320x240@60"}, {"VIRTUALCAM_COLOR_MODES", "1280x1024@30"}},
                 0,
                 "virtualcam://0\tVirtual Camera\tdepth-cloud-viewer\t0000:0000\n  depth 640x480@30:1mm\n"
                 "  depth 320x240@60:1mm\n  color 640x480@30:rgb888\n  color 1280x1024@30:rgb888\n",
                 ""},
        ExitCase{"depthModeNotOffered",
                 {"--depth-mode", "320x240@30"},
                 {{"VIRTUALCAM_DEPTH_MODES", "320x240@60"}},
                 2,
                 "",
                 "ERROR: --depth-mode: the device's depth modes are 640x480@30:1mm, 320x240@60:1mm\n\nShows"},
        ExitCase{"depthModeInAnotherFormat",
                 {"--depth-mode", "320x240@60:100um"},
                 {{"VIRTUALCAM_DEPTH_MODES", "320x240@60"}},
                 2,
                 "",
                 "ERROR: --depth-mode: the device's depth modes are 640x480@30:1mm, 320x240@60:1mm\n"},
        ExitCase{"colorModeNotOffered",
                 {"--color-mode", "1280x1024@30"},
                 {},
                 2,
                 "",
                 "ERROR: --color-mode: the device's colour modes are 640x480@30:rgb888\n"},
        ExitCase{"colorModeWithoutColourCamera",
                 {"--color-mode", "640x480@30"},
                 {{"VIRTUALCAM_COLOR", "absent"}},
                 2,
                 "",
                 "ERROR: --color-mode: the device has no colour camera\n"},
        ExitCase{"depthModeRefused",
                 {"--depth-mode", "320x240@60"},
                 {{"VIRTUALCAM_DEPTH_MODES", "320x240@60"}, {"VIRTUALCAM_FAIL", "set-mode"}},
                 1,
                 "ERROR: The device refused the depth mode 320x240@60:1mm\n\n",
                 ""},
        ExitCase{"colorModeRefused",
                 {"--color-mode", "320x240@60:rgb888"},
                 {{"VIRTUALCAM_COLOR_MODES", "320x240@60"}, {"VIRTUALCAM_FAIL", "set-mode"}},
                 1,
                 fullMode + "ERROR: The device refused the colour mode 320x240@60:rgb888\n\n",
                 ""},
        ExitCase{"rangeFarBeforeNear",
                 {"--range", "2.5:0.5"},
                 {},
                 2,
                 "",
                 "ERROR: --range must be a range of metres NEAR:FAR with near below far (either may be left out: 0.5:, "
                 ":2.5)\n"},
        ExitCase{"rangeNotNumbers",
                 {"--range", "near:far"},
                 {},
                 2,
                 "",
                 "ERROR: --range must be a range of metres NEAR:FAR with near below far (either may be left out: 0.5:, "
                 ":2.5)\n"},
        ExitCase{"unknownColorMap",
                 {"--colormap", "hot"},
                 {},
                 2,
                 "",
                 "ERROR: --colormap must be one of jet, turbo, viridis, gray\n"},
        ExitCase{"decimateByThree", {"--decimate", "3"}, {}, 2, "", "ERROR: --decimate must be 2 or 4\n"},
        ExitCase{"colorByTheSky", {"--color-by", "sky"}, {}, 2, "", "ERROR: --color-by must be camera or depth\n"},
        ExitCase{"holesTooWide",
                 {"--fill-holes", "65"},
                 {},
                 2,
                 "",
                 "ERROR: --fill-holes must be a whole number from 1 to 64\n"},
        ExitCase{"ignoreSettingsWithoutSavePly",
                 {"--ignore-settings"},
                 {},
                 2,
                 "",
                 "ERROR: --ignore-settings can only be used with --save-ply, --export, --measure-box or --scan\n"},

        ExitCase{
            "noWindowWithoutServe", {"--no-window"}, {}, 2, "", "ERROR: --no-window can only be used with --serve\n"},
        ExitCase{"serveNotAPort",
                 {"--serve", "0.0.0.0:http"},
                 {},
                 2,
                 "",
                 "ERROR: --serve must be a port from 0 to 65535, after a host's address and a colon if one is named "
                 "(8765, 0.0.0.0:8765)\n"},
        ExitCase{"serveOnNoAddress",
                 {"--serve", "local:8765"},
                 {},
                 2,
                 "",
                 "ERROR: --serve must be a port from 0 to 65535, after a host's address and a colon if one is named "
                 "(8765, 0.0.0.0:8765)\n"},
        ExitCase{"serveAndSavePly",
                 {"--serve", "8765", "--save-ply", "{folder}/clouds"},
                 {},
                 2,
                 "",
                 "ERROR: --save-ply and --serve cannot be used together\n"},
        ExitCase{"scanIntoAFileNotPly",
                 {"--scan", "{folder}/scan.txt"},
                 {},
                 2,
                 "",
                 "ERROR: --scan must be followed by the mesh file to write, a name ending in .ply\n"},
        ExitCase{"voxelTooSmall",
                 {"--scan", "{folder}/scan.ply", "--voxel", "0.5"},
                 {},
                 2,
                 "",
                 "ERROR: --voxel must be a size in millimetres from 1 to 50\n"},
        ExitCase{"scanOfTwoDevices",
                 {"--scan", "{folder}/scan.ply", "virtualcam://0", "virtualcam://1"},
                 {},
                 2,
                 "",
                 "ERROR: --scan takes one DEVICE\n"},
        ExitCase{"scanAndSavePly",
                 {"--scan", "{folder}/scan.ply", "--save-ply", "{folder}/clouds"},
                 {},
                 2,
                 "",
                 "ERROR: --save-ply and --scan cannot be used together\n"},
        ExitCase{
            "savePlyWithAnEmptyValue", {"--save-ply="}, {}, 2, "", "ERROR: --save-ply must be followed by a folder\n"},
        ExitCase{"mirrorWithoutValue", {"--mirror"}, {}, 2, "", "ERROR: --mirror must be on or off\n"},
        ExitCase{"mirrorTwice",
                 {"--mirror", "on", "--mirror", "off"},
                 {},
                 2,
                 "",
                 "ERROR: --mirror may be given only once\n"},
        ExitCase{"frameReportTwice",
                 {"--frame-report", "{folder}/a", "--frame-report", "{folder}/b"},
                 {},
                 2,
                 "",
                 "ERROR: --frame-report may be given only once\n"},
        ExitCase{"repairWithDevice",
                 {"--repair", "{folder}/notes.oni", "virtualcam://0"},
                 {},
                 2,
                 "",
                 "ERROR: DEVICE and --repair cannot be used together\n"},
        ExitCase{"infoWithDevice",
                 {"--info", "{folder}/notes.oni", "virtualcam://0"},
                 {},
                 2,
                 "",
                 "ERROR: DEVICE and --info cannot be used together\n"},
        ExitCase{"infoWithoutFile", {"--info"}, {}, 2, "", "ERROR: --info must be followed by a file\n"},
        ExitCase{"compressColorWithRepair",
                 {"--compress-color", "--repair", "{folder}/notes.oni"},
                 {},
                 2,
                 "",
                 "ERROR: --repair and --compress-color cannot be used together\n"},
        ExitCase{"colorByWithList",
                 {"--list", "--color-by", "depth"},
                 {},
                 2,
                 "",
                 "ERROR: --list and --color-by cannot be used together\n"},
        ExitCase{"decimateByAFraction", {"--decimate", "2.0"}, {}, 2, "", "ERROR: --decimate must be 2 or 4\n"},
        ExitCase{"holesNotANumber",
                 {"--fill-holes", "wide"},
                 {},
                 2,
                 "",
                 "ERROR: --fill-holes must be a whole number from 1 to 64\n"},
        ExitCase{"frameReportWithoutFile", {"--frame-report"}, {}, 2, "", "Usage: depth-cloud-viewer"},
        ExitCase{
            "rendererOfAnotherName", {"--renderer", "opengl"}, {}, 2, "", "ERROR: --renderer must be points or vtk\n"},
        ExitCase{"layoutOfAnotherName",
                 {"--layout", "grid"},
                 {},
                 2,
                 "",
                 "ERROR: --layout must be cloud, insets or images\n"},
        ExitCase{"layoutWithExport",
                 {"--export", "{folder}/e", "--frames", "1", "--layout", "images"},
                 {},
                 2,
                 "",
                 "ERROR: --export and --layout cannot be used together\n"},
        ExitCase{"infraredModeWithoutInfrared",
                 {"--ir-mode", "640x480@30"},
                 {},
                 2,
                 "",
                 "ERROR: --ir-mode can only be used with --ir\n"},
        ExitCase{"emitterMaybe", {"--emitter", "maybe"}, {}, 2, "", "ERROR: --emitter must be on or off\n"},
        ExitCase{"viewFromElsewhere", {"--view", "above"}, {}, 2, "", "ERROR: --view must be camera\n"},
        ExitCase{"rendererWithSavePly",
                 {"--save-ply", "{folder}/clouds", "--frames", "1", "--renderer", "vtk"},
                 {},
                 2,
                 "",
                 "ERROR: --save-ply and --renderer cannot be used together\n"},
        ExitCase{
            "frameReportAndList", {"--list", "--frame-report", "{folder}/r"}, {}, 2, "", "Usage: depth-cloud-viewer"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The parameter is the argument list itself, with no expected answer beside it, because its
// command lines must all lead to the same result.
class CommandLineView : public ::testing::TestWithParam<std::vector<std::string>> {};

// Without an argument and with the device's URI the viewer shows the same device.
TEST_P(CommandLineView, ShowsTheDeviceAndStopsCleanly)
{
    // The arguments are the last parameter, so the ones before it have to be written out even
    // where they are empty.
    WindowedRun run = startViewerWindow({}, {}, std::chrono::seconds(30), GetParam());
    // Must end the test on failure, because the lines below dereference run.window. Both output
    // streams go into the message, as they are the likeliest place for the reason.
    ASSERT_TRUE(run.window) << "no window; stdout: " << run.process->out() << ", stderr: " << run.process->err();
    // An empty picture means that no cloud appeared in time. The test goes on after that, so the
    // key and the clean stop are checked even when the drawing failed.
    EXPECT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "q");
    // Has to come before the checks below: the exit code is settled and the output complete only
    // when the process has ended.
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0);
    // Compares the whole output, unlike the rows above that compare its beginning, so one extra
    // line printed while viewing or closing is a failure.
    EXPECT_EQ(run.process->out(), fullMode);
    EXPECT_EQ(run.process->err(), "");
}

// An empty list stands for the viewer started without arguments. The names are chosen only by
// whether the list is empty, so a second list with arguments would also be called "uri", and
// GoogleTest does not accept two equal names in a suite; the naming must be extended along with
// the lists.
INSTANTIATE_TEST_SUITE_P(Devices, CommandLineView,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"virtualcam://0"}),
                         [](const auto& testCase) { return testCase.param.empty() ? "noArgument" : "uri"; });

}  // namespace

namespace {

// --help reads in a minute: its options in groups by task, in this order, each on one line that
// fits a wide terminal, with what goes with what said in words under the group rather than as
// CLI11's lists of what each option excludes and needs.
TEST(Help, ListsEachOptionOnOneLineInItsGroupWithTheRulesInWords)
{
    auto viewer = startViewerWithoutDisplay({}, {"--help"});
    // This and the next check end the test on failure: a help text that is unfinished, or replaced
    // by an error, would only produce misleading complaints about missing groups.
    ASSERT_TRUE(viewer->waitForExit(20s));
    ASSERT_EQ(viewer->exitCode(), 0);
    const std::string help = viewer->out();
    // The part about the keys follows other rules of layout and is cut off. If that heading is not
    // found, find gives npos and substr keeps the whole text, so the checks below then run over
    // everything instead of over nothing.
    const std::string options = help.substr(0, help.find("Keys in the window"));
    // The search respects case, so it catches CLI11's own labels "Excludes" and "Needs" but not
    // the same words in lower case within a sentence.
    EXPECT_EQ(options.find("Excludes"), std::string::npos) << options;
    EXPECT_EQ(options.find("Needs"), std::string::npos) << options;
    // Where the search for the next group starts, which is what checks the order. If "Recordings:"
    // stood before "Cameras and modes:", the search for it would start at the later heading and
    // find nothing, though the text does contain it.
    std::size_t at = 0;
    for (const std::string group :
         {"Viewing:", "What the points show:", "Cameras and modes:", "Recordings:",
          "Saving, exporting and measuring, without a window:", "Several cameras:", "Other:"}) {
        // The newlines on both sides make the heading fill a line of its own, so "Other:" inside a
        // description does not count. They also mean that a group on the very first line of the
        // help would not be found.
        const std::size_t found = options.find("\n" + group + "\n", at);
        EXPECT_NE(found, std::string::npos) << group << " is missing or out of order";
        // A group that was not found leaves the position where it was. Storing npos would make the
        // search for every later group fail too, and one missing heading would be reported as
        // many.
        at = found == std::string::npos ? at : found;
    }
    std::istringstream lines(options);
    int optionLines = 0;
    // Visits headings and explanatory lines as well as options, so the limit on width holds for
    // all of them, while the checks further in apply to option lines alone.
    for (std::string line; std::getline(lines, line);) {
        // size() counts bytes, not characters, so a letter outside ASCII in UTF-8 takes up more
        // than one of the 100. A line of exactly 100 still passes.
        EXPECT_LE(line.size(), 100u) << line;
        // An option's line: its name, what it takes, and what it does, all on that line.
        if (line.rfind("  -", 0) == 0) {
            // Reached only by lines that start with two spaces and a dash, since rfind with
            // position 0 tests the start and nowhere else. Lines indented further are not counted
            // as options.
            ++optionLines;
            // Finds an option whose description was moved to the next line: what remains is the
            // name and its value, which is taken to be at most 34 characters. A line of 34 fails,
            // one of 35 passes, so a very long option name could pass without a description.
            EXPECT_GT(line.size(), 34u) << "no description on its line: " << line;
        }
    }
    // Keeps the loop from passing on nothing, for example if the options were indented differently
    // and no line matched. As a lower bound it allows new options without a change here, but
    // removing options can bring the count below 38.
    EXPECT_GE(optionLines, 38) << options;
}

}  // namespace
