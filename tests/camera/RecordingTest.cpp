// Recording through OpenNI2's recorder and playing the file back through its file driver, with the
// virtual camera's built-in scene as the source: every frame it sends is known to the pixel.
#include "CameraChild.h"
#include "FilePlayerWorkaround.h"
#include "NominalCamera.h"
#include "RecordedFrames.h"
#include "SceneFrames.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

namespace {

const Environment smallScene = {{"VIRTUALCAM_DEPTH_SIZE", "160x120"}};

// The scene frames a stream showed, in the order read: each one the scene's to the byte (none
// is -1), rising through the file, and falling exactly once, where the file starts again. The
// file player may pass over a frame on a busy machine, even frame by frame, so gaps are allowed.
::testing::AssertionResult playsOnePassAndStartsAgain(const std::vector<int>& frames)
{
    int falls = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] < 0) {
            return ::testing::AssertionFailure() << "frame " << i << " is not a frame of the scene";
        }
        falls += i > 0 && frames[i] < frames[i - 1] ? 1 : 0;
    }
    if (falls != 1) {
        return ::testing::AssertionFailure() << "the file started again " << falls << " times";
    }
    return ::testing::AssertionSuccess();
}

// Records `frames` depth frames read by the camera into folder/take.oni.
void record(Facts& facts, const std::string& folder, int frames, StartOptions options = {})
{
    DepthCamera camera;
    facts["started"] = camera.start({}, options).started ? "yes" : "no";
    const std::string error = camera.startRecording(folder + "/take.oni");
    facts["recording"] = error.empty() ? "yes" : "no";
    facts["error"] = error;
    for (int read = 0, attempts = 0; read < frames && attempts < 200; ++attempts) {
        read += camera.readDepth() ? 1 : 0;
    }
    facts["recorded"] = std::to_string(camera.stopRecording().depthFrames.value_or(-1));
    camera.close();
}

TEST(Recording, PlaysBackEveryFrameByteForByteAndLoops)
{
    const auto recorded =
        runInChild(smallScene, [](Facts& facts, const std::string& folder) { record(facts, folder, 20); });
    ASSERT_TRUE(recorded.finished()) << recorded.outcome;
    ASSERT_EQ(recorded.facts.at("started"), "yes") << recorded.output;
    ASSERT_EQ(recorded.facts.at("recording"), "yes") << recorded.facts.at("error");
    const int frameCount = std::stoi(recorded.facts.at("recorded"));
    EXPECT_GE(frameCount, 20);

    const std::string file = recorded.folder + "/take.oni";
    const auto played = runInChild({}, [&](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = startAndPrint(camera, file) ? "yes" : "no";
        facts["playback"] = camera.isPlayback() ? "yes" : "no";
        facts["colorEnabled"] = camera.colorEnabled() ? "yes" : "no";
        const int inFile = camera.recordedFrames(DepthCamera::Sensor::depth).value_or(-1);
        facts["inFile"] = std::to_string(inFile);
        // The recorder may begin or end between a depth frame and its colour frame, so the
        // colour stream may hold one frame more or less, and loops on its own.
        facts["colorInFile"] = std::to_string(camera.recordedFrames(DepthCamera::Sensor::color).value_or(-1));
        // Frame by frame: the player hands a frame on when one is read.
        facts["manual"] = camera.setPlaybackSpeed(-1.0f) ? "yes" : "no";

        // Each stream is followed on its own; one read past the end shows the file starting again.
        std::string depthFrames;
        std::string colorFrames;
        for (int i = 0; i <= inFile; ++i) {
            const auto depth = readPatiently([&] { return camera.readDepth(); });
            const auto rgb = readPatiently([&] { return camera.readColor(); });
            if (!depth || !rgb) {
                facts["missing"] = std::to_string(i);
                break;
            }
            depthFrames += std::to_string(sceneFrameOf(depth->image)) + " ";
            colorFrames += std::to_string(sceneColorFrameOf(rgb->image)) + " ";
        }
        facts["depthFrames"] = depthFrames;
        facts["colorFrames"] = colorFrames;
        camera.close();
    });
    ASSERT_TRUE(played.finished()) << played.outcome;
    EXPECT_EQ(played.output, "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n");
    ASSERT_EQ(played.facts.at("started"), "yes");
    EXPECT_EQ(played.facts.at("playback"), "yes");
    EXPECT_EQ(played.facts.at("colorEnabled"), "yes");
    EXPECT_EQ(played.facts.at("manual"), "yes");
    EXPECT_EQ(std::stoi(played.facts.at("inFile")), frameCount);
    EXPECT_EQ(played.facts.count("missing"), 0u) << "frame " << played.facts.at("missing") << " did not come";
    EXPECT_TRUE(playsOnePassAndStartsAgain(numbersIn(played.facts.at("depthFrames"))))
        << "depth: " << played.facts.at("depthFrames");
    EXPECT_TRUE(playsOnePassAndStartsAgain(numbersIn(played.facts.at("colorFrames"))))
        << "colour: " << played.facts.at("colorFrames");
    EXPECT_LE(std::abs(std::stoi(played.facts.at("colorInFile")) - frameCount), 1);
}

