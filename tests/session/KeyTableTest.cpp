// The viewer's keys: one table for the handler and the help, none taken from the window.
#include "KeyTable.h"
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Each action has its key, so that partOf() names the part that takes it.
TEST(KeyTable, EveryActionHasAKey)
{
    for (int action = 0; action <= static_cast<int>(KeyAction::selectNextCamera); ++action) {
        const auto bound = std::find_if(keyTable().begin(), keyTable().end(), [action](const KeyBinding& binding) {
            return binding.action == static_cast<KeyAction>(action);
        });
        EXPECT_NE(bound, keyTable().end()) << "action " << action;
    }
}

// What a key says of where it works is what the table says.
TEST(KeyTable, DescriptionsSayTheScope)
{
    for (const KeyBinding& binding : keyTable()) {
        const std::string description = binding.description;
        const bool severalOnly = description.rfind("with several cameras:", 0) == 0;
        EXPECT_EQ(severalOnly, binding.scope == KeyScope::severalCameras) << binding.name;
        EXPECT_EQ(binding.scope == KeyScope::severalCameras, binding.part == KeyPart::cameras) << binding.name;
        if (binding.scope == KeyScope::camera) {
            EXPECT_EQ(description.rfind("on a camera:", 0), 0u) << binding.name;
        }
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
