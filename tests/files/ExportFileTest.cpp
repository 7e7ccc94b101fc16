// The files an export writes, read back: PCD's header and records, images, Open3D's intrinsics,
// and the growing lists.
#include "ImageFile.h"
#include "ListFile.h"
#include "PcdFile.h"
#include "TestFiles.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

namespace fs = std::filesystem;

// Each test writes into a temporary folder and checks the result by a way that does not share the
// writer's code: raw bytes at fixed offsets for the cloud, OpenCV's decoders for images and JSON,
// whole text for the list. The writers answer with a string, empty on success, so ASSERT stops a
// test before it reads a file that was not written. In the list's test the order of calls matters,
// since add leaves the disk as it is until save.
std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 3 × 2 cloud with a pixel without depth, each colour distinct.
TEST(PcdFile, HoldsEveryPixelInRowOrderWithNaNWhereNoDepth)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cv::Mat cloud(2, 3, CV_32FC3);
    cv::Mat color(2, 3, CV_8UC3);
    for (int k = 0; k < 6; ++k) {
        const float f = static_cast<float>(k);
        // The row is k / 3 and the column k % 3, so k = 4 is row 1, column 1, with the point (400,
        // -200, 1004). The same k counts the records below, which ties each record to its pixel.
        cloud.at<cv::Vec3f>(k / 3, k % 3) = cv::Vec3f(100.0f * f, -50.0f * f, 1000.0f + f);
        color.at<cv::Vec3b>(k / 3, k % 3) = cv::Vec3b(static_cast<uchar>(k), static_cast<uchar>(10 + k),
                                                      static_cast<uchar>(20 + k));  // blue, green, red
    }
    // Row 1, column 0 is k = 3, the one record expected to hold NaN; its colour stays as set
    // above.
    cloud.at<cv::Vec3f>(1, 0) = cv::Vec3f(nan, nan, nan);
    TemporaryFolder folder;
    const fs::path file = folder.path() / "c.pcd";
    // The factor 0.001 scales every coordinate, so 100 is stored as 0.1. The second comment has a
    // line break in it, which would otherwise put "lines" on a header line without its #; it must
    // come back as "# two lines".
    ASSERT_EQ(writeCloudPcd(file, cloud, color, 0.001, {"depth_unit: 1 mm", "two\nlines"}), "");

    const std::string content = contentOf(file);
    const std::string header = "# .PCD v0.7 - Point Cloud Data file format\n# depth_unit: 1 mm\n# two lines\n"
                               "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\n"
                               "WIDTH 3\nHEIGHT 2\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 6\nDATA binary\n";
    ASSERT_EQ(content.substr(0, header.size()), header);
    // A record is three 4-byte coordinates and a 4-byte colour, 16 bytes. The exact size rules out
    // padding and anything after the last record.
    ASSERT_EQ(content.size(), header.size() + 6 * 16);
    for (int k = 0; k < 6; ++k) {
        float xyz[3];
        std::uint32_t rgb = 0;
        // Copied rather than cast, since a header of any length may leave the records unaligned
        // for float.
        std::memcpy(xyz, content.data() + header.size() + 16 * k, sizeof xyz);
        std::memcpy(&rgb, content.data() + header.size() + 16 * k + 12, sizeof rgb);
        const float f = static_cast<float>(k);
        if (k == 3) {
            EXPECT_TRUE(std::isnan(xyz[0]) && std::isnan(xyz[1]) && std::isnan(xyz[2]));
        } else {
            EXPECT_FLOAT_EQ(xyz[0], 0.1f * f);
            EXPECT_FLOAT_EQ(xyz[1], -0.05f * f);
            EXPECT_FLOAT_EQ(xyz[2], (1000.0f + f) * 0.001f);
        }
        // Red sits above green above blue, though OpenCV's pixel starts with blue: k = 2 gives 22
        // << 16 | 12 << 8 | 2 = 0x160C02. The bits are compared as an integer, and for k = 3 too,
        // because a pixel without depth keeps its colour.
        EXPECT_EQ(rgb, static_cast<std::uint32_t>((20 + k) << 16 | (10 + k) << 8 | k)) << k;
    }
}

TEST(PcdFile, SaysWhyItCannotBeWritten)
{
    TemporaryFolder folder;
    const cv::Mat cloud(1, 1, CV_32FC3, cv::Scalar(1, 2, 3));
    const cv::Mat color(1, 1, CV_8UC3, cv::Scalar(0));
    EXPECT_EQ(writeCloudPcd(folder.path() / "gone" / "c.pcd", cloud, color, 1.0), "No such file or directory");
}

