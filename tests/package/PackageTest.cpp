// The Debian package as `make package` builds it, read without installing it, and the binaries
// that it and `make install` put in place.
#include "PackageFiles.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

const std::string virtualCamera = "/usr/lib/depth-cloud-viewer";

// Folders aside, the package holds these and nothing else: no tests, benchmarks or sanitized build.
TEST(Package, HoldsTheProgramItsVirtualCameraAndManPagesOnly)
{
    // Each path maps to its mode and, for a link, its target. A link that turned into a copy of
    // the file would therefore fail on both.
    const std::map<std::string, PackageEntry> expected{
        {"/usr/bin/depth-cloud-viewer", {"-rwxr-xr-x", ""}},
        {"/usr/bin/depth-cloud-viewer-demo", {"-rwxr-xr-x", ""}},
        {virtualCamera + "/libOpenNI2.so.0", {"lrwxrwxrwx", DCV_SYSTEM_OPENNI2}},
        {virtualCamera + "/OpenNI2/Drivers/libVirtualCamera.so.0", {"-rw-r--r--", ""}},
        {virtualCamera + "/OpenNI2/Drivers/libOniFile.so.0", {"lrwxrwxrwx", DCV_SYSTEM_ONIFILE}},
        {"/usr/share/man/man1/depth-cloud-viewer.1.gz", {"-rw-r--r--", ""}},
        {"/usr/share/man/man1/depth-cloud-viewer-demo.1.gz", {"lrwxrwxrwx", "depth-cloud-viewer.1.gz"}},
    };
    const std::map<std::string, PackageEntry> files = packageFiles();
    // Walks the package first and the expected list afterwards. This pass finds files that are too
    // many or differ, but it cannot notice one that is absent.
    for (const auto& [path, entry] : files) {
        const auto wanted = expected.find(path);
        if (wanted == expected.end()) {
            ADD_FAILURE() << "the package holds " << path;
            continue;
        }
        EXPECT_EQ(entry.mode, wanted->second.mode) << path;
        EXPECT_EQ(entry.linkTarget, wanted->second.linkTarget) << path;
    }
    // The other direction: a path that is expected but was not in the listing.
    for (const auto& wanted : expected) {
        EXPECT_EQ(files.count(wanted.first), 1u) << "the package lacks " << wanted.first;
    }
}

std::set<std::string> dependedOnPackages()
{
    std::set<std::string> names;
    const std::string depends = packageField("Depends");
    // A name counts only at the start of the field or after a comma, which leaves out the versions
    // in brackets: "libc6 (>= 2.36), libvtk9.1 (>= 9.1)" gives libc6 and libvtk9.1. Of
    // alternatives such as "a | b" only the first is taken.
    const std::regex name("(^|, *)([a-z0-9][a-z0-9.+-]*)");
    for (auto match = std::sregex_iterator(depends.begin(), depends.end(), name); match != std::sregex_iterator();
         ++match) {
        names.insert((*match)[2]);
    }
    return names;
}

// A link to a file of a package that is not installed with it would dangle.
TEST(Package, LinksOutOnlyToFilesOfPackagesItDependsOn)
{
    const std::set<std::string> depended = dependedOnPackages();
    int outward = 0;
    for (const auto& [path, entry] : packageFiles()) {
        // Regular files have no target, and a relative target, like that of the demo's man page,
        // stays within the package. Only absolute targets are looked up.
        if (entry.linkTarget.empty() || entry.linkTarget[0] != '/') {
            continue;
        }
        ++outward;
        // Asks the package database of the machine that runs the test, so the package that owns
        // the target has to be installed there. In the answer the owner's name ends at the first
        // colon or comma, which cuts off the architecture and any further owners.
        const Finished owner = runToEnd({"dpkg-query", "--search", entry.linkTarget});
        ASSERT_EQ(owner.exitCode, 0) << path << " -> " << entry.linkTarget << ": " << owner.err;
        // "libopenni2-0:amd64: /usr/lib/x86_64-linux-gnu/libOpenNI2.so.0"
        const std::string package = owner.out.substr(0, owner.out.find_first_of(":,"));
        EXPECT_EQ(depended.count(package), 1u) << path << " -> " << entry.linkTarget << " of " << package
                                               << ", not a dependency: " << packageField("Depends");
    }
    // The two are the links to the OpenNI2 library and to its OniFile driver. The count also keeps
    // the test from passing when the loop found no link to check.
    EXPECT_EQ(outward, 2);
}

