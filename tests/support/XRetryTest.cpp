/*
 * Tests the retry on two levels. One table feeds sample stderr texts straight to showsXRefusal;
 * the other has startWindowedRun launch real children that print a text and die, and counts the
 * launches. The second needs a display for its window search, so its suite provides one before its
 * first test.
 */
#include "XRetry.h"

#include "XDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// One stderr sample and the verdict expected for it. `name` becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct StderrCase {
    const char* name;
    const char* text;
    bool refusal;
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name instead of
// the struct's raw bytes.
void PrintTo(const StderrCase& c, std::ostream* os)
{
    *os << c.name;
}

class XRefusal : public ::testing::TestWithParam<StderrCase> {};

// Only a refused X connection may earn a second run, never a crash of the program itself.
TEST_P(XRefusal, IsToldFromOtherFailures)
{
    EXPECT_EQ(showsXRefusal(GetParam().text), GetParam().refusal);
}

// The two AddressSanitizer samples both crash in XSync and differ in the calling frame; only the
// one below Initialize counts as a refusal.
INSTANTIATE_TEST_SUITE_P(
    Stderr, XRefusal,
    ::testing::Values(
        StderrCase{"vtkBadConnection",
                   "Warning: In vtkXOpenGLRenderWindow.cxx, line 1520\nvtkXOpenGLRenderWindow (0x55d): bad X server "
                   "connection. DISPLAY=:3. Aborting.\n",
                   true},
        StderrCase{"xlibRefused",
                   "Xlib: connection to \":3.0\" refused by server\nXlib: Maximum number of clients reached\n", true},
        StderrCase{"xlibInvalidSetup", "Xlib: connection to \":3.0\" invalid setup\n", true},
        StderrCase{"empty", "", false}, StderrCase{"segfault", "Segmentation fault\n", false},
        StderrCase{"badWindow", "X Error of failed request:  BadWindow (invalid Window parameter)\n", false},
        StderrCase{"exception", "terminate called after throwing an instance of 'cv::Exception'\n", false},
        StderrCase{"xsyncInInteractorSetUp",
                   "==9==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000010\n"
                   "    #0 0x7f in XSync (/lib/x86_64-linux-gnu/libX11.so.6+0x4a)\n"
                   "    #1 0x7f in vtkXRenderWindowInteractor::Initialize() (libvtkRenderingUI-9.1.so.1+0x9)\n",
                   true},
        StderrCase{"segvWhileDrawing",
                   "==9==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000010\n"
                   "    #0 0x7f in XSync (/lib/x86_64-linux-gnu/libX11.so.6+0x4a)\n"
                   "    #1 0x7f in vtkXOpenGLRenderWindow::Frame() (libvtkRenderingOpenGL2-9.1.so.1+0x9)\n",
                   false}),
    [](const ::testing::TestParamInfo<StderrCase>& param) { return std::string(param.param.name); });

// A child whose stderr says `text`, then exits 1 without a window.
std::unique_ptr<ChildProcess> dyingChild(const std::string& text)
{
    // The text lands inside single quotes in a shell command, so it must not contain a single
    // quote itself.
    return std::make_unique<ChildProcess>(std::vector<std::string>{"sh", "-c", "echo '" + text + "' >&2; exit 1"},
                                          std::vector<std::pair<std::string, std::string>>{});
}

// `starts` is the expected number of launches, the first one included.
struct RetryCase {
    const char* name;
    const char* text;
    int starts;
};

void PrintTo(const RetryCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowedRunStarts : public ::testing::TestWithParam<RetryCase> {
protected:
    static void SetUpTestSuite() { ensureDisplay(); }
};

TEST_P(WindowedRunStarts, AgainOnlyAfterAnXRefusal)
{
    int starts = 0;
    // No window matches the pattern, so the child's death ends each wait; the ten seconds are just
    // an upper bound.
    const WindowedRun run = startWindowedRun(
        [&] {
            ++starts;
            return dyingChild(GetParam().text);
        },
        "No Such Window", std::chrono::seconds(10));
    EXPECT_FALSE(run.window);
    EXPECT_EQ(starts, GetParam().starts);
    // More than one start means that startWindowedRun had the log kept, and it would otherwise
    // outlast the process.
    if (starts > 1) {
        std::remove(keepXServerLog().c_str());  // kept for a real refusal, not for this one
    }
}

// "refused" matches on every run and uses up the retries, 1 + 2 = 3 starts; "crashed" matches no
// sign and stays at 1.
INSTANTIATE_TEST_SUITE_P(
    Runs, WindowedRunStarts,
    ::testing::Values(RetryCase{"refused", "Xlib: connection to :3.0 refused by server", 1 + xRefusalRetries},
                      RetryCase{"crashed", "Segmentation fault", 1}),
    [](const ::testing::TestParamInfo<RetryCase>& param) { return std::string(param.param.name); });

}  // namespace