// Moving in a recording: the frame at each place asked for, forwards and backwards, is the one
// the file player handed on under the same frame number, with the colour frame recorded with it;
// the playing goes on from there, and places beyond either end are kept to it.
TEST(Recording, SeeksToEveryPlaceExactlyAndPlaysOnFromThere)
{
    const auto recorded =
        runInChild(smallScene, [](Facts& facts, const std::string& folder) { record(facts, folder, 45); });
    ASSERT_TRUE(recorded.finished()) << recorded.outcome;
    ASSERT_EQ(recorded.facts.at("recording"), "yes") << recorded.facts.at("error");

    const std::string file = recorded.folder + "/take.oni";
    const auto played = runInChild({}, [&](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = startAndPrint(camera, file) ? "yes" : "no";
        const int inFile = camera.recordedFrames(DepthCamera::Sensor::depth).value_or(-1);
        facts["inFile"] = std::to_string(inFile);
        camera.setPlaybackSpeed(-1.0f);
        // What the file player hands on, by frame number: the scene's frame.
        std::map<int, int> sceneByNumber;
        for (int i = 0; i < inFile; ++i) {
            if (const auto depth = readPatiently([&] { return camera.readDepth(); })) {
                sceneByNumber[depth->frameIndex] = sceneFrameOf(depth->image);
            }
        }
        std::string seen;
        std::vector<int> places;
        for (int place = 0; place < inFile; place += 10) {
            places.push_back(place);
        }
        places.insert(places.end(), places.rbegin(), places.rend());
        places.insert(places.end(), {inFile - 1, -5, inFile + 7});
        for (const int place : places) {
            const bool moved = camera.seek(place);
            const auto depth = camera.readDepth();
            const auto rgb = camera.readColor();
            if (!moved || !depth || !rgb) {
                seen += "-1, ";
                continue;
            }
            const int scene = sceneFrameOf(depth->image);
            const auto byPlayer = sceneByNumber.find(depth->frameIndex);
            // The recorder numbers the frames from 1, so place p is frame p + 1.
            const bool asPlayer =
                (byPlayer == sceneByNumber.end() || byPlayer->second == scene) && depth->frameIndex == depth->place + 1;
            seen += std::to_string(depth->place) + " " + std::to_string(scene) + " "
                    + std::to_string(sceneColorFrameOf(rgb->image)) + " " + (asPlayer ? "1" : "0") + " "
                    + std::to_string(depth->timestamp) + " " + std::to_string(rgb->timestamp) + ", ";
        }
        facts["seen"] = seen;
        // Playing on from a place: the next frames follow it.
        camera.seek(20);
        std::string next;
        for (int i = 0; i < 3; ++i) {
            const auto depth = camera.readDepth();
            next += std::to_string(depth ? sceneFrameOf(depth->image) : -2) + " ";
        }
        facts["next"] = next;
        facts["recordAfterSeek"] = camera.startRecording(file + ".again.oni").empty() ? "started" : "refused";
        camera.close();
    });
    ASSERT_TRUE(played.finished()) << played.outcome;
    ASSERT_EQ(played.facts.at("started"), "yes");
    const int inFile = std::stoi(played.facts.at("inFile"));
    ASSERT_GE(inFile, 45);
    // Each entry: the place, the depth and the colour frame's scene frames, whether the file
    // player gave the same frame under its number, and the two timestamps.
    std::istringstream seen(played.facts.at("seen"));
    std::vector<int> expectedPlaces;
    for (int place = 0; place < inFile; place += 10) {
        expectedPlaces.push_back(place);
    }
    expectedPlaces.insert(expectedPlaces.end(), expectedPlaces.rbegin(), expectedPlaces.rend());
    expectedPlaces.insert(expectedPlaces.end(), {inFile - 1, 0, inFile - 1});
    std::map<int, int> sceneAt;
    for (const int place : expectedPlaces) {
        std::string entry;
        ASSERT_TRUE(std::getline(seen, entry, ',')) << played.facts.at("seen");
        const std::vector<int> numbers = numbersIn(entry);
        ASSERT_EQ(numbers.size(), 6u) << entry << " in " << played.facts.at("seen");
        EXPECT_EQ(numbers[0], place) << entry;
        EXPECT_GE(numbers[1], 0) << entry << ": not a frame of the scene";
        EXPECT_GE(numbers[2], 0) << entry << ": not a colour frame of the scene";
        // The recorder may stop between the last depth frame and its colour frame.
        if (place != inFile - 1) {
            EXPECT_EQ(numbers[5], numbers[4]) << entry << ": the colour is not the one recorded with the depth";
        } else {
            EXPECT_LE(std::abs(numbers[5] - numbers[4]), 33334) << entry;
        }
        EXPECT_EQ(numbers[3], 1) << entry << ": not the file player's frame";
        // The same place shows the same frame each time.
        const auto [at, fresh] = sceneAt.emplace(place, numbers[1]);
        EXPECT_EQ(at->second, numbers[1]) << "place " << place;
    }
    // The scene moves one way for its first 30 frames.
    const std::vector<int> next = numbersIn(played.facts.at("next"));
    ASSERT_EQ(next.size(), 3u);
    EXPECT_EQ(next[0], sceneAt.at(20));
    EXPECT_EQ(next[1], next[0] + 1);
    EXPECT_EQ(next[2], next[0] + 2);
    EXPECT_EQ(played.facts.at("recordAfterSeek"), "refused");
}

