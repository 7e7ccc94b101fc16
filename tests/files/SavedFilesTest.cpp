// The files the program saves, each through the one safe write: links planted where their
// temporary files once went are left alone, and a full disk leaves the file that was there whole,
// as VTK's reader and the settings reader read it.
#include "CloudFile.h"
#include "ScenePly.h"
#include "SettingsFile.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>

namespace {

namespace fs = std::filesystem;

// The cloud writer and the settings writer go through the same two trials, and a last test covers
// how the numbers of a settings file are parsed. In the first trial PlantedLinks sets out its
// links before the write and is asked afterwards whether any was disturbed. In the second a small
// file is saved, then a save that cannot fit must fail and leave it readable; this is skipped
// where no tmpfs can be mounted. Errors come back as words, empty on success, and are checked
// before the points or settings read back.
std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A cloud of `columns` × `rows` points, none of them NaN, each coloured after its place.
struct Cloud {
    // Columns come first here but rows first in cv::Mat, so Cloud(4, 3) is 3 rows of 4 points, 12
    // in all.
    Cloud(int columns, int rows) : points(rows, columns, CV_32FC3), colors(rows, columns, CV_8UC3)
    {
        for (int v = 0; v < rows; ++v) {
            for (int u = 0; u < columns; ++u) {
                points.at<cv::Vec3f>(v, u) = cv::Vec3f(static_cast<float>(u), static_cast<float>(v), 1000.0f);
                // The cast keeps the low 8 bits, so in the 320-column cloud u = 300 gives 44.
                // Repeated colours do no harm there, as that cloud is used only for its size.
                colors.at<cv::Vec3b>(v, u) = cv::Vec3b(static_cast<uchar>(u), static_cast<uchar>(v), 7);
            }
        }
    }
    cv::Mat points;
    cv::Mat colors;
};

// The test that reads the settings back calls this again for the range but repeats the 2 and the 8
// as literals, so a change here has to be made there too.
ViewSettings someSettings()
{
    ViewSettings settings;
    settings.range = {0.5, 2.5};
    settings.decimation = 2;
    settings.holeFillPixels = 8;
    return settings;
}

// Links to a file of someone else's under the names the temporary files had when their names were fixed.
class PlantedLinks {
public:
    PlantedLinks(const fs::path& folder, const std::vector<std::string>& names) : folder_(folder), names_(names)
    {
        std::ofstream(victim_) << "not to be touched\n";
        for (const std::string& name : names_) {
            fs::create_symlink(victim_, folder_ / name);
        }
    }
    // Empty when every link and what it points to are as they were.
    std::string disturbed() const
    {
        if (contentOf(victim_) != "not to be touched\n") {
            return "the file a link points to was written";
        }
        for (const std::string& name : names_) {
            // is_symlink has to come first: read_symlink throws when the name is missing or is no
            // link, and the || stops before it.
            if (!fs::is_symlink(folder_ / name) || fs::read_symlink(folder_ / name) != victim_) {
                return name + " is no longer the link it was";
            }
        }
        return {};
    }

private:
    // Must stay declared before victim_, whose initialiser uses its path. As a member it also
    // keeps the victim's folder for as long as the links can be checked.
    TemporaryFolder elsewhere_;
    fs::path victim_ = elsewhere_.path() / "victim";
    fs::path folder_;
    std::vector<std::string> names_;
};

TEST(SavedFiles, CloudFileLeavesALinkAtItsOldTemporaryNameAlone)
{
    TemporaryFolder folder;
    const PlantedLinks links(folder.path(), {".frame.partial.ply", ".frame.ply.partial"});
    const Cloud cloud(4, 3);

    const CloudWrite written = writeCloudPly((folder.path() / "frame.ply").string(), cloud.points, cloud.colors);

    ASSERT_EQ(written.error, "");
    EXPECT_EQ(links.disturbed(), "");
    const PlyCloud read = readPly(folder.path() / "frame.ply");
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.points.size(), 12u);
    EXPECT_EQ(entriesOf(folder.path()),
              (std::vector<std::string>{".frame.partial.ply", ".frame.ply.partial", "frame.ply"}));
}

