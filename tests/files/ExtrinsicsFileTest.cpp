// The file of where each camera stands: written and read back exactly, and every way a file can
// be wrong said with its line.
#include "ExtrinsicsFile.h"
#include "FileNames.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// One test sends poses through writer and reader together; the others give the reader text made by
// hand, so its grammar is checked on its own. A file is a series of blocks, each a "camera" line
// followed by four rows of four numbers. The reader returns its poses beside an error string, and
// a refused file gives no poses. The faulty files stand in a table, each run as a test of its own
// against its exact message. Looking up a pose by name and making file names from camera names are
// checked separately.
std::filesystem::path written(const TemporaryFolder& folder, const std::string& text)
{
    const std::filesystem::path file = folder.path() / "extrinsics.txt";
    // The stream is a temporary, closed at the end of this statement, so the text is on the disk
    // before the reader opens the file.
    std::ofstream(file) << text;
    return file;
}

TEST(ExtrinsicsFile, ReadsBackWhatItWroteExactly)
{
    TemporaryFolder folder;
    // Numbers such as 1/3 have no short decimal form; they come back equal only when enough digits
    // are written, 17 significant ones for any double.
    const cv::Affine3d turned(cv::Vec3d(0.1, -0.7, 0.3), cv::Vec3d(1.0 / 3.0, -0.25, 2.0));
    const std::vector<CameraPose> poses{{"virtualcam://0", cv::Affine3d::Identity()},
                                        {"1d27/0601@1/5", turned},
                                        {"recording-20261218-101010-virtualcam-1.oni", turned.inv()}};
    const auto file = folder.path() / "poses.txt";
    // The writer answers with a number, 0 on success. The comment given here must be skipped on
    // reading, or the error below would not be empty.
    ASSERT_EQ(writeExtrinsicsFile(file, poses, {"in the coordinates of virtualcam://0"}), 0);
    const ExtrinsicsRead read = readExtrinsicsFile(file);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.poses.size(), poses.size());
    for (std::size_t i = 0; i < poses.size(); ++i) {
        EXPECT_EQ(read.poses[i].camera, poses[i].camera);
        // Rotation and translation to the bit; the last row is a pose's, 0 0 0 1, whatever an
        // inverse's rounding left there.
        EXPECT_EQ(read.poses[i].pose.rotation(), poses[i].pose.rotation()) << poses[i].camera;
        EXPECT_EQ(read.poses[i].pose.translation(), poses[i].pose.translation()) << poses[i].camera;
    }
}

TEST(ExtrinsicsFile, TakesCommentsBlankLinesAndWindowsLineEnds)
{
    TemporaryFolder folder;
    // A "\r" left on a line would become part of the name and fail the comparison. The name runs
    // to the end of its line, since it holds a space. The rows are a quarter turn about z, so they
    // pass as a rotation, and -1e-1 reads as -0.1.
    const ExtrinsicsRead read = readExtrinsicsFile(written(
        folder,
        "# made by hand\r\n\r\ncamera Virtual Camera\r\n0 -1 0 0.5\r\n1 0 0 0\r\n  0 0 1 -1e-1\r\n0 0 0 1\r\n"));
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.poses.size(), 1u);
    EXPECT_EQ(read.poses[0].camera, "Virtual Camera");
    EXPECT_EQ(read.poses[0].pose.translation(), cv::Vec3d(0.5, 0, -0.1));
}

TEST(ExtrinsicsFile, FindsACameraByTheFirstOfItsNamesGiven)
{
    const std::vector<CameraPose> poses{{"Virtual Camera", cv::Affine3d(cv::Vec3d(), cv::Vec3d(1, 0, 0))},
                                        {"virtualcam://1", cv::Affine3d(cv::Vec3d(), cv::Vec3d(2, 0, 0))}};
    EXPECT_EQ(poseOf(poses, {"virtualcam://1", "Virtual Camera"})->translation()[0], 2.0);
    EXPECT_EQ(poseOf(poses, {"virtualcam://2", "Virtual Camera"})->translation()[0], 1.0);
    EXPECT_FALSE(poseOf(poses, {"virtualcam://2", ""}));
}

// The name ends up in the test's name, so it must be unique in the table and made of letters and
// digits.
struct BadFile {
    const char* name;
    const char* text;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadFile. Without it a failing case would be shown as raw bytes.
void PrintTo(const BadFile& c, std::ostream* os)
{
    *os << c.name;
}

class BadExtrinsics : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadExtrinsics, AreRefusedWithTheirLine)
{
    TemporaryFolder folder;
    const ExtrinsicsRead read = readExtrinsicsFile(written(folder, GetParam().text));
    EXPECT_EQ(read.error, GetParam().error);
    EXPECT_TRUE(read.poses.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadExtrinsics,
    ::testing::Values(
        BadFile{"rowsBeforeACamera", "1 0 0 0\n", "line 1: expected \"camera URI\" before a pose"},
        BadFile{"noName", "camera \n", "line 1: a camera without a URI or name"},
        BadFile{"threeNumbers", "camera a\n1 0 0\n", "line 2: a row of a pose must be 4 numbers"},
        BadFile{"aWord", "camera a\n1 0 0 x\n", "line 2: a row of a pose must be 4 numbers"},
        BadFile{"notFinite", "camera a\n1 0 0 inf\n", "line 2: a row of a pose must be 4 numbers"},
        BadFile{"twoRowsOnly", "camera a\n1 0 0 0\n0 1 0 0\ncamera b\n", "line 4: the pose of a has 2 rows, not 4"},
        BadFile{"endsEarly", "camera a\n1 0 0 0\n0 1 0 0\n0 0 1 0\n", "line 5: the pose of a ends after 3 rows"},
        BadFile{"lastRow", "camera a\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 1 1\n",
                "line 5: the last row of a pose must be 0 0 0 1"},
        BadFile{"scaled", "camera a\n2 0 0 0\n0 2 0 0\n0 0 2 0\n0 0 0 1\n",
                "line 5: the pose of a does not turn by a rotation"},
        BadFile{"mirrored", "camera a\n-1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n",
                "line 5: the pose of a does not turn by a rotation"}),
    [](const ::testing::TestParamInfo<BadFile>& param) { return std::string(param.param.name); });

TEST(ExtrinsicsFile, SaysWhenItCannotBeRead)
{
    TemporaryFolder folder;
    EXPECT_EQ(readExtrinsicsFile(folder.path() / "missing.txt").error, "cannot be read");
}

TEST(FileNames, NameACameraByItsUriOrName)
{
    // A run of unsuitable characters becomes one dash, and dashes at the ends go: "://" shrinks to
    // "-" inside a name, and the first slash of "/tmp" leaves nothing. When nothing at all is left
    // the part is "camera". Dots, underscores and letters outside ASCII stay.
    EXPECT_EQ(fileNamePartOf("virtualcam://1"), "virtualcam-1");
    EXPECT_EQ(fileNamePartOf("1d27/0601@1/5"), "1d27-0601-1-5");
    EXPECT_EQ(fileNamePartOf("/tmp/a b/rec_1.oni"), "tmp-a-b-rec_1.oni");
    EXPECT_EQ(fileNamePartOf("://"), "camera");
    EXPECT_EQ(fileNamePartOf("Küche/запись 写真.oni"), "Küche-запись-写真.oni");
}

}  // namespace