// The pattern may match anywhere in the value, so a case that means the whole field has to anchor
// it with ^ and $.
struct FieldCase {
    const char* name;
    const char* field;
    std::string pattern;  // searched for in the field's value
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class PackageField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PackageField, Matches)
{
    const FieldCase& c = GetParam();
    const std::string value = packageField(c.field);
    EXPECT_TRUE(std::regex_search(value, std::regex(c.pattern))) << c.field << ": " << value;
}

// The description has to be a summary of 10 to 75 characters and then at least three lines, each a
// space and up to 79 more characters, so none is wider than 80. Its last line ends without a
// newline because packageField strips it. The Depends patterns stop after the first digits of the
// version, so "(>= 4.6.0" satisfies "(>= 4.6".
INSTANTIATE_TEST_SUITE_P(Fields, PackageField,
                         ::testing::Values(FieldCase{"name", "Package", "^depth-cloud-viewer$"},
                                           // The version is the project's, which the file name holds.
                                           FieldCase{"version", "Version", std::string("^") + DCV_VERSION + "$"},
                                           FieldCase{"maintainer", "Maintainer", "^[^<>]+ <[^@<> ]+@[^@<> ]+>$"},
                                           FieldCase{"summaryAndText", "Description",
                                                     "^[^\n]{10,75}\n( [^\n]{1,79}\n){2,} [^\n]{1,79}$"},
                                           FieldCase{"section", "Section", "^graphics$"},
                                           FieldCase{"vizLibrary", "Depends", "(^|, )libopencv-viz4[0-9]+ \\(>= 4\\.6"},
                                           FieldCase{"openni2Library", "Depends", "(^|, )libopenni2-0 \\(>= 2\\.2"},
                                           FieldCase{"vtkLibrary", "Depends", "(^|, )libvtk9\\.1 \\(>= 9\\.1"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

class InstalledBinaries : public ::testing::TestWithParam<Installation> {};

TEST_P(InstalledBinaries, PrintThePackagesVersion)
{
    const InstalledTree tree(GetParam());
    const Finished viewer = runToEnd({(tree.prefix() / "bin" / "depth-cloud-viewer").string(), "--version"});
    EXPECT_EQ(viewer.exitCode, 0) << viewer.err;
    // The expected version comes from the package for the staged program too, so a staging folder
    // left over from another version fails here.
    EXPECT_EQ(viewer.out, "depth-cloud-viewer " + packageField("Version") + "\n");
    EXPECT_EQ(viewer.err, "");
}

// They find the system's libraries in the system's folders and the virtual camera through
// LD_LIBRARY_PATH, wherever they are installed; a search path into the build tree would not hold.
TEST_P(InstalledBinaries, CarryNoSearchPath)
{
    const InstalledTree tree(GetParam());
    // One program and one driver that the viewer loads at run time; either could carry a search
    // path of its own.
    for (const fs::path& binary : {tree.prefix() / "bin" / "depth-cloud-viewer",
                                   tree.prefix() / "lib/depth-cloud-viewer/OpenNI2/Drivers/libVirtualCamera.so.0"}) {
        const Finished readelf = runToEnd({"readelf", "--dynamic", binary.string()});
        ASSERT_EQ(readelf.exitCode, 0) << binary << ": " << readelf.err;
        // Proves that readelf did list a dynamic section. Without it, empty output would pass the
        // check below.
        EXPECT_NE(readelf.out.find("(NEEDED)"), std::string::npos) << binary << ":\n" << readelf.out;
        // The shortened text matches both "(RPATH)" and "(RUNPATH)", the two forms in which a
        // binary can carry a search path.
        EXPECT_EQ(readelf.out.find("PATH)"), std::string::npos) << binary << ":\n" << readelf.out;
    }
}

// The test names end in staged or packaged, which tells at once which of the two installations
// failed.
INSTANTIATE_TEST_SUITE_P(Installations, InstalledBinaries,
                         ::testing::Values(Installation::staged, Installation::packaged),
                         [](const auto& testCase) { return std::string(nameOf(testCase.param)); });

}  // namespace