TEST(SavedFiles, SettingsFileLeavesALinkAtItsOldTemporaryNameAlone)
{
    TemporaryFolder folder;
    const PlantedLinks links(folder.path(), {".recording.settings.partial", ".recording.partial.settings"});
    const fs::path file = settingsFileOf(folder.path() / "recording.oni");

    ASSERT_EQ(writeSettingsFile(file, settingsLines({}, someSettings())), "");

    EXPECT_EQ(links.disturbed(), "");
    const SettingsRead read = readSettingsFile(file);
    EXPECT_TRUE(read.found);
    EXPECT_EQ(read.error, "");
    EXPECT_TRUE(read.settings.range == someSettings().range);
    EXPECT_EQ(read.settings.decimation, 2);
    EXPECT_EQ(read.settings.holeFillPixels, 8);
}

TEST(SavedFiles, CloudFileOnAFullDiskLeavesTheOldOneWhole)
{
    const SmallFileSystem disk("256k");
    if (!disk.error.empty()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error;
    }
    const std::string file = (disk.path() / "frame.ply").string();
    const Cloud small(4, 3);
    ASSERT_EQ(writeCloudPly(file, small.points, small.colors).error, "");
    // 320 × 240 is 76,800 points; three 4-byte coordinates each would already be 921,600 bytes,
    // far more than the 256 KiB of the disk.
    const Cloud large(320, 240);

    const CloudWrite written = writeCloudPly(file, large.points, large.colors);

    EXPECT_EQ(written.error, "No space left on device");
    const PlyCloud read = readPly(file);
    ASSERT_EQ(read.error, "");
    // The header must still announce the 12 points of the small cloud, not the 76,800 of the one
    // that failed.
    EXPECT_EQ(plyHeaderFault(read.header, 12), "");
    EXPECT_EQ(read.points.size(), 12u);
    EXPECT_EQ(entriesOf(disk.path()), std::vector<std::string>{"frame.ply"}) << "a temporary file was left";
}

TEST(SavedFiles, SettingsFileOnAFullDiskLeavesTheOldOneWhole)
{
    const SmallFileSystem disk("64k");
    if (!disk.error.empty()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error;
    }
    const fs::path file = disk.path() / "recording.settings";
    ASSERT_EQ(writeSettingsFile(file, settingsLines({}, {})), "");
    const std::string before = contentOf(file);
    {
        // A settings file is too small to fill the disk by itself, so the room is used up first.
        // The flush in the condition sends each block out at once, which makes the loop end at the
        // first block that does not fit. The filler stays until the end, so the disk is still full
        // during the save.
        std::ofstream filler(disk.path() / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }

    EXPECT_EQ(writeSettingsFile(file, settingsLines({}, someSettings())), "No space left on device");

    EXPECT_EQ(contentOf(file), before);
    EXPECT_EQ(readSettingsFile(file).error, "");
    EXPECT_EQ(entriesOf(disk.path()), (std::vector<std::string>{"filler", "recording.settings"}));
}

// Numbers as the viewer writes them and as a person might: exponents and "inf" too, but nothing
// after a number, and no other notation.
TEST(SavedFiles, SettingsFileReadsItsNumbers)
{
    TemporaryFolder folder;
    const fs::path file = folder.path() / "recording.settings";
    // 1.5e1 is read as 15, and 4.0 is accepted as a whole number of frames because its fraction is
    // zero, unlike the 8.5 pixels refused below.
    std::ofstream(file) << "range_m: 5e-1 inf\ntemporal: alpha 0.25 threshold_mm 1.5e1 hold_frames 4.0\n"
                           "hole_filling: max_px 12\n";

    const SettingsRead read = readSettingsFile(file);

    ASSERT_EQ(read.error, "");
    EXPECT_TRUE(read.settings.range == (DepthRange{0.5, std::numeric_limits<double>::infinity()}));
    ASSERT_TRUE(read.settings.temporal);
    EXPECT_TRUE(*read.settings.temporal == (TemporalSmoothing{0.25, 15.0, 4}));
    EXPECT_EQ(read.settings.holeFillPixels, 12);
    // Each line breaks one rule: a unit stuck to a number, hexadecimal, nan, a value beyond the
    // largest double (about 1.8e308), a plus sign, and a fraction where whole pixels are needed.
    // strtod alone would accept 0x1p-1, nan and +8, so its success is not enough.
    for (const std::string line :
         {"range_m: 0.5 2.5m", "range_m: 0x1p-1 2", "range_m: nan 2", "hole_filling: max_px 1e999",
          "hole_filling: max_px +8", "hole_filling: max_px 8.5"}) {
        std::ofstream(file) << line << "\n";
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix with the line quoted in it and leaves the wording of the reason open.
        EXPECT_EQ(readSettingsFile(file).error.rfind("line 1 (" + line + "): ", 0), 0u) << line;
    }
}

}  // namespace
