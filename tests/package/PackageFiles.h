#pragma once

#include "ViewerRun.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// What `make install` staged and what `make package` built, for the tests that read them.

struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end (a run still going after `timeout` counts as exit code -1).
Finished runToEnd(const std::vector<std::string>& argv, const Environment& env = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A control field of the package, without its trailing newline.
std::string packageField(const std::string& name);

struct PackageEntry {
    std::string mode;        // as `ls -l` shows it, for example "-rwxr-xr-x"
    std::string linkTarget;  // for a symbolic link
};
// Every entry of the package but its folders, by path ("/usr/bin/depth-cloud-viewer").
std::map<std::string, PackageEntry> packageFiles();

// The package's files unpacked into a temporary folder, as dpkg would lay them out under /.
class UnpackedPackage {
public:
    UnpackedPackage();
    std::filesystem::path prefix() const { return folder.path() / "usr"; }

private:
    TemporaryFolder folder;
};

// An installation to run: `make install`'s staging folder, or the unpacked package.
enum class Installation { staged, packaged };
const char* nameOf(Installation installation);
void PrintTo(Installation installation, std::ostream* os);

class InstalledTree {
public:
    explicit InstalledTree(Installation installation);
    std::filesystem::path prefix() const;

private:
    Installation installation;
    std::unique_ptr<UnpackedPackage> unpacked;
};
