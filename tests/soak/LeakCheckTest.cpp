/*
 * Runs a small fixture program under the soak's sanitizer settings and judges it by exit code,
 * stdout and stderr. One run must be reported as leaking, one must end with nothing reported, and
 * one drops a single ASan option and must fault. Each test builds its settings afresh, so the edit
 * in the last one stays local.
 */
#include "ChildProcess.h"
#include "SanitizerOptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

Environment soakSettings()
{
    return {{"ASAN_OPTIONS", soakAsanOptions()},
            {"UBSAN_OPTIONS", soakUbsanOptions},
            {"LSAN_OPTIONS", soakLsanOptions(DCV_LSAN_SUPPRESSIONS)}};
}

ChildProcess runFixture(const std::vector<std::string>& arguments, const Environment& settings)
{
    std::vector<std::string> argv{DCV_LEAK_CHECK_FIXTURE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ChildProcess(argv, settings);
}

// The soak's settings must not blind its leak check: a buffer lost per frame fails the run.
TEST(LeakCheck, ReportsABufferLostPerFrame)
{
    ChildProcess fixture = runFixture({"leak-per-frame", "100"}, soakSettings());
    ASSERT_TRUE(fixture.waitForExit(60s));
    EXPECT_NE(fixture.exitCode(), 0);
    EXPECT_NE(fixture.err().find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << fixture.err();
    // One buffer is 160 * 120 * 2 = 38400 bytes, so 100 frames lose 3840000.
    EXPECT_NE(fixture.err().find("3840000 byte(s) leaked in 100 allocation(s)"), std::string::npos) << fixture.err();
}

TEST(LeakCheck, SurvivesADynamicTlsBlockAtPageOffset16)
{
    ChildProcess fixture = runFixture({"tls-at-page-offset-16", DCV_TLS_LIBRARY}, soakSettings());
    ASSERT_TRUE(fixture.waitForExit(60s));
    // Asserted before the rest: with the block placed elsewhere, the checks below would prove
    // nothing.
    ASSERT_EQ(fixture.out(), "tls block at page offset 16\n") << fixture.err();
    EXPECT_EQ(fixture.exitCode(), 0) << fixture.err();
    EXPECT_EQ(fixture.err(), "");
}

// Why the soak needs leakCheckTlsWorkaround. Once this fails, the runtime has stopped guessing
// TLS bounds from a header, and the workaround can go.
TEST(LeakCheck, WithoutTheTlsWorkaroundTheTracerFaults)
{
    Environment settings = soakSettings();
    std::string asan = soakAsanOptions();
    // The workaround is the last option, so erasing from one character before it also takes the
    // colon that joins it on.
    asan.erase(asan.find(leakCheckTlsWorkaround) - 1);
    // Index 0 relies on ASAN_OPTIONS coming first in soakSettings().
    settings[0].second = asan;
    ChildProcess fixture = runFixture({"tls-at-page-offset-16", DCV_TLS_LIBRARY}, settings);
    ASSERT_TRUE(fixture.waitForExit(60s));
    ASSERT_EQ(fixture.out(), "tls block at page offset 16\n") << fixture.err();
    EXPECT_NE(fixture.exitCode(), 0);
    EXPECT_NE(fixture.err().find("Tracer caught signal 11"), std::string::npos) << fixture.err();
}

}  // namespace
