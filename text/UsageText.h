#pragma once

#include "StartReport.h"

#include <optional>
#include <string>

// The command line's rules, said in full, and the headings of the lists of keys.
namespace message {
std::string usageError(const std::string& error);
// What the value of `option` must be, in words; nothing for an option without a rule of its own.
std::optional<std::string> ruleOf(const std::string& option);
// The rule an option's value follows, said in full: "--frames must be a whole number of at least 1".
std::string mustBe(const std::string& option);
std::string givenOnce(const std::string& option);
std::string notTogether(const std::string& option, const std::string& other);
std::string onlyWith(const std::string& option, const std::string& needed);
std::string oneDeviceOnly(const std::string& option);  // "--layout takes one DEVICE"
std::string givenTwice(const std::string& device);
std::string notBefore(const std::string& option, const std::string& other);  // "--to cannot come before --from"
// A camera setting as its option names it.
std::string settingOption(CameraSetting setting);
std::string keyHelpHeading();     // above the viewer's own keys, after viz's help
std::string windowKeysHeading();  // above them in --help
}  // namespace message
