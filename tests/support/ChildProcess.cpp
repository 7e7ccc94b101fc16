/*
 * Runs a program through fork and exec, with its stdout and stderr sent into two pipes that one
 * thread each reads into a string. The constructor prepares arguments, environment and pipes,
 * forks, then starts the readers. Waiting polls for the exit, kills the rest of the process group
 * and joins the readers, in that order, because a reader ends only when the last write end of its
 * pipe closes. The mutex guards both texts and the count of open streams, while the reaping state
 * has no lock, so calls that may reap must not overlap.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>

#include <initializer_list>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace {

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
};

Pipe makePipe()
{
    int fds[2];
    // O_CLOEXEC keeps the pipe ends out of executed programs. A write end inherited by another
    // child would hold the pipe open and delay end of file for its reader.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("ChildProcess: pipe failed: ") + std::strerror(errno));
    }
    return Pipe{fds[0], fds[1]};
}

// The child gets this process's environment with `extraEnv` laid over it.
std::vector<std::string> childEnvironment(const Environment& extraEnv)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool overridden = false;
        for (const auto& extra : extraEnv) {
            // The '=' is part of the comparison so that only whole names match: an extra HOME
            // drops "HOME=/root" but keeps "HOMEDIR=/x".
            overridden = overridden || text.compare(0, extra.first.size() + 1, extra.first + "=") == 0;
        }
        if (!overridden) {
            env.push_back(text);
        }
    }
    for (const auto& extra : extraEnv) {
        env.push_back(extra.first + "=" + extra.second);
    }
    return env;
}

// The pointers borrow the strings' buffers, so `strings` must stay alive and unchanged until exec.
// The closing null is the end mark that execvpe needs.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Environment extraEnv)
{
    if (argv.empty()) {
        throw std::invalid_argument("ChildProcess: empty argv");
    }
    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> env = childEnvironment(extraEnv);
    std::vector<char*> argvPointers = pointersTo(argv);
    std::vector<char*> envPointers = pointersTo(env);
    const std::string execFailure = "ChildProcess: cannot run " + argv[0] + "\n";

    const Pipe outPipe = makePipe();
    const Pipe errPipe = makePipe();
    const pid_t parent = getpid();
    childPid = fork();
    if (childPid < 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        for (int fd : {outPipe.readEnd, outPipe.writeEnd, errPipe.readEnd, errPipe.writeEnd}) {
            close(fd);
        }
        throw std::runtime_error(std::string("ChildProcess: fork failed: ") + std::strerror(error));
    }
    if (childPid == 0) {
        // A test runner that dies must not leave its programs running.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent pid reveals that.
        if (getppid() != parent) {
            _exit(127);
        }
        // Its own process group, so that whatever it starts can be ended with it.
        setpgid(0, 0);
        // A test run as a background job of a shell inherits SIGINT ignored; the program's own
        // handling of the stop signals is under test.
        for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
            signal(stop, SIG_DFL);
        }
        // The copies made by dup2 do not carry the close-on-exec flag, so they survive exec while
        // the original pipe ends close.
        dup2(outPipe.writeEnd, STDOUT_FILENO);
        dup2(errPipe.writeEnd, STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
        }
        // Returns only on failure. The lookup uses PATH from this process's environment, not one
        // given in extraEnv.
        execvpe(argvPointers[0], argvPointers.data(), envPointers.data());
        const ssize_t ignored = write(STDERR_FILENO, execFailure.data(), execFailure.size());
        (void)ignored;
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
        // run and flush a second time.
        _exit(127);
    }
    setpgid(childPid, childPid);  // also here: the child may not have got that far yet
    // While the parent held a write end, read would never report end of file and joinDrains would
    // hang.
    close(outPipe.writeEnd);
    close(errPipe.writeEnd);
    // Set before the threads start, because each of them decrements it when its stream ends.
    openStreams = 2;
    outDrain = std::thread([this, fd = outPipe.readEnd] { drain(fd, outText); });
    errDrain = std::thread([this, fd = errPipe.readEnd] { drain(fd, errText); });
}

ChildProcess::~ChildProcess()
{
    // Also needed when hasExited has already reaped: the kill is skipped then, but leftovers and
    // readers still have to be ended below.
    if (!reaped) {
        kill(-childPid, SIGKILL);
        reap(true);
    }
    endLeftovers();
    joinDrains();
}

void ChildProcess::drain(int fd, std::string& sink)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        // Locked only after read returns, so out() and err() never wait for a silent child.
        std::lock_guard<std::mutex> lock(mutex);
        sink.append(buffer, static_cast<size_t>(n));
        outputChanged.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(mutex);
    --openStreams;
    outputChanged.notify_all();
}

bool ChildProcess::reap(bool block)
{
    if (reaped) {
        return true;
    }
    int waitStatus = 0;
    pid_t result;
    do {
        // With WNOHANG the result is 0 while the child runs, which counts as not reaped.
        result = waitpid(childPid, &waitStatus, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result != childPid) {
        return false;
    }
    // SIGKILL (9) gives status 137 and killedBy 9; a plain exit with 137 gives the same status but
    // killedBy 0.
    status = WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
    killedBy = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    reaped = true;
    return true;
}

// Processes that the child started and left behind would hold its pipes open.
void ChildProcess::endLeftovers()
{
    // Signals once only: when the group is empty its number may be reused, and a second kill could
    // hit unrelated processes.
    if (!leftoversEnded) {
        kill(-childPid, SIGKILL);
        leftoversEnded = true;
    }
}

void ChildProcess::joinDrains()
{
    if (outDrain.joinable()) {
        outDrain.join();
    }
    if (errDrain.joinable()) {
        errDrain.join();
    }
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Tried before the deadline check, so even a zero timeout notices a child that has ended.
    // After false the child still runs and the call can be repeated.
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    endLeftovers();
    joinDrains();
    return true;
}

bool ChildProcess::hasExited()
{
    // Reaps but does not join the readers, so out() may still be incomplete after true.
    return reap(false);
}

int ChildProcess::exitCode() const
{
    // Does not poll: stays -1 after the program ends until waitForExit or hasExited has reaped it.
    return reaped ? status : -1;
}

int ChildProcess::killedBySignal() const
{
    return reaped ? killedBy : 0;
}

std::string ChildProcess::out() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return outText;
}

std::string ChildProcess::err() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return errText;
}

bool ChildProcess::waitForOut(const std::string& text, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex);
    // The wait also ends when both streams have closed, hence the second search. An open stderr
    // alone keeps it waiting.
    return outputChanged.wait_for(lock, timeout, [&] {
        return outText.find(text) != std::string::npos || openStreams == 0;
    }) && outText.find(text) != std::string::npos;
}

pid_t ChildProcess::pid() const
{
    return childPid;
}

long ChildProcess::residentKiB() const
{
    std::ifstream statusFile("/proc/" + std::to_string(childPid) + "/status");
    for (std::string line; std::getline(statusFile, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // "VmRSS:    1234 kB" loses its first six characters; stol skips the blanks and stops
            // at the unit, giving 1234.
            return std::stol(line.substr(6));
        }
    }
    return -1;
}
