// The one safe write: a file appears whole under its name or not at all, with a new file's
// permissions, and never through a link planted beside it.
#include "SafeFile.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

// A SafeFile is built on a target, filled by write and made visible by commit; saveFile does all
// of it in one call. Both commit and saveFile answer with 0 or an errno value, which reasonOf puts
// into words. Many tests also compare the folder's whole listing, so that a leftover temporary
// file fails them even when the target is right. Those that need a full disk mount a small tmpfs
// and are skipped where that cannot be done.
std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes directly rather than through SafeFile, so what a test starts from does not depend on the
// code it checks. The stream closes within the statement.
void putFile(const fs::path& file, const std::string& content)
{
    std::ofstream(file, std::ios::binary) << content;
}

// The mask drops the file type and keeps the setuid, setgid and sticky bits along with the
// permissions, so a stray one would show. If stat fails the test is marked failed and the zeroed
// struct gives 0.
mode_t permissionsOf(const fs::path& file)
{
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

// The process's umask for as long as this lives.
class Umask {
public:
    // umask returns the previous mask as it sets the new one. The mask belongs to the whole
    // process, so a test that left it changed would affect the tests after it.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

class SafeFileTest : public testing::Test {
protected:
    TemporaryFolder folder;
    // Initialised from folder, which therefore has to be declared first. GoogleTest builds a new
    // fixture for each test, so no test sees another's files.
    fs::path target = folder.path() / "frame.ply";
};

TEST_F(SafeFileTest, PutsTheWholeContentUnderTheName)
{
    SafeFile out(target);
    EXPECT_TRUE(out.write("ply\n"));
    EXPECT_TRUE(out.write(std::string(100000, 'x')));

    EXPECT_EQ(out.commit(), 0);
    EXPECT_EQ(contentOf(target), "ply\n" + std::string(100000, 'x'));
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"frame.ply"}) << "a temporary file was left";
}

// A reader of the old file goes on reading it whole: the new one is another file that took the name.
TEST_F(SafeFileTest, ReplacesAnExistingFileWhole)
{
    putFile(target, "the old content\n");
    // Opened before the save but read only after it, so no text buffered earlier can hide a change
    // made in place.
    std::ifstream oldReader(target, std::ios::binary);

    EXPECT_EQ(saveFile(target, "the new content, longer than the old\n"), 0);

    EXPECT_EQ(contentOf(target), "the new content, longer than the old\n");
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string readOn((std::istreambuf_iterator<char>(oldReader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(readOn, "the old content\n");
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"frame.ply"});
}

// A writer that gives up midway, by an exception or by not committing, changes nothing.
TEST_F(SafeFileTest, KeepsTheOldFileWhenTheWriterStopsMidway)
{
    putFile(target, "the old content\n");
    try {
        SafeFile out(target);
        out.write("the first half of the new");
        throw std::runtime_error("the writer failed");
    } catch (const std::runtime_error&) {
    }
    {
        // This one leaves its scope without a commit. No file had its name before, so new.ply must
        // not appear either.
        SafeFile out(fs::path(folder.path() / "new.ply"));
        out.write("never committed");
    }

    EXPECT_EQ(contentOf(target), "the old content\n");
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"frame.ply"}) << "a temporary file was left";
}

TEST_F(SafeFileTest, OnAFullDiskKeepsTheOldFileAndLeavesNoTemporary)
{
    const SmallFileSystem disk("64k");
    if (!disk.error.empty()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error;
    }
    const fs::path file = disk.path() / "settings.txt";
    putFile(file, "the old content\n");

    SafeFile out(file);
    // 1 MiB cannot fit in 64 KiB, whatever else takes up room there.
    EXPECT_FALSE(out.write(std::string(1 << 20, 'x')));
    // The failure sticks. A few bytes might still fit, but accepting them would leave a gap in the
    // content.
    EXPECT_FALSE(out.write("more")) << "went on writing after a failure";

    // The error of the failed write is kept until here, so a caller may ignore what write returns
    // and check commit alone.
    EXPECT_EQ(out.commit(), ENOSPC);
    EXPECT_EQ(reasonOf(ENOSPC), "No space left on device");
    EXPECT_EQ(contentOf(file), "the old content\n");
    // Listed while out is still alive, so the temporary file must be gone by the end of the failed
    // commit and not wait for the destructor.
    EXPECT_EQ(entriesOf(disk.path()), std::vector<std::string>{"settings.txt"}) << "a temporary file was left";
    EXPECT_EQ(saveFile(disk.path() / "new.txt", std::string(1 << 20, 'x')), ENOSPC);
    EXPECT_EQ(entriesOf(disk.path()), std::vector<std::string>{"settings.txt"});
}

