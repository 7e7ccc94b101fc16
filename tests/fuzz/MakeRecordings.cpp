// Makes small real recordings with OpenNI2's own recorder from the virtual camera, for the
// fuzzer's seeds, and well-formed variants of them with their sizes, counts, codecs and
// properties changed, for the file player.
//
//     make_test_recordings seeds FOLDER     # seed-plain.oni, seed-jpeg.oni, seed-depth.oni, seed-cut.oni
//     make_test_recordings variants FOLDER  # variant-<what>.oni, one change each
//     make_test_recordings plain FOLDER N   # seed-plain.oni alone, of N depth frames
#include <OniCAPI.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// The recorder starts before the streams, so that it keeps every frame the camera sends (the
// virtual camera sends VIRTUALCAM_FRAMES of them, when that is set).
bool record(const std::string& file, bool withColor, bool compressColor, int frames)
{
    OniDeviceHandle device = nullptr;
    OniStreamHandle depth = nullptr;
    OniStreamHandle color = nullptr;
    if (oniDeviceOpen(nullptr, &device) != ONI_STATUS_OK
        || oniDeviceCreateStream(device, ONI_SENSOR_DEPTH, &depth) != ONI_STATUS_OK
        || (withColor && oniDeviceCreateStream(device, ONI_SENSOR_COLOR, &color) != ONI_STATUS_OK)) {
        return false;
    }
    OniRecorderHandle recorder = nullptr;
    if (oniCreateRecorder(file.c_str(), &recorder) != ONI_STATUS_OK
        || oniRecorderAttachStream(recorder, depth, FALSE) != ONI_STATUS_OK
        || (withColor && oniRecorderAttachStream(recorder, color, compressColor ? TRUE : FALSE) != ONI_STATUS_OK)
        || oniRecorderStart(recorder) != ONI_STATUS_OK || oniStreamStart(depth) != ONI_STATUS_OK
        || (withColor && oniStreamStart(color) != ONI_STATUS_OK)) {
        return false;
    }
    for (int read = 0, attempts = 0; read < frames && attempts < 200; ++attempts) {
        int ready = -1;
        OniFrame* frame = nullptr;
        if (oniWaitForAnyStream(&depth, 1, &ready, 100) == ONI_STATUS_OK
            && oniStreamReadFrame(depth, &frame) == ONI_STATUS_OK) {
            oniFrameRelease(frame);
            ++read;
        }
    }
    // The streams stop before the recorder goes: a frame arriving while it finishes the file can
    // hang the library.
    oniRecorderStop(recorder);
    oniStreamStop(depth);
    if (withColor) {
        oniStreamStop(color);
    }
    oniRecorderDestroy(&recorder);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    oniStreamDestroy(depth);
    if (withColor) {
        oniStreamDestroy(color);
    }
    oniDeviceClose(device);
    return true;
}

