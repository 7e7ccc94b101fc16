#pragma once

#include "DepthCamera.h"
#include "Environment.h"
#include "TestFiles.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Runs camera code in a child process of its own: each child starts with exactly the settings it
// is given, whatever the test program ran before, a crash or hang fails one test instead of the
// whole suite, and the child's standard output is captured exactly as the program would write it.

// What the child found, as name and value, for the parent to assert on.
using Facts = std::map<std::string, std::string>;

struct ChildRun {
    std::string output;  // everything the child wrote to standard output
    Facts facts;
    std::vector<std::string> events;  // the virtual camera's event log
    std::string outcome;              // "exited 0", "killed by signal 14", ...
    std::string folder;               // the child's scratch folder, removed with the run
    TemporaryFolder scratch;          // holds `folder`

    explicit ChildRun(TemporaryFolder scratchFolder);

    bool finished() const { return outcome == "exited 0"; }
    int count(const std::string& event) const;
    // Index of the first such event, or -1.
    int indexOf(const std::string& event) const;
};

// `body` runs in the child with the settings in place; it may write files into `folder`.
ChildRun runInChild(const Environment& settings,
                    const std::function<void(Facts& facts, const std::string& folder)>& body);

// A read that is expected to deliver: each read waits a tenth of a second at most, and a busy
// machine may need longer.
template <typename Read>
auto readPatiently(Read read)
{
    for (int attempt = 1; attempt < 50; ++attempt) {
        if (auto frame = read()) {
            return frame;
        }
    }
    return read();
}

// The camera's start-up with what it found printed as the program prints it; true when started.
bool startAndPrint(DepthCamera& camera, const std::string& uri = {});

// The start-up of the program: each step in order until one fails fatally, printed as the
// program prints it; records "fatal" and the library's last error text. Used in the child, and by the re-executed test
// program.
void runStartup(Facts& facts);

// Runs the start-up in a fresh process whose OpenNI2 library sits in `libraryFolder`.
ChildRun runStartupWithLibraryIn(const std::string& libraryFolder, const Environment& settings);

// The test program's entry: the re-executed start-up, or the tests.
int runStartupChildIfAsked(int argc, char** argv);