TEST_F(SafeFileTest, GivesANewFileThePermissionsTheUmaskLeaves)
{
    // The expected modes are 0644, 0600 and 0664. A temporary file made with mkstemp starts as
    // 0600, which only the mask 077 would let pass unnoticed.
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        // The mask is printed in decimal, so 022 appears as 18 here and in the file's name.
        SCOPED_TRACE("umask " + std::to_string(mask));
        const Umask umask(mask);
        const fs::path file = folder.path() / ("file-" + std::to_string(mask));
        ASSERT_EQ(saveFile(file, "content"), 0);
        EXPECT_EQ(permissionsOf(file), 0666 & ~mask);
    }
}

// As a mended recording takes the recording's.
TEST_F(SafeFileTest, GivesTheModeAskedFor)
{
    // This mask would cut 0640 down to 0600, so the test passes only if a mode given to commit is
    // applied regardless of the umask.
    const Umask umask(077);
    SafeFile out(target);
    out.write("content");

    ASSERT_EQ(out.commit(0640), 0);
    EXPECT_EQ(permissionsOf(target), 0640u);
}

// Links under the names a temporary file was once given, or might be given, in a folder others
// can write: none is followed, and what they point to stays as it is.
TEST_F(SafeFileTest, LeavesLinksPlantedBesideItAlone)
{
    TemporaryFolder elsewhere;
    const fs::path victim = elsewhere.path() / "victim";
    putFile(victim, "not to be touched\n");
    // Never created by the test: opening a dangling link in order to create a file would make it,
    // so its existence afterwards shows that a link was followed.
    const fs::path absent = elsewhere.path() / "absent";
    const std::vector<std::string> planted = {".frame.partial.ply", ".frame.ply.partial", ".frame.ply.tmp",
                                              "frame.ply~",         ".frame.ply.swp",     "frame.ply.tmp",
                                              ".frame.ply.XXXXXX"};
    for (const std::string& name : planted) {
        fs::create_symlink(victim, folder.path() / name);
        fs::create_symlink(absent, folder.path() / ("dangling" + name));
    }

    ASSERT_EQ(saveFile(target, "the new content\n"), 0);

    EXPECT_EQ(contentOf(target), "the new content\n");
    EXPECT_EQ(contentOf(victim), "not to be touched\n");
    EXPECT_FALSE(fs::exists(absent)) << "a dangling link was followed";
    for (const std::string& name : planted) {
        EXPECT_EQ(fs::read_symlink(folder.path() / name), victim) << name;
        EXPECT_EQ(fs::read_symlink(folder.path() / ("dangling" + name)), absent) << name;
    }
    // Two links for each of the seven names and the target itself, 15 entries.
    EXPECT_EQ(entriesOf(folder.path()).size(), 2 * planted.size() + 1) << "a temporary file was left";
}

// A link under the target's own name is replaced by the file, not written through.
TEST_F(SafeFileTest, ReplacesALinkUnderItsNameWithoutFollowingIt)
{
    TemporaryFolder elsewhere;
    const fs::path victim = elsewhere.path() / "victim";
    putFile(victim, "not to be touched\n");
    fs::create_symlink(victim, target);

    ASSERT_EQ(saveFile(target, "the new content\n"), 0);

    // is_symlink looks at the name itself, whereas reading the content follows a link and could
    // not tell the two cases apart.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(contentOf(target), "the new content\n");
    EXPECT_EQ(contentOf(victim), "not to be touched\n");
}

