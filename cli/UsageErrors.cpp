#include "UsageErrors.h"

#include "UsageText.h"

#include <algorithm>

namespace {

// The first option given with one it needs missing, or with one it excludes, in the order CLI11 checks them.
std::string brokenPairing(const CLI::App& app, bool needs)
{
    for (const CLI::Option* option : app.get_options()) {
        if (option->count() == 0) {
            continue;
        }
        for (const CLI::Option* other : needs ? option->get_needs() : option->get_excludes()) {
            // With needs, a partner that is absent (count 0) breaks the rule; without it, one that
            // is present does. The comparison covers both.
            if ((other->count() == 0) == needs) {
                return needs ? message::onlyWith(option->get_name(), other->get_name())
                             : message::notTogether(option->get_name(), other->get_name());
            }
        }
    }
    return {};
}

// CLI11 misses a value only at the end: the last argument is an option that takes one, alone or with "=".
const CLI::Option* lackingValue(const CLI::App& app, const std::vector<std::string>& arguments)
{
    // Emptiness is tested first since back() and end() - 1 need an element. After an earlier bare
    // "--" the last argument is a plain value, even if it starts with dashes.
    if (arguments.empty() || arguments.back().rfind("--", 0) != 0
        || std::find(arguments.begin(), arguments.end() - 1, "--") != arguments.end() - 1) {
        return nullptr;
    }
    const std::string& last = arguments.back();
    const auto equals = last.find('=');
    if (equals != std::string::npos && equals + 1 != last.size()) {
        return nullptr;
    }
    const CLI::Option* option = app.get_option_no_throw(last.substr(0, equals));
    return option != nullptr && option->get_items_expected_min() > 0 ? option : nullptr;
}

// The first option given more often than it may be, in the order CLI11 takes their values.
const CLI::Option* givenTooOften(const CLI::App& app)
{
    for (const CLI::Option* option : app.get_options()) {
        // An option that takes no value has a maximum of 0 but may still be given once, hence at
        // least 1.
        const auto most = static_cast<std::size_t>(std::max(option->get_items_expected_max(), 1));
        if (option->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw && option->count() > most) {
            return option;
        }
    }
    return nullptr;
}

}  // namespace

CLI::Validator Refusals::noting(const std::string& option, const CLI::Validator& check)
{
    return CLI::Validator(
        [this, option, check](std::string& value) {
            std::string why;
            try {
                why = check(value);
            } catch (const CLI::ValidationError& error) {
                why = error.what();
            }
            if (!why.empty()) {
                option_ = option;
            }
            return why;
        },
        // --help says what an option takes by its type name and its line.
        "");
}

CLI::Validator Refusals::noting(const std::string& option, bool (*accepts)(const std::string&))
{
    return noting(option,
                  CLI::Validator([accepts](std::string& value) { return accepts(value) ? "" : "refused"; }, ""));
}

std::string inWords(const CLI::ValidationError& error, const Refusals& refusals)
{
    return refusals.option().empty() ? error.what() : message::mustBe(refusals.option());
}

std::string inWords(const CLI::ArgumentMismatch& error, const CLI::App& app, const std::vector<std::string>& arguments)
{
    // Looked for first, so a missing last value is named even when another option was repeated.
    if (const CLI::Option* option = lackingValue(app, arguments)) {
        return message::mustBe(option->get_name());
    }
    if (const CLI::Option* option = givenTooOften(app)) {
        return message::givenOnce(option->get_name());
    }
    return error.what();
}

std::string inWords(const CLI::RequiresError& error, const CLI::App& app)
{
    const std::string words = brokenPairing(app, true);
    return words.empty() ? error.what() : words;
}

std::string inWords(const CLI::ExcludesError& error, const CLI::App& app)
{
    const std::string words = brokenPairing(app, false);
    return words.empty() ? error.what() : words;
}
