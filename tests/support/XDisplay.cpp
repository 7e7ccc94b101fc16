/*
 * Starts an Xvfb child on demand and hands its display to this process, and to the children it
 * starts later, through DISPLAY. The child reports its display number over a pipe; once that has
 * arrived, the parent records the pid and log path in file-level variables and registers an exit
 * handler that stops the server. The log functions read the same variables, so they return empty
 * strings until a server has been started here.
 */
#include "XDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

pid_t xvfbPid = -1;
std::string xvfbLogPath;
bool xvfbLogKept = false;

void stopXvfb()
{
    // The handler is registered once per started server and so can run more than once; the pid of
    // -1 makes later runs skip the kill.
    if (xvfbPid > 0) {
        kill(xvfbPid, SIGTERM);
        waitpid(xvfbPid, nullptr, 0);
        xvfbPid = -1;
    }
    if (!xvfbLogPath.empty() && !xvfbLogKept) {
        unlink(xvfbLogPath.c_str());
    }
}

// Reads the display number that Xvfb writes to its -displayfd once it accepts clients.
std::string readDisplayNumber(int fd, pid_t server)
{
    std::string number;
    const int timeoutMs = 20'000;
    pollfd readable{fd, POLLIN, 0};
    // The number may arrive in pieces, for example "9" and then "9\n", so reading goes on until
    // the newline that ends it.
    while (number.find('\n') == std::string::npos) {
        // The time limit starts anew with each poll: it bounds the silence between pieces, not the
        // whole wait.
        const int ready = poll(&readable, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        char buffer[32];
        // Zero stands for two cases here: poll timed out, or read met the end of the pipe because
        // the server exited. `ready` tells them apart for the message below.
        const ssize_t n = ready > 0 ? read(fd, buffer, sizeof buffer) : 0;
        if (n <= 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            throw std::runtime_error(ready == 0 ? "ensureDisplay: Xvfb did not start within 20 s"
                                                : "ensureDisplay: Xvfb exited without a display (is xvfb installed?)");
        }
        number.append(buffer, static_cast<size_t>(n));
    }
    number.erase(number.find('\n'));
    return number;
}

}  // namespace

void ensureDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("ensureDisplay: pipe failed: ") + std::strerror(errno));
    }
    const std::string fdText = std::to_string(fds[1]);
    const pid_t parent = getpid();
    const char* tmp = std::getenv("TMPDIR");
    // The process id in the name keeps the logs of test processes running side by side apart.
    const std::string logPath =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dcv-xvfb-" + std::to_string(parent) + ".log";
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("ensureDisplay: fork failed: ") + std::strerror(errno));
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after the prctl call; a changed parent
        // id shows that it died before.
        if (getppid() != parent) {
            _exit(127);
        }
        fcntl(fds[1], F_SETFD, 0);  // the display fd must survive exec
        const int devNull = open("/dev/null", O_RDWR);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(log >= 0 ? log : devNull, STDERR_FILENO);
        }
        // -noreset: the server would otherwise reset whenever its last client leaves, between runs.
        // -audit 4: the log names every client that connects, is turned away or leaves.
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", "-audit", "4", static_cast<char*>(nullptr));
        // Reached only when execlp fails. _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this write end, a dying Xvfb would not end the pipe, and the read
    // would wait for the full timeout.
    close(fds[1]);
    std::string number;
    try {
        number = readDisplayNumber(fds[0], pid);
    } catch (...) {
        close(fds[0]);
        throw;
    }
    close(fds[0]);
    // Recorded only after success: on failure readDisplayNumber has already killed and reaped the
    // child.
    xvfbPid = pid;
    xvfbLogPath = logPath;
    std::atexit(stopXvfb);
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

std::string keepXServerLog()
{
    if (xvfbLogPath.empty()) {
        return {};
    }
    xvfbLogKept = true;
    return xvfbLogPath;
}

std::string xServerLogTail(std::size_t lines)
{
    std::ifstream log(xvfbLogPath);
    std::deque<std::string> tail;
    for (std::string line; std::getline(log, line);) {
        tail.push_back(line);
        // Drops the oldest line as soon as there is one too many, so memory stays bounded by
        // `lines`; with 0 the result is empty.
        if (tail.size() > lines) {
            tail.pop_front();
        }
    }
    std::string text;
    for (const std::string& line : tail) {
        text += line + '\n';
    }
    return text;
}
