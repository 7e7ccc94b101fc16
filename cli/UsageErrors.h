#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

// CLI11's errors said as the rule that was broken. They name the option only in their own text,
// so it is found from the parser's state and the arguments instead. Each says its own text where
// no rule of ours was broken.

// Which option's value a check refused.
class Refusals {
public:
    Refusals() = default;
    // Its checks hold on to it.
    Refusals(const Refusals&) = delete;
    Refusals& operator=(const Refusals&) = delete;

    // `check`, noting `option` when it refuses a value; without the check's description, which --help leaves to
    // the option's type name and its line.
    CLI::Validator noting(const std::string& option, const CLI::Validator& check);
    // A check of ours without a description: `accepts` says which values may be taken.
    CLI::Validator noting(const std::string& option, bool (*accepts)(const std::string&));

    const std::string& option() const { return option_; }

private:
    std::string option_;
};

std::string inWords(const CLI::ValidationError& error, const Refusals& refusals);
// A value missing, or an option given more than once, as `app` parsed `arguments`.
std::string inWords(const CLI::ArgumentMismatch& error, const CLI::App& app, const std::vector<std::string>& arguments);
std::string inWords(const CLI::RequiresError& error, const CLI::App& app);
std::string inWords(const CLI::ExcludesError& error, const CLI::App& app);
