/*
 * Lays out --help by named groups in place of CLI11's own sections. describeOptions first gives
 * the options their group and description from the help texts; GroupedHelp then prints, for each
 * group in turn, its rules and the options that carry its name. An option whose group is not among
 * helpGroups() is therefore left out of the help.
 */
#include "HelpFormat.h"

#include "HelpText.h"

#include <sstream>

namespace {

constexpr std::size_t helpWidth = 100;
constexpr std::size_t nameColumn = 32;

// The text broken at spaces into lines of at most `width`, each after `indent`.
std::string wrapped(const std::string& text, const std::string& indent, std::size_t width)
{
    std::istringstream words(text);
    std::string out;
    std::string line;
    for (std::string word; words >> word;) {
        // The 1 is the space before the word. With an indent of 2 and a line of 90, a word of 7
        // makes 100 and fits, while one of 8 starts a new line. A word too long for a line gets
        // one to itself.
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return line.empty() ? out : out + indent + line + "\n";
}

class GroupedHelp : public CLI::Formatter {
public:
    GroupedHelp() { column_width(nameColumn); }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override
    {
        std::string out = make_description(app) + make_usage(app, std::move(name));
        for (const message::HelpGroup& group : message::helpGroups()) {
            const std::vector<const CLI::Option*> options =
                app->get_options([&](const CLI::Option* option) { return option->get_group() == group.name; });
            if (options.empty()) {
                continue;
            }
            out += "\n" + group.name + ":\n" + wrapped(group.rules, "  ", helpWidth);
            for (const CLI::Option* option : options) {
                out += make_option(option, !option->nonpositional());
            }
        }
        return out + "\n" + make_footer(app);
    }

    // What the option takes, without what it excludes and needs: the group's rules say that in words.
    std::string make_option_opts(const CLI::Option* option) const override
    {
        if (!option->nonpositional()) {
            return option->get_items_expected_max() > 1 ? "..." : "";
        }
        const std::string type = option->get_type_name();
        return option->get_type_size() == 0 || type.empty() ? std::string() : " " + type;
    }
};

}  // namespace

std::shared_ptr<CLI::Formatter> groupedHelp()
{
    return std::make_shared<GroupedHelp>();
}

void describeOptions(CLI::App& app)
{
    for (const message::OptionHelp& help : message::optionHelp()) {
        // get_option throws for a name that was not added, so a help line without its option fails
        // at once.
        app.get_option(help.option)->group(help.group)->description(help.description);
    }
}
