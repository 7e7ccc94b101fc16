#include "XRetry.h"

#include <gtest/gtest.h>

namespace {

struct StderrCase {
    const char* name;
    const char* text;
    bool refusal;
};

void PrintTo(const StderrCase& c, std::ostream* os) {
    *os << c.name;
}

class XRefusal : public ::testing::TestWithParam<StderrCase> {};

// Only a refused X connection may earn a second run, never a crash of the program itself.
TEST_P(XRefusal, IsToldFromOtherFailures) {
    EXPECT_EQ(showsXRefusal(GetParam().text), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Stderr, XRefusal,
    ::testing::Values(
        StderrCase{"vtkBadConnection", "Warning: In vtkXOpenGLRenderWindow.cxx, line 1520\nvtkXOpenGLRenderWindow (0x55d): bad X server "
                   "connection. DISPLAY=:3. Aborting.\n",
                   true},
        StderrCase{"xlibRefused", "Xlib: connection to \":3.0\" refused by server\nXlib: Maximum number of clients reached\n", true},
        StderrCase{"xlibInvalidSetup", "Xlib: connection to \":3.0\" invalid setup\n", true},
        StderrCase{"empty", "", false}, StderrCase{"segfault", "Segmentation fault\n", false},
        StderrCase{"badWindow", "X Error of failed request:  BadWindow (invalid Window parameter)\n", false},
        StderrCase{"exception", "terminate called after throwing an instance of 'cv::Exception'\n", false}),
    [](const ::testing::TestParamInfo<StderrCase>& param) { return std::string(param.param.name); });

}  // namespace
