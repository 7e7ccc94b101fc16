/*
 * Words the command line's errors and the headings of the key lists. The functions keep no state:
 * each returns a new string built from its arguments. Rules about a single option's value come
 * from one table, which mustBe turns into a full sentence; the other messages join option or
 * device names with fixed words. The "ERROR: " prefix is added only by usageError, so the other
 * texts come without it.
 */
#include "UsageText.h"

#include "VideoModeText.h"

#include <utility>

namespace message {

std::string usageError(const std::string& error)
{
    return "ERROR: " + error;
}

std::optional<std::string> ruleOf(const std::string& option)
{
    const std::string onOrOff = "on or off";
    const std::string mode = "a video mode WxH@FPS (for example 320x240@60), optionally followed by :FORMAT ("
                             + pixelFormatNames() + "), as --list shows the device's modes";
    // Each text is worded to follow "must be", since mustBe puts it there: "--voxel must be a size
    // in millimetres from 1 to 50". The table only describes the rules and checks no value, so a
    // limit changed where options are parsed has to be changed here too.
    const std::pair<const char*, std::string> rules[] = {
        {"--frames", "a whole number of at least 1"},
        {"--save-ply", "followed by a folder"},
        {"--export", "followed by a folder"},
        {"--format", "one of images, tum, pcd, ply"},
        {"--pcd-units", "m or camera"},
        {"--from", "a frame's place (0 for the first) or a time MM:SS, MM:SS.mmm or H:MM:SS"},
        {"--to", "a frame's place (0 for the first) or a time MM:SS, MM:SS.mmm or H:MM:SS"},
        {"--repair", "followed by a file"},
        {"--info", "followed by a file"},
        {"--frame-report", "followed by a file"},
        {"--depth-mode", mode},
        {"--color-mode", mode},
        {"--ir-mode", mode},
        {"--mirror", onOrOff},
        {"--auto-exposure", onOrOff},
        {"--auto-white-balance", onOrOff},
        {"--emitter", onOrOff},
        {"--range", "a range of metres NEAR:FAR with near below far (either may be left out: 0.5:, :2.5)"},
        {"--colormap", "one of jet, turbo, viridis, gray"},
        {"--color-by", "camera or depth"},
        {"--decimate", "2 or 4"},
        {"--fill-holes", "a whole number from 1 to 64"},
        {"--renderer", "points or vtk"},
        {"--view", "camera"},
        {"--layout", "cloud, insets or images"},
        {"--measure-box", "a depth pixel U,V: two whole numbers from 0, such as 320,240"},
        {"--target-distance", "a distance in millimetres above 0"},
        {"--scan", "followed by the mesh file to write, a name ending in .ply"},
        {"--voxel", "a size in millimetres from 1 to 50"},
        {"--serve", "a port from 0 to 65535, after a host's address and a colon if one is named (8765, 0.0.0.0:8765)"},
    };
    for (const auto& [name, rule] : rules) {
        // `option` is a std::string, so this compares the characters, not the pointers, and needs
        // the whole name with its dashes.
        if (option == name) {
            // Returned as a copy, because the table is local and ends with the call.
            return rule;
        }
    }
    return std::nullopt;
}

std::string mustBe(const std::string& option)
{
    // An option without an entry in the table still gets a full sentence: "--name must be followed
    // by a value".
    return option + " must be " + ruleOf(option).value_or("followed by a value");
}

std::string givenOnce(const std::string& option)
{
    return option + " may be given only once";
}

std::string notTogether(const std::string& option, const std::string& other)
{
    return option + " and " + other + " cannot be used together";
}

std::string notBefore(const std::string& option, const std::string& other)
{
    return option + " cannot come before " + other;
}

std::string onlyWith(const std::string& option, const std::string& needed)
{
    return option + " can only be used with " + needed;
}

std::string oneDeviceOnly(const std::string& option)
{
    return option + " takes one DEVICE";
}

std::string givenTwice(const std::string& device)
{
    return device + " is given twice";
}

std::string settingOption(CameraSetting setting)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a setting is added. Registration is named by the option that turns it off.
    switch (setting) {
    case CameraSetting::depthMode:
        return "--depth-mode";
    case CameraSetting::colorMode:
        return "--color-mode";
    case CameraSetting::infraredMode:
        return "--ir-mode";
    case CameraSetting::emitter:
        return "--emitter";
    case CameraSetting::mirroring:
        return "--mirror";
    case CameraSetting::registration:
        return "--no-registration";
    case CameraSetting::autoExposure:
        return "--auto-exposure";
    case CameraSetting::autoWhiteBalance:
        return "--auto-white-balance";
    }
    // Reached only by a value that matches no case; it keeps the function from ending without a
    // return.
    return "a setting";
}

std::string keyHelpHeading()
{
    return "The viewer's own keys:";
}

std::string windowKeysHeading()
{
    return "Keys in the window, beside viz's own (h there lists both):";
}

}  // namespace message
