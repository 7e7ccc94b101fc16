/*
 * Holds the wording of the help as two constant tables: the groups, each with a title and its
 * rules, and the options, each with the title of its group and a line of description. That title
 * alone links the two, so both take it from the same named constants. Each table is built on the
 * first call of its function and handed out by reference, to be read in place. The rows keep the
 * order they are written in; nothing here sorts or checks them.
 */
#include "HelpText.h"

namespace message {

namespace {

// Both tables name a group through these constants, so a title reworded here changes in the group
// and in its options together. A title typed out by hand in one table could differ by a letter and
// leave its options matching no group.
const char* const viewing = "Viewing";
const char* const points = "What the points show";
const char* const camera = "Cameras and modes";
const char* const recordings = "Recordings";
const char* const files = "Saving, exporting and measuring, without a window";
const char* const several = "Several cameras";
const char* const other = "Other";

}  // namespace

// The table is a const local static: later calls return the same object, and several threads may
// read it at once.
const std::vector<HelpGroup>& helpGroups()
{
    // Neighbouring literals are joined with nothing between them, so a piece that goes on in the
    // next line ends in its own space: without the one after "only;" the text would read
    // "only;--frame-report".
    static const std::vector<HelpGroup> groups = {
        {viewing, "Without a DEVICE the first device is shown. These options go with the window only; "
                  "--frame-report takes one device."},
        {points, "For the window, --save-ply, --export, --measure-box and --scan alike."},
        {camera, "A live camera's settings: a recording plays as it was recorded. --ir-mode needs --ir."},
        {recordings, "The key v records to recording-YYYYMMDD-HHMMSS.oni. --repair and --info take a recording's "
                     "file and nothing else."},
        {files, "One of --save-ply, --export, --measure-box and --scan at a time, and no display is needed; the "
                "other options here go with one of them (--format and --pcd-units with --export only). A camera "
                "needs --frames; --from and --to are of a recording. With several devices --save-ply and --export "
                "write each into DIR/<its name>/; --measure-box and --scan take one."},
        {several, "Several DEVICEs, or --all, make one scene; --extrinsics goes with them."},
        {other, ""},
    };
    return groups;
}

// Rows of one group stand together, and the groups follow the order of helpGroups(). A new option
// goes among those of its group, not at the end, to keep that order.
const std::vector<OptionHelp>& optionHelp()
{
    // Each row fills option, group and description by position, and all three are strings, so two
    // swapped values would still compile. Defaults and limits are plain words, such as 1 to 64 for
    // --fill-holes or 1 to 50 mm for --voxel: they come from no shared constant, so a changed
    // limit has to be reworded here by hand.
    static const std::vector<OptionHelp> options = {
        {"DEVICE", viewing, "a device URI (see --list) or a .oni recording; several: one scene"},
        {"--frame-report", viewing, "at the end, write the frames sent and shown, and their age, to FILE"},
        {"--renderer", viewing, "who draws the cloud: ours (software OpenGL's default) or VTK's"},
        {"--view", viewing, "start with the eye where the camera is (the key V switches)"},
        {"--panel", viewing, "start with the panel of controls open (the key N, or its tab)"},
        {"--layout", viewing, "start with the images beside the cloud, or alone (the key G steps)"},
        {"--serve", viewing, "serve the scene to browsers and Foxglove (the host: 127.0.0.1)"},
        {"--no-window", viewing, "with --serve: no window and no display; a stop signal ends it"},
        {"--target-distance", viewing, "a flat target MM away: the region (key g) says its depth error"},
        {"--range", points, "only depths from NEAR to FAR metres (0.5: and :2.5 leave one out)"},
        {"--colormap", points, "the false colour of depth: jet (the default), turbo, viridis or gray"},
        {"--color-by", points, "colour by the colour camera (the default, if there is one) or depth"},
        {"--decimate", points, "one point per N x N pixels (2 or 4), the median of their depths"},
        {"--smooth", points, "smooth each pixel's depth over time, keeping moving edges sharp"},
        {"--fill-holes", points, "fill gaps in depth up to N pixels wide (1 to 64) from around them"},
        {"--depth-mode", camera, "the depth video mode, WxH@FPS or WxH@FPS:FORMAT as --list shows them"},
        {"--color-mode", camera, "the colour video mode, the same way"},
        {"--ir-mode", camera, "the infrared video mode, the same way"},
        {"--mirror", camera, "show the image as a mirror does (the default: off)"},
        {"--no-registration", camera, "colour by depth even where the device registers depth to colour"},
        {"--auto-exposure", camera, "the colour camera's automatic exposure"},
        {"--auto-white-balance", camera, "the colour camera's automatic white balance"},
        {"--ir", camera, "colour the points by the infrared camera (the key I switches)"},
        {"--emitter", camera, "the projector, where the device can switch it (the key D switches)"},
        {"--compress-color", recordings, "the record key stores colour compressed (lossy JPEG, far smaller)"},
        {"--repair", recordings, "copy a recording that ends early with the ending it lacks, and exit"},
        {"--info", recordings, "print what a recording holds (streams, frames, length), and exit"},
        {"--save-ply", files, "write each frame's cloud to DIR/frame-000001.ply, ..."},
        {"--export", files, "write each frame to DIR in the layout --format names"},
        {"--measure-box", files, "measure the box of the object at depth pixel U,V on each frame"},
        {"--scan", files, "fuse the frames into a coloured mesh and its trajectory beside it"},
        {"--voxel", files, "the scan's voxel size, 1 to 50 mm (the default 5), for the key 5 too"},
        {"--format", files, "--export's layout: Open3D's images (the default), TUM's, PCD or PLY"},
        {"--pcd-units", files, "the PCD files' unit: metres (the default) or the depth's own"},
        {"--from", files, "a recording from frame K on: a place (0: the first) or MM:SS[.mmm]"},
        {"--to", files, "a recording up to frame M, included: a place or a time"},
        {"--frames", files, "the number of frames (a camera needs it; a recording: all of them)"},
        {"--ignore-settings", files, "leave the settings file the record key left by a recording unread"},
        {"--all", several, "view every device found, each where it stands"},
        {"--extrinsics", several, "where each device stands, read from FILE (the key = writes it)"},
        {"--list", other, "list the devices OpenNI2 reaches, and exit"},
        {"--help", other, "print this help, and exit"},
        {"--version", other, "print the version, and exit"},
    };
    return options;
}

}  // namespace message
