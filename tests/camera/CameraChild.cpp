/*
 * Runs camera code in a forked child and gathers what the child leaves in a scratch folder: its
 * facts, its standard output and the event log. The child writes the files and leaves with _exit;
 * the parent waits for its end and then reads them into a ChildRun. For a start-up with another
 * library folder the child executes the test program anew, and the new program recognises its task
 * by a flag and runs the start-up instead of the tests.
 */
#include "CameraChild.h"

#include "StartupText.h"

#include <OniCAPI.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Long enough for a slow machine, short enough that a hang is reported rather than waited out.
constexpr unsigned childTimeLimitSeconds = 60;
// Passed by runStartupWithLibraryIn and looked for by runStartupChildIfAsked; no test option may
// have the same text.
const char* const startupFlag = "--dcv-startup-child";

// A file that cannot be opened gives an empty text, so a child that died early shows in the
// outcome and not as an error here.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// One fact a line, name and value separated by a tab; line ends in values are escaped, so that
// texts such as the library's error come back exactly.
void writeFacts(const std::string& path, const Facts& facts)
{
    std::ofstream out(path);
    for (const auto& [name, value] : facts) {
        // Names go out unescaped and so must hold no tab or line end. A value may hold tabs,
        // because readFacts splits at the first one.
        out << name << '\t';
        for (const char c : value) {
            // The escape character is escaped too; otherwise a value with a backslash followed by
            // an n would come back as a line end.
            if (c == '\\') {
                out << "\\\\";
            } else if (c == '\n') {
                out << "\\n";
            } else {
                out << c;
            }
        }
        out << '\n';
    }
}

// Undoes writeFacts in one pass, each backslash taking the character after it along. Two
// backslashes and an n thus become one backslash and an n, which two separate replacements could
// turn into a line end. A lone backslash at the end is kept.
std::string unescape(const std::string& text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            plain += text[++i] == 'n' ? '\n' : text[i];
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// A line without a tab is skipped, and of two lines with the same name the later one counts.
Facts readFacts(const std::string& path)
{
    Facts facts;
    for (const auto& line : readLines(path)) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) {
            facts[line.substr(0, tab)] = unescape(line.substr(tab + 1));
        }
    }
    return facts;
}

// ChildRun::finished compares with the exact text "exited 0", so the wording here and there must
// change together.
std::string describe(int status)
{
    if (WIFEXITED(status)) {
        return "exited " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "stopped";
}

// Sets up the child's side: settings, the event log, standard output into a file.
void prepareChild(const Environment& settings, const std::string& folder)
{
    // Set in the child, since a fork does not inherit alarms. It outlasts execl, so the
    // re-executed program is bound by it too; a hang ends as "killed by signal 14".
    alarm(childTimeLimitSeconds);
    for (const auto& [name, value] : settings) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    // After the loop, so that a setting of the same name cannot move the log away from where
    // collect reads it.
    setenv("VIRTUALCAM_LOG", (folder + "/events.log").c_str(), 1);
    // Redirected at the descriptor, not in std::cout, so that output from the libraries is
    // captured too and the redirection outlasts execl.
    const int out = open((folder + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) {
        // The parent sees this as "exited 126", apart from the 127 of a failed execl.
        _exit(126);
    }
    ::close(out);
}

ChildRun collect(pid_t pid, TemporaryFolder scratch)
{
    int status = 0;
    // Blocks until the child has ended, which its alarm bounds. The files are complete only then.
    waitpid(pid, &status, 0);
    ChildRun run(std::move(scratch));
    const std::string& folder = run.folder;
    run.outcome = describe(status);
    run.output = readFile(folder + "/stdout");
    run.facts = readFacts(folder + "/facts");
    run.events = readLines(folder + "/events.log");
    return run;
}

}  // namespace

// `folder` is declared before `scratch`, so the path is copied out before the folder object is
// moved from. Swapping the members would read a moved-from object.
ChildRun::ChildRun(TemporaryFolder scratchFolder)
    : folder(scratchFolder.path().string()), scratch(std::move(scratchFolder))
{
}

int ChildRun::count(const std::string& event) const
{
    int n = 0;
    for (const auto& line : events) {
        n += line == event ? 1 : 0;
    }
    return n;
}

int ChildRun::indexOf(const std::string& event) const
{
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i] == event) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

ChildRun runInChild(const Environment& settings, const std::function<void(Facts&, const std::string&)>& body)
{
    // Made before the fork so that both processes know the path. The child leaves with _exit and
    // runs no destructor for it, so the folder stays for the parent to read.
    TemporaryFolder scratch;
    const auto folder = scratch.path().string();
    // Text still buffered here would be copied into the child by the fork and turn up in its
    // captured output.
    std::cout.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        prepareChild(settings, folder);
        Facts facts;
        body(facts, folder);
        // _exit flushes no streams, so output still in the buffer would be lost.
        std::cout.flush();
        writeFacts(folder + "/facts", facts);
        // No exit handlers: what the camera left undone must stay visible in the event log.
        _exit(0);
    }
    return collect(pid, std::move(scratch));
}

bool startAndPrint(DepthCamera& camera, const std::string& uri)
{
    const StartReport report = camera.start(uri);
    printStartReport(std::cout, report, camera.depthMode());
    return report.started;
}

void runStartup(Facts& facts)
{
    DepthCamera camera;
    const bool started = startAndPrint(camera);
    facts["fatal"] = started ? "no" : "yes";
    // Taken before the camera is asked anything more, so that it is the text the start-up left.
    facts["libraryError"] = oniGetExtendedError();
    facts["colorEnabled"] = camera.colorEnabled() ? "yes" : "no";
    facts["hfov"] = std::to_string(camera.depthFieldOfView().horizontal);
    facts["vfov"] = std::to_string(camera.depthFieldOfView().vertical);
    facts["pixelFormat"] = std::to_string(static_cast<int>(camera.depthMode().format));
    facts["width"] = std::to_string(camera.depthMode().width);
    facts["height"] = std::to_string(camera.depthMode().height);
    facts["fps"] = std::to_string(camera.depthMode().fps);
    facts["millimetresPerUnit"] = std::to_string(camera.depthMillimetresPerUnit());
    // After a failed start nothing is closed here; any releases in the event log then come from
    // the start itself or from the camera's destructor.
    if (started) {
        camera.close();
    }
}

ChildRun runStartupWithLibraryIn(const std::string& libraryFolder, const Environment& settings)
{
    TemporaryFolder scratch;
    const auto folder = scratch.path().string();
    std::cout.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        prepareChild(settings, folder);
        // The dynamic loader reads this variable when a program starts, so setting it has no
        // effect on the running child; the execl below is what makes it count.
        setenv("LD_LIBRARY_PATH", libraryFolder.c_str(), 1);
        const auto factsPath = folder + "/facts";
        // /proc/self/exe is the running test program itself. With the program name, flag and path
        // the new program gets argc 3, as runStartupChildIfAsked requires. The line after is
        // reached only if the exec failed.
        execl("/proc/self/exe", "camera_tests", startupFlag, factsPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return collect(pid, std::move(scratch));
}

// Returns -1 when the arguments are not the re-execution's, and the caller goes on to the tests.
// Otherwise it does not return, so it must be called before anything that should not happen in the
// child.
int runStartupChildIfAsked(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], startupFlag) != 0) {
        return -1;
    }
    Facts facts;
    runStartup(facts);
    std::cout.flush();
    writeFacts(argv[2], facts);
    _exit(0);
}