// 16-bit depth survives PNG exactly; a JPEG is close; an image that cannot be encoded says so.
TEST(ImageFile, WritesWhatItsEndingSays)
{
    TemporaryFolder folder;
    cv::Mat depth(7, 9, CV_16UC1);
    cv::randu(depth, 0, 65535);
    ASSERT_EQ(writeImageFile(folder.path() / "d.png", depth), "");
    // Without IMREAD_UNCHANGED OpenCV would reduce the image to 8-bit colour, and neither the type
    // nor the values would match.
    const cv::Mat read = cv::imread((folder.path() / "d.png").string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(read.type(), CV_16UC1);
    EXPECT_EQ(cv::norm(read, depth, cv::NORM_INF), 0.0);

    const cv::Mat color(8, 8, CV_8UC3, cv::Scalar(30, 120, 200));
    ASSERT_EQ(writeImageFile(folder.path() / "c.jpg", color), "");
    EXPECT_LT(cv::norm(cv::imread((folder.path() / "c.jpg").string()), color, cv::NORM_INF), 4.0);

    // A 16-bit image under a JPEG name is refused rather than quietly cut to 8 bits, and the
    // refusal leaves no file behind.
    EXPECT_NE(writeImageFile(folder.path() / "d.jpg", depth), "");
    EXPECT_FALSE(fs::exists(folder.path() / "d.jpg"));
    EXPECT_EQ(entriesOf(folder.path()), (std::vector<std::string>{"c.jpg", "d.png"}));
}

// As Open3D's read_pinhole_camera_intrinsic reads it: the matrix column by column.
TEST(IntrinsicsFile, IsOpen3dsPinholeCameraIntrinsic)
{
    TemporaryFolder folder;
    const fs::path file = folder.path() / "camera_intrinsic.json";
    ASSERT_EQ(writeIntrinsicsFile(file, {320, 240, 262.5, 262.75, 159.75, 119.5}), "");
    cv::FileStorage json(file.string(), cv::FileStorage::READ | cv::FileStorage::FORMAT_JSON);
    EXPECT_EQ(static_cast<int>(json["width"]), 320);
    EXPECT_EQ(static_cast<int>(json["height"]), 240);
    const cv::FileNode matrix = json["intrinsic_matrix"];
    ASSERT_EQ(matrix.size(), 9u);
    // The focal lengths are on the diagonal and the principal point is the last column, so 159.75
    // and 119.5 come at indexes 6 and 7. Written row by row, 159.75 would be at index 2.
    const double expected[9] = {262.5, 0.0, 0.0, 0.0, 262.75, 0.0, 159.75, 119.5, 1.0};
    for (int k = 0; k < 9; ++k) {
        EXPECT_DOUBLE_EQ(matrix[k].real(), expected[k]) << k;
    }
}

// The list on the disk is always whole lines of items already there.
TEST(ListFile, IsSavedWholeWithTheLinesAddedSoFar)
{
    TemporaryFolder folder;
    const fs::path file = folder.path() / "frames.csv";
    ListFile list(file, "a,b\n");
    list.add("1,2");
    EXPECT_FALSE(fs::exists(file)) << "saved before it was asked to be";
    ASSERT_EQ(list.save(), "");
    EXPECT_EQ(contentOf(file), "a,b\n1,2\n");
    list.add("3,4");
    EXPECT_EQ(contentOf(file), "a,b\n1,2\n");
    ASSERT_EQ(list.save(), "");
    EXPECT_EQ(contentOf(file), "a,b\n1,2\n3,4\n");
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"frames.csv"});

    // Lines that could not be saved are forgotten, and the next save holds only those before.
    list.add("dropped");
    // Goes back to what the last save held: "1,2" and "3,4" stay, and "5,6" follows them directly.
    list.dropUnsaved();
    list.add("5,6");
    ASSERT_EQ(list.save(), "");
    EXPECT_EQ(contentOf(file), "a,b\n1,2\n3,4\n5,6\n");

    fs::remove(file);
    // This makes the save fail for root as well, which taking away permissions would not.
    fs::create_directory(file);  // a folder in its place
    list.add("7,8");
    EXPECT_NE(list.save(), "");
}

}  // namespace
