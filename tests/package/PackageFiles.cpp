/*
 * Runs command-line tools to their end and turns what they print into values that tests can
 * compare. What is read from the package goes through runToEnd and dpkg-deb, and a nonzero exit
 * there becomes an exception, so callers do not go on with half an answer. InstalledTree puts the
 * staged folder and the unpacked package behind one prefix.
 */
#include "PackageFiles.h"

#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

Finished runToEnd(const std::vector<std::string>& argv, const Environment& env, std::chrono::milliseconds timeout)
{
    ChildProcess child(argv, env);
    Finished finished;
    if (child.waitForExit(timeout)) {
        finished.exitCode = child.exitCode();
    }
    // Collected after a timeout too, so a failing test can show what the program had printed by
    // then.
    finished.out = child.out();
    finished.err = child.err();
    return finished;
}

std::string packageField(const std::string& name)
{
    Finished dpkg = runToEnd({"dpkg-deb", "--field", DCV_PACKAGE, name});
    if (dpkg.exitCode != 0) {
        throw std::runtime_error("dpkg-deb --field " + name + " failed: " + dpkg.err);
    }
    while (!dpkg.out.empty() && dpkg.out.back() == '\n') {
        dpkg.out.pop_back();
    }
    return dpkg.out;
}

std::map<std::string, PackageEntry> packageFiles()
{
    const Finished dpkg = runToEnd({"dpkg-deb", "--contents", DCV_PACKAGE});
    if (dpkg.exitCode != 0) {
        throw std::runtime_error("dpkg-deb --contents failed: " + dpkg.err);
    }
    // "lrwxrwxrwx root/root 0 2026-12-16 08:36 ./usr/lib/x.so.0 -> /usr/lib/y.so.0"
    std::map<std::string, PackageEntry> files;
    std::istringstream lines(dpkg.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        PackageEntry entry;
        std::string owner, size, date, time, path, arrow;
        // A line without an arrow runs out of words here, which leaves linkTarget empty for a
        // regular file.
        words >> entry.mode >> owner >> size >> date >> time >> path >> arrow >> entry.linkTarget;
        if (entry.mode.empty() || entry.mode[0] == 'd') {
            continue;
        }
        // Drops only the dot, so "./usr/bin/x" is stored as "/usr/bin/x".
        files[path.substr(path.rfind("./", 0) == 0 ? 1 : 0)] = entry;
    }
    return files;
}

UnpackedPackage::UnpackedPackage()
{
    const Finished dpkg = runToEnd({"dpkg-deb", "--extract", DCV_PACKAGE, folder.path().string()});
    if (dpkg.exitCode != 0) {
        throw std::runtime_error("dpkg-deb --extract failed: " + dpkg.err);
    }
}

const char* nameOf(Installation installation)
{
    return installation == Installation::staged ? "staged" : "packaged";
}

void PrintTo(Installation installation, std::ostream* os)
{
    *os << nameOf(installation);
}

InstalledTree::InstalledTree(Installation which) : installation(which)
{
    // prefix() dereferences unpacked for a packaged tree and relies on it being set here.
    if (installation == Installation::packaged) {
        unpacked = std::make_unique<UnpackedPackage>();
    }
}

fs::path InstalledTree::prefix() const
{
    return installation == Installation::staged ? fs::path(DCV_STAGED_PREFIX) : unpacked->prefix();
}
