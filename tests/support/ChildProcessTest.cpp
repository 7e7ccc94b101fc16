/*
 * Exercises ChildProcess with real programs, nearly all of them short shell scripts, and checks
 * captured output, exit codes, environment, timeouts and clean-up. Most tests wait for the exit
 * before they read output, since only then are both texts complete. Tests that leave a long sleep
 * running rely on the destructor to kill it. Generous timeouts bound a hang and are not expected
 * to pass, except the 100 ms one.
 */
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

ChildProcess shell(const std::string& script, std::vector<std::pair<std::string, std::string>> env = {})
{
    // ChildProcess can be neither copied nor moved; returning a temporary builds it directly in
    // the caller's variable.
    return ChildProcess({"sh", "-c", script}, std::move(env));
}

TEST(ChildProcess, KeepsStdoutAndStderrApart)
{
    auto child = shell("printf 'to out'; printf 'to err' >&2; exit 3");
    ASSERT_TRUE(child.waitForExit(10s));
    EXPECT_EQ(child.out(), "to out");
    EXPECT_EQ(child.err(), "to err");
    EXPECT_EQ(child.exitCode(), 3);
}

struct Ending {
    const char* name;
    const char* script;
    int exitCode;
};

// GoogleTest finds this by argument type and prints the case's name in messages instead of raw
// bytes.
void PrintTo(const Ending& ending, std::ostream* os)
{
    *os << ending.name;
}

class ChildProcessEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(ChildProcessEnding, ReportsHowItEnded)
{
    auto child = shell(GetParam().script);
    ASSERT_TRUE(child.waitForExit(10s));
    EXPECT_EQ(child.exitCode(), GetParam().exitCode);
}

// `$$` is the shell's own pid, so the shell itself dies by the signal: SIGKILL is 9, hence 137.
INSTANTIATE_TEST_SUITE_P(Endings, ChildProcessEnding,
                         ::testing::Values(Ending{"exit0", "exit 0", 0}, Ending{"exit1", "exit 1", 1},
                                           Ending{"exit255", "exit 255", 255},
                                           Ending{"sigkill", "kill -KILL $$", 128 + SIGKILL},
                                           Ending{"sigsegv", "kill -SEGV $$", 128 + SIGSEGV},
                                           Ending{"sigabrt", "kill -ABRT $$", 128 + SIGABRT}),
                         [](const ::testing::TestParamInfo<Ending>& param) { return std::string(param.param.name); });

TEST(ChildProcess, LaysExtraEnvironmentOverItsOwn)
{
    setenv("DCV_CHILD_TEST", "parent", 1);
    // The count of 1 shows that the parent's entry was replaced, not joined by a second one.
    auto child = shell("echo \"$DCV_CHILD_TEST $DCV_CHILD_EXTRA\"; env | grep -c '^DCV_CHILD_TEST='",
                       {{"DCV_CHILD_TEST", "child"}, {"DCV_CHILD_EXTRA", "extra"}});
    ASSERT_TRUE(child.waitForExit(10s));
    EXPECT_EQ(child.out(), "child extra\n1\n");
    unsetenv("DCV_CHILD_TEST");
}

TEST(ChildProcess, InheritsEnvironmentNotOverridden)
{
    setenv("DCV_CHILD_INHERITED", "kept", 1);
    auto child = shell("echo \"$DCV_CHILD_INHERITED\"", {{"DCV_CHILD_TEST", "x"}});
    ASSERT_TRUE(child.waitForExit(10s));
    EXPECT_EQ(child.out(), "kept\n");
    unsetenv("DCV_CHILD_INHERITED");
}

// A child that fills both pipes must not stall waiting for a reader.
TEST(ChildProcess, DrainsLargeOutputOnBothStreams)
{
    // Each megabyte far exceeds a pipe's usual 64 KiB. Stderr is filled first, so reading stdout
    // to its end before stderr would deadlock.
    auto child = shell("head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero");
    ASSERT_TRUE(child.waitForExit(30s));
    EXPECT_EQ(child.out().size(), 1000000u);
    EXPECT_EQ(child.err().size(), 1000000u);
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(ChildProcess, StdinIsEmpty)
{
    // cat returns at once only because stdin is /dev/null.
    auto child = shell("cat; echo done");
    ASSERT_TRUE(child.waitForExit(10s));
    EXPECT_EQ(child.out(), "done\n");
}

TEST(ChildProcess, TimesOutWhileRunningAndIsKilledWhenDestroyed)
{
    pid_t pid = -1;
    {
        auto child = shell("sleep 60");
        pid = child.pid();
        EXPECT_FALSE(child.waitForExit(100ms));
        EXPECT_EQ(child.exitCode(), -1);
        // Signal 0 only asks whether the pid exists. A zombie still does, so the ESRCH below
        // proves reaping as well as killing.
        EXPECT_EQ(kill(pid, 0), 0);
    }
    // Killed and reaped: the pid no longer names a process of ours.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// 'R', 'S', ... for a live process; empty once it is gone.
std::string processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name may itself contain ')', so the last one counts. In "12 (sleep) S 1" it is
    // at index 9 and the state at 11.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? std::string() : line.substr(close + 2, 1);
}

TEST(ChildProcess, EndsWhatTheChildLeftRunning)
{
    // The redirection keeps the sleeper off the pipes, so only the group kill can end it early.
    // `$!` reports its pid.
    auto child = shell("sleep 600 >/dev/null 2>&1 & echo $!");
    ASSERT_TRUE(child.waitForExit(10s));
    const pid_t leftover = static_cast<pid_t>(std::stol(child.out()));
    // Allows about a second. The sleeper is not this process's child, so another process must reap
    // it and a zombie counts as ended.
    for (int i = 0; i < 100 && processState(leftover) != "" && processState(leftover) != "Z"; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    const std::string state = processState(leftover);
    EXPECT_TRUE(state.empty() || state == "Z") << "leftover " << leftover << " is in state " << state;
}

TEST(ChildProcess, ProgramThatCannotRunExitsWith127AndSaysSo)
{
    // The fork succeeds, so the constructor does not throw; the failed exec shows only in the exit
    // code and stderr.
    ChildProcess child({"/nonexistent/dcv-no-such-program", "arg"}, {});
    ASSERT_TRUE(child.waitForExit(10s));
    EXPECT_EQ(child.exitCode(), 127);
    EXPECT_NE(child.err().find("cannot run /nonexistent/dcv-no-such-program"), std::string::npos) << child.err();
}

TEST(ChildProcess, WaitsForOutputWhileStillRunning)
{
    auto child = shell("echo starting; echo ready; sleep 60");
    EXPECT_TRUE(child.waitForOut("ready", 10s));
    EXPECT_FALSE(child.hasExited());
}

TEST(ChildProcess, StopsWaitingForOutputThatEndsWithoutIt)
{
    auto child = shell("echo something else");
    // Returns well before 60 s because both streams close. It reaps nothing, so waitForExit is
    // still needed.
    EXPECT_FALSE(child.waitForOut("ready", 60s));
    EXPECT_TRUE(child.waitForExit(10s));
}

}  // namespace