// JPEG-coded colour read from the file decodes to the very pixels the file player gives.
TEST(Recording, SeeksToTheFilePlayersJpegColourToTheByte)
{
    StartOptions compressed;
    compressed.compressColorRecordings = true;
    const auto recorded =
        runInChild(smallScene, [&](Facts& facts, const std::string& folder) { record(facts, folder, 12, compressed); });
    ASSERT_TRUE(recorded.finished()) << recorded.outcome;
    ASSERT_EQ(recorded.facts.at("recording"), "yes") << recorded.facts.at("error");
    const std::string file = recorded.folder + "/take.oni";
    const auto played = runInChild({}, [&](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = startAndPrint(camera, file) ? "yes" : "no";
        const int inFile = camera.recordedFrames(DepthCamera::Sensor::color).value_or(-1);
        camera.setPlaybackSpeed(-1.0f);
        std::map<std::uint64_t, cv::Mat> byPlayer;  // by timestamp
        for (int i = 0; i < inFile; ++i) {
            readPatiently([&] { return camera.readDepth(); });
            if (const auto rgb = readPatiently([&] { return camera.readColor(); })) {
                byPlayer[rgb->timestamp] = rgb->image.clone();
            }
        }
        int same = 0;
        int compared = 0;
        for (int place = 0; place < inFile - 1; ++place) {
            camera.seek(place);
            camera.readDepth();
            const auto rgb = camera.readColor();
            const auto player = rgb ? byPlayer.find(rgb->timestamp) : byPlayer.end();
            if (player != byPlayer.end()) {
                ++compared;
                same += cv::norm(player->second, rgb->image, cv::NORM_INF) == 0 ? 1 : 0;
            }
        }
        facts["compared"] = std::to_string(compared);
        facts["same"] = std::to_string(same);
        camera.close();
    });
    ASSERT_TRUE(played.finished()) << played.outcome;
    ASSERT_EQ(played.facts.at("started"), "yes");
    EXPECT_GE(std::stoi(played.facts.at("compared")), 8);
    EXPECT_EQ(played.facts.at("same"), played.facts.at("compared"));
}

