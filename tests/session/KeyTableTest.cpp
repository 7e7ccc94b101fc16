// The viewer's keys: one table for the handler and the help, none taken from the window.
#include "KeyTable.h"
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(KeyTable, EveryKeyActsAsTheTableSaysAndNoOtherDoes)
{
    std::set<KeyAction> actions;
    for (const KeyBinding& binding : keyTable()) {
        EXPECT_EQ(actionForKey(binding.key), binding.action) << binding.name;
        EXPECT_TRUE(actions.insert(binding.action).second) << "two keys for one action: " << binding.name;
    }
    // Ctrl with a letter comes as 1 to 26.
    for (const char key : {'Y', 'q', 'h', '\0', '\n', '\x01', '\x03', '\x04'}) {
        EXPECT_EQ(actionForKey(key), std::nullopt) << static_cast<int>(key);
    }
}

// viz's own keys (vtkVizInteractorStyle, OpenCV 4.6) and VTK's base style's would act as well.
TEST(KeyTable, TakesNoKeyOfTheWindowsOwn)
{
    const std::string windowKeys = "qQeEhHpPwWsS+-jJkKcCrRoOfFuUlL3mMtT";
    for (const KeyBinding& binding : keyTable()) {
        EXPECT_EQ(windowKeys.find(binding.key), std::string::npos) << binding.name;
    }
}

TEST(KeyTable, HelpListsEachKeyOnceWithItsDescription)
{
    const std::string help = keyHelp();
    const std::string usage = parseCommandLine({"--help"}).usage;
    for (const KeyBinding& binding : keyTable()) {
        const std::string line = std::string("  ") + binding.name;
        EXPECT_NE(help.find(line), std::string::npos) << binding.name;
        EXPECT_NE(help.find(binding.description), std::string::npos) << binding.name;
    }
    EXPECT_NE(usage.find(help), std::string::npos) << usage;
}

}  // namespace
