#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Random names to try before giving up: another that is taken means someone plants names there.
constexpr int nameAttempts = 100;
constexpr std::size_t randomLength = 10;
// Room for the two dots and the random letters within the 255 bytes a name may have.
constexpr std::size_t longestNamePart = 240;

std::string randomLetters()
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string text(randomLength, ' ');
    for (char& c : text) {
        c = letters[pick(random)];
    }
    return text;
}

fs::path folderOf(const fs::path& target)
{
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// A folder, a device or a pipe under the target's name is never what a save means to replace.
int refusalOf(const fs::path& target)
{
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) {
        return 0;
    }
    return S_ISDIR(status.st_mode) ? EISDIR : EEXIST;
}

// The rename reaches the disk with the folder's entries, where the folder can be opened.
void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

SafeFile::SafeFile(const fs::path& target) : target_(target)
{
    if (const int refusal = refusalOf(target)) {
        fail(refusal);
        return;
    }
    const std::string name = "." + target.filename().string().substr(0, longestNamePart) + ".";
    for (int attempt = 0; attempt < nameAttempts && fd_ < 0; ++attempt) {
        const fs::path candidate = folderOf(target) / (name + randomLetters());
        // O_EXCL: a name that is taken, by a link too, is never opened. The kernel applies the
        // umask (and a folder's default ACL) to 0666 as for any new file; a thread cannot read the
        // umask without changing it for the whole process.
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = candidate;
        } else if (errno != EEXIST) {
            fail(errno);
            return;
        }
    }
    if (fd_ < 0) {
        fail(EEXIST);
    }
}

SafeFile::~SafeFile()
{
    discard();
}

SafeFile::SafeFile(SafeFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      error_(std::exchange(other.error_, EBADF))
{
}

SafeFile& SafeFile::operator=(SafeFile&& other) noexcept
{
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temporary_ = std::exchange(other.temporary_, {});
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::exchange(other.error_, EBADF);
    }
    return *this;
}

bool SafeFile::write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (error_ == 0 && size > 0) {
        const ssize_t put = ::write(fd_, bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            fail(put < 0 ? errno : EIO);
            break;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return error_ == 0;
}

int SafeFile::commit(std::optional<mode_t> mode)
{
    if (error_ == 0 && mode && ::fchmod(fd_, *mode) != 0) {
        fail(errno);
    }
    // Durable before it takes the name: a crash leaves the old file or the whole new one.
    if (error_ == 0 && ::fsync(fd_) != 0) {
        fail(errno);
    }
    if (error_ == 0 && ::close(std::exchange(fd_, -1)) != 0) {
        fail(errno);
    }
    if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail(errno);
    }
    if (error_ != 0) {
        discard();
        return error_;
    }
    temporary_.clear();
    // Saved: the whole file is under its name. Making the entry durable as well is all that is
    // left, and cannot fail the save: a folder the user may write but not read cannot even be
    // opened for it, and some file systems cannot sync a folder at all.
    syncFolder(folderOf(target_));
    return 0;
}

void SafeFile::fail(int error)
{
    if (error_ == 0) {
        error_ = error != 0 ? error : EIO;
    }
}

void SafeFile::discard()
{
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

int saveFile(const fs::path& target, std::string_view content)
{
    SafeFile out(target);
    out.write(content);
    return out.commit();
}

std::string reasonOf(int error)
{
    return std::generic_category().message(error);
}
