// --compress-color: the record key stores colour compressed, and the file plays and converts.
#include "RecordingFile.h"
#include "ViewerRun.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string smallMode = "Depth VideoMode: 160 x 120 @ 30 FPS, Unit is 1mm\n";

// The bytes of frames per recorded depth frame: the file's frames end where the check says.
double bytesPerFrame(const KeyRecording& recording)
{
    return static_cast<double>(checkRecording(recording.file.string()).usableBytes) / recording.frames;
}

TEST(CompressedColor, RecordsSeveralTimesSmallerAndPlays)
{
    // A recorded sequence: the built-in scene's flat colours would compress better than any camera's.
    const Environment settings = {{"VIRTUALCAM_SEQUENCE", recordedSequence("pcl-grabber").string()},
                                  {"VIRTUALCAM_DEPTH_SIZE", "160x120"},
                                  {"VIRTUALCAM_COLOR_SIZE", "160x120"}};
    TemporaryFolder plainFolder;
    TemporaryFolder compressedFolder;
    const KeyRecording plain = recordWithKey(plainFolder.path(), settings, smallMode);
    const KeyRecording compressed = recordWithKey(compressedFolder.path(), settings, smallMode, {"--compress-color"});
    ASSERT_FALSE(plain.file.empty());
    ASSERT_FALSE(compressed.file.empty());
    EXPECT_LT(bytesPerFrame(compressed) * 3, bytesPerFrame(plain))
        << bytesPerFrame(compressed) << " against " << bytesPerFrame(plain) << " bytes a frame";

    const fs::path clouds = compressedFolder.path() / "clouds";
    auto saver = startViewerWithoutDisplay({}, {"--save-ply", clouds.string(), compressed.file.string()});
    ASSERT_TRUE(saver->waitForExit(120s)) << saver->err();
    EXPECT_EQ(saver->exitCode(), 0) << saver->out();
    EXPECT_EQ(saver->out(), smallMode);
    EXPECT_EQ(entriesOf(clouds), numberedFiles(compressed.frames));
}

}  // namespace