// A recording that ends early plays from a mended copy; its own file is read to move in it, and
// its last whole frame is the last place.
TEST(Recording, SeeksInARecordingThatEndsEarly)
{
    const auto recorded =
        runInChild(smallScene, [](Facts& facts, const std::string& folder) { record(facts, folder, 30); });
    ASSERT_TRUE(recorded.finished()) << recorded.outcome;
    const std::string file = recorded.folder + "/take.oni";
    const auto size = std::filesystem::file_size(file);
    std::filesystem::resize_file(file, size * 2 / 3);

    const auto played = runInChild({}, [&](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = startAndPrint(camera, file) ? "yes" : "no";
        const int inFile = camera.recordedFrames(DepthCamera::Sensor::depth).value_or(-1);
        facts["inFile"] = std::to_string(inFile);
        // What the file holds: under load the recorder may pass over a colour frame, so the one
        // recorded nearest a depth frame need not be of the same scene frame.
        const auto frames = RecordedFrames::open(file);
        const auto recordedColorOf = [&](int place) {
            const auto position = frames ? frames->colorFor(std::clamp(place, 0, inFile - 1)) : std::nullopt;
            auto color = position ? frames->color(*position) : std::nullopt;
            const auto& stream = frames->colorStream();
            return color && color->data.size() == static_cast<std::size_t>(stream.width * stream.height * 3)
                       ? sceneColorFrameOf(cv::Mat(stream.height, stream.width, CV_8UC3, color->data.data()))
                       : -3;
        };
        std::string seen;
        std::string inTheFile;
        for (const int place : {inFile - 1, 0, inFile / 2, inFile + 3}) {
            const bool moved = camera.seek(place);
            const auto depth = camera.readDepth();
            const auto rgb = camera.readColor();
            seen += std::to_string(moved && depth && rgb ? sceneFrameOf(depth->image) : -2) + " "
                    + std::to_string(rgb ? sceneColorFrameOf(rgb->image) : -2) + " "
                    + std::to_string(depth ? depth->place : -2) + " ";
            inTheFile += std::to_string(recordedColorOf(place)) + " ";
        }
        facts["seen"] = seen;
        facts["recorded"] = inTheFile;
        camera.close();
    });
    ASSERT_TRUE(played.finished()) << played.outcome;
    ASSERT_EQ(played.facts.at("started"), "yes") << played.output;
    const int inFile = std::stoi(played.facts.at("inFile"));
    ASSERT_GT(inFile, 5);
    const std::vector<int> seen = numbersIn(played.facts.at("seen"));
    const std::vector<int> colorsInTheFile = numbersIn(played.facts.at("recorded"));
    ASSERT_EQ(seen.size(), 12u) << played.facts.at("seen");
    ASSERT_EQ(colorsInTheFile.size(), 4u) << played.facts.at("recorded");
    const int places[] = {inFile - 1, 0, inFile / 2, inFile - 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(seen[3 * i], 0) << played.facts.at("seen");
        // The colour frame recorded with that depth frame (the cut may have taken the last one's).
        EXPECT_EQ(seen[3 * i + 1], colorsInTheFile[i])
            << played.facts.at("seen") << "/ " << played.facts.at("recorded");
        EXPECT_LE(std::abs(seen[3 * i + 1] - seen[3 * i]), 1) << played.facts.at("seen");
        EXPECT_EQ(seen[3 * i + 2], places[i]) << played.facts.at("seen");
    }
    EXPECT_EQ(seen[9], seen[0]) << "the last place twice: " << played.facts.at("seen");
    EXPECT_LT(seen[3], seen[6]);
    EXPECT_LT(seen[6], seen[9]);
}

