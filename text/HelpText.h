#pragma once

#include <string>
#include <vector>

// What --help says: the options in groups by task, each group's rules of what goes with what in
// words, and a line of what each option does.
namespace message {

struct HelpGroup {
    std::string name;
    std::string rules;  // empty: none
};
// In the order --help lists them.
const std::vector<HelpGroup>& helpGroups();

struct OptionHelp {
    std::string option;  // as the parser names it: "DEVICE", "--list"
    std::string group;
    std::string description;
};
// Every option's, in its group's order.
const std::vector<OptionHelp>& optionHelp();

}  // namespace message