TEST_F(SafeFileTest, NamesTheReasonAFolderCannotBeWrittenIn)
{
    putFile(folder.path() / "notes.txt", "a file, not a folder\n");
    // A missing parent and a parent that is a plain file have different errors, and the save
    // neither creates the one nor replaces the other.
    EXPECT_EQ(saveFile(folder.path() / "absent" / "frame.ply", "content"), ENOENT);
    EXPECT_EQ(reasonOf(ENOENT), "No such file or directory");
    EXPECT_EQ(saveFile(folder.path() / "notes.txt" / "frame.ply", "content"), ENOTDIR);
    EXPECT_EQ(reasonOf(ENOTDIR), "Not a directory");
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"notes.txt"});
}

// Root may write in any folder whatever its permissions, so for root the folder is on a read-only file system.
TEST_F(SafeFileTest, NamesTheReasonAReadOnlyFolderCannotBeWrittenIn)
{
    if (::geteuid() != 0) {
        const fs::path locked = folder.path() / "locked";
        fs::create_directory(locked);
        // Without write permission no entry can be made in the folder, while read and execute
        // still let is_empty look inside.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(saveFile(locked / "frame.ply", "content"), EACCES);
        EXPECT_EQ(reasonOf(EACCES), "Permission denied");
        EXPECT_TRUE(fs::is_empty(locked));
        fs::permissions(locked, fs::perms::owner_all);
        return;
    }
    const SmallFileSystem readOnly("64k", true);
    if (!readOnly.error.empty()) {
        GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << readOnly.error;
    }
    EXPECT_EQ(saveFile(readOnly.path() / "frame.ply", "content"), EROFS);
    EXPECT_EQ(reasonOf(EROFS), "Read-only file system");
    EXPECT_TRUE(fs::is_empty(readOnly.path()));
}

// A save never replaces a folder, a pipe or a device that has the name.
TEST_F(SafeFileTest, RefusesToReplaceWhatIsNoFile)
{
    fs::create_directory(target);
    putFile(target / "inside", "kept\n");
    const fs::path pipe = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    // A folder gives EISDIR and the pipe EEXIST. A rename would replace a pipe without complaint,
    // so the type under the name has to be looked at before that.
    EXPECT_EQ(saveFile(target, "content"), EISDIR);
    EXPECT_EQ(saveFile(pipe, "content"), EEXIST);

    EXPECT_EQ(contentOf(target / "inside"), "kept\n");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(entriesOf(folder.path()), (std::vector<std::string>{"frame.ply", "pipe"}));
}

TEST_F(SafeFileTest, IsCommittedByItsLastOwnerOnce)
{
    SafeFile first(target);
    first.write("written by the first owner\n");
    // The move hands over what has been written so far, and the text of the second owner continues
    // it. After it, the first must neither commit nor remove the file it gave away.
    SafeFile second(std::move(first));
    second.write("and the second\n");

    EXPECT_NE(first.commit(), 0) << "a moved-from file committed";
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(second.commit(), 0);
    EXPECT_NE(second.commit(), 0) << "committed twice";
    EXPECT_EQ(contentOf(target), "written by the first owner\nand the second\n");
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"frame.ply"});
}

TEST_F(SafeFileTest, AnAssignedFileDropsWhatItHeld)
{
    const fs::path other = folder.path() / "other.ply";
    SafeFile out(target);
    out.write("dropped");
    // The file begun for frame.ply has to be removed by the assignment. The right-hand side is
    // destroyed at the end of this statement, and its destructor must leave alone what out now
    // owns, or the commit below would fail.
    out = SafeFile(other);
    out.write("kept");

    ASSERT_EQ(out.commit(), 0);
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"other.ply"});
    EXPECT_EQ(contentOf(other), "kept");
}

}  // namespace
