/*
 * Checks both ways through ensureDisplay: without a display it must start a server that a real
 * client can query, and with one it must change nothing. The fixture saves DISPLAY before a test
 * and restores it afterwards.
 */
#include "XDisplay.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Each test leaves DISPLAY as it found it.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `saved` stays without a value when DISPLAY is unset, which TearDown tells apart from a
        // set but empty one.
        if (const char* display = std::getenv("DISPLAY")) {
            saved = display;
        }
    }
    void TearDown() override
    {
        if (saved) {
            setenv("DISPLAY", saved->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    std::optional<std::string> saved;
};

TEST_F(DisplayTest, StartsXvfbWhenNoDisplayIsSet)
{
    unsetenv("DISPLAY");
    ensureDisplay();
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display[0], ':');

    ChildProcess info({"xdpyinfo"}, {});
    ASSERT_TRUE(info.waitForExit(20s));
    ASSERT_EQ(info.exitCode(), 0) << info.err();
    EXPECT_NE(info.out().find("1280x1024 pixels"), std::string::npos) << info.out();
    EXPECT_NE(info.out().find("depth of root window:    24 planes"), std::string::npos) << info.out();

    // Copied, as the text behind getenv's pointer may change with the environment.
    const std::string first = display;
    ensureDisplay();
    EXPECT_EQ(std::getenv("DISPLAY"), first);
}

TEST_F(DisplayTest, LeavesASetDisplayAlone)
{
    // No server has to listen there: ensureDisplay looks only at whether the variable is empty.
    setenv("DISPLAY", ":4242", 1);
    ensureDisplay();
    EXPECT_STREQ(std::getenv("DISPLAY"), ":4242");
}

}  // namespace
