#pragma once

#include "Environment.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A program run in its own process group with its stdout and stderr captured. The pipes are drained by threads, so a
// chatty child never blocks on a full pipe. argv[0] is looked up in PATH when it has no '/'.
// When it cannot be started it exits with 127 and says so on its stderr.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, Environment extraEnv);
    ~ChildProcess();  // kills (SIGKILL) and reaps if still running, with anything it started
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True when it exited in time; what it started and left running is then killed.
    bool waitForExit(std::chrono::milliseconds timeout);
    bool hasExited();
    int exitCode() const;        // exit status, or 128+signal when killed by a signal; -1 while running
    int killedBySignal() const;  // the signal that ended it, 0 when it exited (or runs)
    std::string out() const;     // stdout so far (all of it once waitForExit returned true)
    std::string err() const;     // stderr so far (all of it once waitForExit returned true)
    // True as soon as stdout contains `text`; false when the timeout passes or the output ends first.
    bool waitForOut(const std::string& text, std::chrono::milliseconds timeout) const;
    pid_t pid() const;
    long residentKiB() const;  // its resident memory now (VmRSS); -1 when it cannot be read

private:
    void drain(int fd, std::string& sink);
    bool reap(bool block);
    void endLeftovers();
    void joinDrains();

    pid_t childPid = -1;
    int status = -1;
    int killedBy = 0;
    bool reaped = false;
    bool leftoversEnded = false;
    mutable std::mutex mutex;
    mutable std::condition_variable outputChanged;
    std::string outText;
    std::string errText;
    int openStreams = 0;
    std::thread outDrain;
    std::thread errDrain;
};