Bytes contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void save(const fs::path& file, const Bytes& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t u32At(const Bytes& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void putU32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

void putU64(Bytes& bytes, std::size_t at, std::uint64_t value)
{
    std::memcpy(bytes.data() + at, &value, 8);
}

// A record as the recorder lays it out: where it starts, its type, and where its fields after the
// 28-byte header and its name start.
struct Record {
    std::size_t at = 0;
    std::uint32_t type = 0;
    std::uint32_t node = 0;
    std::string name;         // of a property or a stream
    std::size_t valueAt = 0;  // the first byte after the name
};

std::vector<Record> recordsOf(const Bytes& file)
{
    std::vector<Record> records;
    std::size_t at = 24;
    while (at + 28 <= file.size() && u32At(file, at) == 0x0052494E) {
        Record record;
        record.at = at;
        record.type = u32At(file, at + 4);
        record.node = u32At(file, at + 8);
        const std::uint32_t fields = u32At(file, at + 12);
        const std::uint32_t payload = u32At(file, at + 16);
        if (record.type == 3 || record.type == 4 || record.type == 6 || record.type == 13) {
            const std::uint32_t nameSize = u32At(file, at + 28);
            record.name.assign(reinterpret_cast<const char*>(file.data() + at + 32), nameSize > 0 ? nameSize - 1 : 0);
            record.valueAt = at + 32 + nameSize;
        }
        records.push_back(record);
        if (record.type == 11) {
            break;
        }
        at += std::size_t{fields} + payload;
    }
    return records;
}

// Each variant changes one thing of every record it applies to.
struct Variant {
    const char* name;
    std::function<void(Bytes&, const Record&)> change;
};

std::vector<Variant> variants()
{
    const auto mode = [](std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
        return [=](Bytes& file, const Record& r) {
            if (r.type == 6 && (r.name == "xnMapOutputMode" || r.name == "xnSupportedMapOutputModes")) {
                putU32(file, r.valueAt + 4, width);
                putU32(file, r.valueAt + 8, height);
                putU32(file, r.valueAt + 12, fps);
            }
        };
    };
    const auto intProperty = [](const char* property, std::uint64_t value) {
        return [=](Bytes& file, const Record& r) {
            if (r.type == 3 && r.name == property) {
                putU64(file, r.valueAt + 4, value);
            }
        };
    };
    const auto fov = [](double horizontal, double vertical) {
        return [=](Bytes& file, const Record& r) {
            if (r.type == 6 && r.name == "xnFOV") {
                std::memcpy(file.data() + r.valueAt + 4, &horizontal, 8);
                std::memcpy(file.data() + r.valueAt + 12, &vertical, 8);
            }
        };
    };
    const auto streamTail = [](std::size_t offset, std::uint32_t value) {
        return [=](Bytes& file, const Record& r) {
            if (r.type == 13) {
                putU32(file, r.valueAt + offset, value);
            }
        };
    };
    return {
        {"mode-larger", mode(64, 48, 30)},
        {"mode-smaller", mode(16, 12, 30)},
        {"mode-zero", mode(0, 0, 0)},
        {"mode-huge", mode(60000, 60000, 30)},
        {"mode-fps-zero", mode(32, 24, 0)},
        {"pixel-format-color-as-depth", intProperty("oniPixelFormat", 200)},
        {"pixel-format-unknown", intProperty("oniPixelFormat", 999)},
        {"pixel-format-depth-100um", intProperty("oniPixelFormat", 101)},
        {"required-frame-size-zero", intProperty("oniRequiredFrameSize", 0)},
        {"required-frame-size-huge", intProperty("oniRequiredFrameSize", 0xFFFFFFFFu)},
        {"max-depth-zero", intProperty("xnDeviceMaxDepth", 0)},
        {"fov-tiny-and-huge", fov(0.011, -3.2e168)},
        {"fov-zero", fov(0.0, 0.0)},
        {"fov-nan", fov(std::nan(""), 1.0)},
        {"codec-jpeg", streamTail(4, 0x4745504Au)},  // "JPEG"
        {"codec-none", streamTail(4, 0x454E4F4Eu)},  // "NONE"
        {"frame-count-more", streamTail(8, 1000)},
        {"frame-count-fewer", streamTail(8, 1)},
        {"frame-count-zero", streamTail(8, 0)},
        {"type-ir", streamTail(0, 5)},
        // The file player then has no mode of the depth stream: it answers with what its memory held.
        {"mode-record-missing",
         [](Bytes& file, const Record& r) {
             if (r.type == 6 && r.name == "xnMapOutputMode") {
                 file[r.at + 32] = 'y';
             }
         }},
        {"timestamps-backwards",
         [](Bytes& file, const Record& r) {
             if (r.type == 10) {
                 putU64(file, r.at + 28, 1000000000u - r.at);
             }
         }},
        {"frame-numbers-repeated",
         [](Bytes& file, const Record& r) {
             if (r.type == 10) {
                 putU32(file, r.at + 36, 1);
             }
         }},
    };
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    const int plainFrames = what == "plain" && argc == 4 ? std::atoi(argv[3]) : 4;
    if (argc != (what == "plain" ? 4 : 3) || plainFrames < 1) {
        std::fprintf(stderr, "usage: %s seeds|variants FOLDER, or plain FOLDER FRAMES\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    if (oniInitialize(ONI_API_VERSION) != ONI_STATUS_OK) {
        std::fprintf(stderr, "OpenNI2 did not start: %s\n", oniGetExtendedError());
        return 1;
    }
    const fs::path plain = folder / "seed-plain.oni";
    bool made = record(plain.string(), true, false, plainFrames);
    if (what == "plain") {
        // The one recording is all.
    } else if (what == "seeds") {
        made = made && record((folder / "seed-jpeg.oni").string(), true, true, 4)
               && record((folder / "seed-depth.oni").string(), false, false, 4);
        Bytes cut = contentOf(plain);
        cut.resize(cut.size() * 3 / 5);
        save(folder / "seed-cut.oni", cut);
    } else {
        const Bytes original = contentOf(plain);
        for (const Variant& variant : variants()) {
            Bytes changed = original;
            for (const Record& record : recordsOf(original)) {
                variant.change(changed, record);
            }
            save(folder / (std::string("variant-") + variant.name + ".oni"), changed);
        }
        fs::remove(plain);
    }
    oniShutdown();
    if (!made) {
        std::fprintf(stderr, "could not record the virtual camera: %s\n", oniGetExtendedError());
        return 1;
    }
    return 0;
}