// Without colour in use only depth is recorded, and the file plays coloured by depth.
TEST(Recording, WithoutColourHoldsDepthOnly)
{
    Environment settings = smallScene;
    settings.emplace_back("VIRTUALCAM_REGISTRATION", "unsupported");
    const auto recorded =
        runInChild(settings, [](Facts& facts, const std::string& folder) { record(facts, folder, 5); });
    ASSERT_TRUE(recorded.finished()) << recorded.outcome;
    ASSERT_EQ(recorded.facts.at("recording"), "yes") << recorded.facts.at("error");

    const std::string file = recorded.folder + "/take.oni";
    const auto played = runInChild({}, [&](Facts& facts, const std::string&) {
        DepthCamera camera;
        facts["started"] = startAndPrint(camera, file) ? "yes" : "no";
        facts["colorEnabled"] = camera.colorEnabled() ? "yes" : "no";
        facts["depth"] = readPatiently([&] { return camera.readDepth(); }) ? "yes" : "no";
        camera.close();
    });
    ASSERT_TRUE(played.finished()) << played.outcome;
    EXPECT_EQ(played.output, "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n"
                             "ERROR: Cannot create color stream on device\n\n");
    EXPECT_EQ(played.facts.at("colorEnabled"), "no");
    EXPECT_EQ(played.facts.at("depth"), "yes");
}

// Stopping a recording while frames keep arriving back to back, again and again: each stop
// finishes its file and the camera goes on delivering, with no frame caught half way through.
TEST(Recording, StopsWhileFramesKeepArriving)
{
    Environment settings = smallScene;
    settings.emplace_back("VIRTUALCAM_FPS", "0");
    const auto run = runInChild(settings, [](Facts& facts, const std::string& folder) {
        DepthCamera camera;
        facts["started"] = camera.start().started ? "yes" : "no";
        int finished = 0;
        for (int take = 0; take < 20; ++take) {
            const std::string error = camera.startRecording(folder + "/take" + std::to_string(take) + ".oni");
            if (!error.empty()) {
                facts["error"] = error;
                break;
            }
            for (int read = 0, attempts = 0; read < 3 && attempts < 100; ++attempts) {
                read += camera.readDepth() ? 1 : 0;
            }
            finished += camera.stopRecording().complete ? 1 : 0;
        }
        facts["finished"] = std::to_string(finished);
        facts["depthAfterwards"] = readPatiently([&] { return camera.readDepth(); }) ? "yes" : "no";
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    ASSERT_EQ(run.facts.at("started"), "yes") << run.output;
    EXPECT_EQ(run.facts.count("error"), 0u) << run.facts.at("error");
    EXPECT_EQ(run.facts.at("finished"), "20");
    EXPECT_EQ(run.facts.at("depthAfterwards"), "yes");
}

// A file that cannot be made: a reason, no recording, and the camera goes on delivering.
TEST(Recording, IntoAnUnwritableFileFailsAndTheCameraGoesOn)
{
    const auto run = runInChild(smallScene, [](Facts& facts, const std::string& folder) {
        DepthCamera camera;
        facts["started"] = camera.start().started ? "yes" : "no";
        const std::string error = camera.startRecording(folder + "/no/such/folder/take.oni");
        facts["recording"] = error.empty() ? "yes" : "no";
        facts["error"] = error;
        facts["stillRecording"] = camera.recording() ? "yes" : "no";
        facts["depth"] = readPatiently([&] { return camera.readDepth(); }) ? "yes" : "no";
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome;
    EXPECT_EQ(run.facts.at("recording"), "no");
    EXPECT_FALSE(run.facts.at("error").empty());
    EXPECT_EQ(run.facts.at("stillRecording"), "no");
    EXPECT_EQ(run.facts.at("depth"), "yes");
}

// The pause before a played recording's streams go is taken with the library this program is
// built for (Debian's 2.2.0.33) and those before it, and with none after.
TEST(FilePlayerClose, WaitsForThePlayerOfTheLoadedLibraryAndOfThoseBeforeIt)
{
    EXPECT_TRUE(filePlayerWalksItsStreamsUnlocked(oniGetVersion()));
    EXPECT_TRUE(filePlayerWalksItsStreamsUnlocked(OniVersion{2, 2, 0, 33}));
    EXPECT_TRUE(filePlayerWalksItsStreamsUnlocked(OniVersion{2, 0, 0, 0}));
    EXPECT_FALSE(filePlayerWalksItsStreamsUnlocked(OniVersion{2, 3, 0, 0}));
    EXPECT_FALSE(filePlayerWalksItsStreamsUnlocked(OniVersion{3, 0, 0, 0}));
}

}  // namespace
