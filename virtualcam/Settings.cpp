/*
 * Turns the VIRTUALCAM_* environment variables into one Settings value plus the text of at most
 * one complaint. A setting's text is found by variable(), turned into a value by a parser or a
 * word table, and handed to a small lambda that checks its range and stores it. A shared Reader
 * carries the device number and the first complaint through the four read functions, which
 * readSettings calls one after another. A variable that is not set leaves its default alone, and a
 * complaint does not stop the reading of the variables after it.
 */
#include "Settings.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

namespace virtualcam {

namespace {

// A setting's variable and its value as the environment has it.
struct Variable {
    // The name the value was actually found under, own or common, so that a complaint can quote
    // the variable the user has to change.
    std::string name;
    std::string value;
};

// Device `device`'s own VIRTUALCAM_<device>_NAME where it is set, else the common VIRTUALCAM_NAME.
std::optional<Variable> variable(const char* name, int device)
{
    const std::string common = name;
    const std::string prefix = "VIRTUALCAM_";
    // The name must start with the prefix, because its length is cut off unchecked: VIRTUALCAM_FPS
    // for device 1 becomes VIRTUALCAM_1_FPS.
    const std::string own = prefix + std::to_string(device) + "_" + common.substr(prefix.size());
    for (const std::string& candidate : {own, common}) {
        // A variable found with an empty value still counts as set, so an empty own variable hides
        // the common one instead of falling back to it.
        if (const char* value = std::getenv(candidate.c_str())) {
            return Variable{candidate, value};
        }
    }
    return std::nullopt;
}

std::optional<long> parseInteger(const std::string& text)
{
    // strtol would read an empty text as 0 with nothing left over, so it has to be turned away
    // here.
    if (text.empty()) {
        return std::nullopt;
    }
    // strtol reports overflow through errno but never clears it, so an old error would otherwise
    // make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used up, so "30fps" is refused, as is a lone space, where nothing is
    // converted. The int limits matter where long is wider than int: callers cast the result to
    // int and rely on losing nothing.
    if (errno != 0 || *end != '\0' || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan", which would get past or upset the range checks of the
    // callers, so only finite values leave here.
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Splits at the first x: "640x480" gives 640 and 480. A missing half is an empty text and a second
// x is a leftover, and parseInteger refuses both. Signs are not looked at here; parseModes adds
// its own lower limits.
std::optional<FrameSize> parseSize(const std::string& text)
{
    const auto x = text.find('x');
    if (x == std::string::npos) {
        return std::nullopt;
    }
    const auto width = parseInteger(text.substr(0, x));
    const auto height = parseInteger(text.substr(x + 1));
    if (!width || !height) {
        return std::nullopt;
    }
    return FrameSize{static_cast<int>(*width), static_cast<int>(*height)};
}

// A setting's words with their values: what the setting takes and what its complaint lists.
template <typename Value>
struct Word {
    const char* text;
    Value value;
};

const Word<Registration> registrationWords[] = {
    {"supported", Registration::supported}, {"unsupported", Registration::unsupported}, {"fails", Registration::fails}};
// The value answers "is it absent?", since it goes straight into flags such as deviceAbsent;
// "present" therefore stores false.
const Word<bool> absenceWords[] = {{"absent", true}, {"present", false}};
const Word<bool> supportWords[] = {{"supported", true}, {"unsupported", false}};
const Word<FrameClock> clockWords[] = {{"stream", FrameClock::stream}, {"wall", FrameClock::wall}};
const Word<InfraredWithColor> infraredWithColorWords[] = {{"together", InfraredWithColor::together},
                                                          {"exclusive", InfraredWithColor::exclusive}};
const Word<ColorFormat> colorFormatWords[] = {{"rgb888", ColorFormat::rgb888},
                                              {"yuv422", ColorFormat::yuv422},
                                              {"yuyv", ColorFormat::yuyv},
                                              {"gray8", ColorFormat::gray8},
                                              {"jpeg", ColorFormat::jpeg}};
// FrameShape::wellFormed has no word: it is the default in Settings and is kept by leaving the
// variable unset.
const Word<FrameShape> frameShapeWords[] = {
    {"short", FrameShape::shortData}, {"zero", FrameShape::zero}, {"padded", FrameShape::padded}};
// The values are pointers to members, so looking up a word yields which flag of Settings to set. A
// new failure needs its flag there and a line here, and the complaint's list of known words
// follows by itself.
const Word<bool Settings::*> failureWords[] = {{"depth-create", &Settings::failDepthCreate},
                                               {"color-create", &Settings::failColorCreate},
                                               {"depth-start", &Settings::failDepthStart},
                                               {"color-start", &Settings::failColorStart},
                                               {"ir-start", &Settings::failInfraredStart},
                                               {"video-mode", &Settings::failVideoMode},
                                               {"fov", &Settings::failFov},
                                               {"mirroring", &Settings::failMirroring},
                                               {"auto-exposure", &Settings::failAutoExposure},
                                               {"auto-white-balance", &Settings::failAutoWhiteBalance},
                                               {"set-mode", &Settings::failSetMode}};

// The match is exact, including case and spaces. The optional keeps "no such word" apart from a
// word whose value is false, such as "present".
template <typename Value, std::size_t count>
std::optional<Value> lookUp(const Word<Value> (&words)[count], const std::string& text)
{
    for (const auto& word : words) {
        if (text == word.text) {
            return word.value;
        }
    }
    return std::nullopt;
}

// "a, b or c"; with `lastSeparator` ", " a plain list.
template <typename Value, std::size_t count>
std::string listOf(const Word<Value> (&words)[count], const char* lastSeparator = " or ")
{
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        // The first word gets no separator, even when it is also the last. Three words give
        // "supported, unsupported or fails": nothing, then ", ", then the last separator.
        list += i == 0 ? "" : i + 1 == count ? lastSeparator : ", ";
        list += words[i].text;
    }
    return list;
}

// Collects the first complaint only: one clear reason is easier to act on than a list.
class Reader {
public:
    explicit Reader(int device) : device_(device) {}

    // The raw value for settings that need no parser or report their own errors. An empty text
    // means set to nothing, which differs from not set.
    std::optional<std::string> text(const char* name) const
    {
        const auto found = variable(name, device_);
        return found ? std::optional<std::string>(found->value) : std::nullopt;
    }

    // `parse` returns an optional and `store` receives what is in it. `store` runs before this
    // returns, so it may capture locals by reference, and it is the place for range checks, which
    // call complain themselves.
    template <typename Parse, typename Store>
    void read(const char* name, const char* expected, Parse parse, Store store)
    {
        const auto found = variable(name, device_);
        if (!found) {
            return;
        }
        const auto value = parse(found->value);
        // This asks whether there is a value, not whether it is true, so a parsed false or 0 goes
        // on to `store`.
        if (!value) {
            // Gives, for example, "VIRTUALCAM_1_FPS='abc' is not a whole number of frames per
            // second"; `expected` has to be worded to end that sentence.
            complain(found->name + "='" + found->value + "' is not " + expected);
            return;
        }
        store(*value);
    }

    template <typename Value, std::size_t count, typename Store>
    void readWord(const char* name, const Word<Value> (&words)[count], Store store)
    {
        // Kept in a local because read takes a plain pointer, which must stay valid until it has
        // finished.
        const std::string expected = listOf(words);
        read(
            name, expected.c_str(), [&](const std::string& text) { return lookUp(words, text); }, store);
    }

    void complain(const std::string& message)
    {
        // An empty error_ stands for "no complaint so far", so messages must not be empty.
        if (error_.empty()) {
            error_ = message;
        }
    }

    const std::string& error() const { return error_; }

private:
    int device_;
    std::string error_;
};

// Empty items are dropped, so "a,,b" gives two items and an empty text none. Spaces are kept as
// part of an item.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

// "320x240@60,640x480@30": sizes and frame rates, each at least 1 pixel and 0 frames a second.
std::optional<std::vector<ModeSize>> parseModes(const std::string& text)
{
    std::vector<ModeSize> modes;
    // One bad item refuses the whole list. An empty text has no items and gives an empty list,
    // which counts as a valid value.
    for (const auto& item : splitList(text)) {
        const auto at = item.find('@');
        if (at == std::string::npos) {
            return std::nullopt;
        }
        // In "320x240@60" the @ is at 7: the seven characters before it are the size and those
        // from 8 on the rate.
        const auto size = parseSize(item.substr(0, at));
        const auto fps = parseInteger(item.substr(at + 1));
        if (!size || size->width <= 0 || size->height <= 0 || !fps || *fps < 0) {
            return std::nullopt;
        }
        modes.push_back({*size, static_cast<int>(*fps)});
    }
    return modes;
}

// "X,Y,Z,PAN,TILT,ROLL": millimetres and degrees, as scenePose takes them.
std::optional<ScenePose> parsePose(const std::string& text)
{
    std::vector<double> values;
    std::stringstream stream(text);
    std::string item;
    // Does not use splitList, which would drop an empty field and shift the later ones into the
    // wrong places. Here the empty field in "0,,0,0,0,0" reaches parseNumber and the pose is
    // refused.
    while (std::getline(stream, item, ',')) {
        const auto value = parseNumber(item);
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
    }
    if (values.size() != 6) {
        return std::nullopt;
    }
    return scenePose(values[0], values[1], values[2], values[3], values[4], values[5]);
}

// Where the frames come from and what the device is.
void readSource(Reader& reader, Settings& s)
{
    if (const auto sequence = reader.text("VIRTUALCAM_SEQUENCE")) {
        s.sequence = *sequence;
    }
    if (const auto log = reader.text("VIRTUALCAM_LOG")) {
        s.logPath = *log;
    }
    reader.read("VIRTUALCAM_DEPTH_SCALE", "a positive number of file units per metre", parseNumber, [&](double value) {
        // The value has already parsed, so this is a second kind of complaint: "abc" fails in
        // read, while 0 and -5 fail here and leave depthScale unset.
        if (value > 0.0) {
            s.depthScale = value;
        } else {
            reader.complain("VIRTUALCAM_DEPTH_SCALE must be positive");
        }
    });
    reader.read("VIRTUALCAM_FPS", "a whole number of frames per second", parseInteger, [&](long value) {
        if (value >= 0) {
            s.fps = static_cast<int>(value);
        } else {
            reader.complain("VIRTUALCAM_FPS must not be negative");
        }
    });
    reader.readWord("VIRTUALCAM_CLOCK", clockWords, [&](FrameClock value) { s.clock = value; });
    reader.readWord("VIRTUALCAM_REGISTRATION", registrationWords, [&](Registration value) { s.registration = value; });
    reader.readWord("VIRTUALCAM_DEVICE", absenceWords, [&](bool absent) { s.deviceAbsent = absent; });
    reader.readWord("VIRTUALCAM_COLOR", absenceWords, [&](bool absent) { s.colorAbsent = absent; });
    reader.readWord("VIRTUALCAM_IR", absenceWords, [&](bool absent) { s.infraredAbsent = absent; });
    reader.readWord("VIRTUALCAM_IR_WITH_COLOR", infraredWithColorWords,
                    [&](InfraredWithColor value) { s.infraredWithColor = value; });
    reader.readWord("VIRTUALCAM_EMITTER", supportWords, [&](bool supported) { s.emitterSupported = supported; });
    reader.read("VIRTUALCAM_DEVICES", "a whole number of devices", parseInteger, [&](long value) {
        // Checked while still a long. With maxDevices at 8, both 0 and 9 are refused and the
        // default of one device stays.
        if (value >= 1 && value <= maxDevices) {
            s.devices = static_cast<int>(value);
        } else {
            reader.complain("VIRTUALCAM_DEVICES must be 1 to " + std::to_string(maxDevices));
        }
    });
    reader.read("VIRTUALCAM_SCENE_FRAME", "a whole number of a frame", parseInteger, [&](long value) {
        // Frame 0 is a valid choice; because sceneFrame is an optional, it stays distinct from not
        // being set.
        if (value >= 0) {
            s.sceneFrame = static_cast<int>(value);
        } else {
            reader.complain("VIRTUALCAM_SCENE_FRAME must not be negative");
        }
    });
    reader.read("VIRTUALCAM_POSE", "a pose X,Y,Z,PAN,TILT,ROLL in millimetres and degrees", parsePose,
                [&](ScenePose value) { s.pose = value; });
    if (const auto file = reader.text("VIRTUALCAM_PATH")) {
        std::string error;
        // `error` is local, so the reader's first complaint is not overwritten; complain decides
        // whether this one is kept.
        s.path = CameraPath::read(*file, error);
        if (!s.path) {
            reader.complain("VIRTUALCAM_PATH: " + error);
        }
    }
}

// The failures the device is to show.
void readFailures(Reader& reader, Settings& s)
{
    if (const auto failures = reader.text("VIRTUALCAM_FAIL")) {
        // Flags add up, a repeated word changes nothing, and an unknown word does not keep the
        // words after it from taking effect.
        for (const auto& failure : splitList(*failures)) {
            if (const auto flag = lookUp(failureWords, failure)) {
                // The second star takes the member pointer out of the optional, and the .* before
                // it applies that pointer to s.
                s.** flag = true;
            } else {
                reader.complain("VIRTUALCAM_FAIL: unknown failure '" + failure
                                + "' (known: " + listOf(failureWords, ", ") + ")");
            }
        }
    }
}

// The streams' formats, sizes, modes and frames.
void readStreams(Reader& reader, Settings& s)
{
    reader.read("VIRTUALCAM_DEPTH_FORMAT", "a pixel format number", parseInteger,
                [&](long value) { s.depthFormat = static_cast<int>(value); });
    reader.read("VIRTUALCAM_DEPTH_SIZE", "a size WxH", parseSize, [&](FrameSize value) { s.depthSize = value; });
    reader.read("VIRTUALCAM_COLOR_SIZE", "a size WxH", parseSize, [&](FrameSize value) { s.colorSize = value; });
    reader.read("VIRTUALCAM_IR_SIZE", "a size WxH", parseSize, [&](FrameSize value) { s.infraredSize = value; });
    reader.read("VIRTUALCAM_DEPTH_MODES", "a list of modes WxH@FPS", parseModes,
                [&](std::vector<ModeSize> value) { s.depthModes = std::move(value); });
    reader.read("VIRTUALCAM_COLOR_MODES", "a list of modes WxH@FPS", parseModes,
                [&](std::vector<ModeSize> value) { s.colorModes = std::move(value); });
    reader.read("VIRTUALCAM_IR_MODES", "a list of modes WxH@FPS", parseModes,
                [&](std::vector<ModeSize> value) { s.infraredModes = std::move(value); });
    reader.readWord("VIRTUALCAM_COLOR_FORMAT", colorFormatWords, [&](ColorFormat value) { s.colorFormat = value; });
    reader.readWord("VIRTUALCAM_DEPTH_FRAME", frameShapeWords, [&](FrameShape value) { s.depthFrame = value; });
    reader.readWord("VIRTUALCAM_COLOR_FRAME", frameShapeWords, [&](FrameShape value) { s.colorFrame = value; });
    reader.read("VIRTUALCAM_FRAMES", "a whole number of frames", parseInteger, [&](long value) {
        // A negative limit means unlimited inside Settings, so it is refused as input; leaving the
        // variable unset is how to get it. A limit of 0 is accepted.
        if (value >= 0) {
            s.frameLimit = value;
        } else {
            reader.complain("VIRTUALCAM_FRAMES must not be negative");
        }
    });
}

// When the device goes and stalls, its optics and its noise.
void readEventsAndOptics(Reader& reader, Settings& s)
{
    // Shared by the four counts, whose fields are long, so no cast is needed. Negative input is
    // refused because three of them use a negative default for "never" or "for good".
    const auto readCount = [&](const char* name, const char* what, long& target) {
        reader.read(name, what, parseInteger, [&](long value) {
            if (value >= 0) {
                target = value;
            } else {
                reader.complain(std::string(name) + " must not be negative");
            }
        });
    };
    readCount("VIRTUALCAM_DISCONNECT_AFTER", "a whole number of frames", s.disconnectAfter);
    readCount("VIRTUALCAM_RECONNECT_AFTER", "a whole number of milliseconds", s.reconnectAfterMs);
    readCount("VIRTUALCAM_STALL_AFTER", "a whole number of frames", s.stallAfter);
    readCount("VIRTUALCAM_STALL_FOR", "a whole number of milliseconds", s.stallForMs);
    reader.read("VIRTUALCAM_HFOV", "a field of view in radians", parseNumber, [&](double value) {
        s.hfov = value;
        // Either variable alone sets the flag; the other angle then keeps the default that
        // readSettings put in before reading.
        s.fovGiven = true;
    });
    reader.read("VIRTUALCAM_VFOV", "a field of view in radians", parseNumber, [&](double value) {
        s.vfov = value;
        s.fovGiven = true;
    });
    reader.read("VIRTUALCAM_DEPTH_NOISE", "a standard deviation in millimetres", parseNumber, [&](double value) {
        if (value >= 0.0) {
            s.depthNoiseMm = value;
        } else {
            reader.complain("VIRTUALCAM_DEPTH_NOISE must not be negative");
        }
    });
}

}  // namespace

// The settings come back even when there is a complaint, with the refused variables at their
// defaults, so a caller has to look at `error` before relying on them.
SettingsResult readSettings(int device)
{
    SettingsResult result;
    Settings& s = result.settings;
    // About 1.09 and 0.86 radians. Settings itself starts both angles at 0, so these must be in
    // place before the variables are read, which may then replace them.
    s.hfov = 2.0 * std::atan(320.0 / 525.0);
    s.vfov = 2.0 * std::atan(240.0 / 525.0);
    Reader reader(device);
    // In this order, so that the first complaint is about the first variable that is wrong.
    readSource(reader, s);
    readFailures(reader, s);
    readStreams(reader, s);
    readEventsAndOptics(reader, s);
    result.error = reader.error();
    return result;
}

}  // namespace virtualcam
