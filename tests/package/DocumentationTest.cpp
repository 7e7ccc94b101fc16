// The man page that is installed, against the program and the README.
#include "PackageFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path manPage = fs::path(DCV_STAGED_PREFIX) / "share/man/man1/depth-cloud-viewer.1.gz";

// Decompresses to standard output, so the installed file stays as it is. A gzip failure is
// recorded but does not stop the caller, which goes on with whatever was printed and then most
// likely reports a missing heading as well.
std::string manPageSource()
{
    const Finished gzip = runToEnd({"gzip", "--decompress", "--stdout", manPage.string()});
    EXPECT_EQ(gzip.exitCode, 0) << gzip.err;
    return gzip.out;
}

// From the line that starts with `heading` to the next line that starts with `nextHeading`.
std::string section(const std::string& text, const std::string& heading, const std::string& nextHeading)
{
    // The newline in front ties the heading to the start of a line, so the same words in the
    // middle of a sentence do not match. It also means that a heading on the very first line of
    // the text is not found.
    const size_t start = text.find("\n" + heading);
    if (start == std::string::npos) {
        ADD_FAILURE() << "no " << heading;
        return "";
    }
    // Searching from start + 1 steps over the heading's own newline. "## Command line" itself
    // begins with "## ", so a search from start would find the heading again and cut the section
    // to nothing. A "### " line does not end a "## " section, since its third character is not a
    // space.
    const size_t end = text.find("\n" + nextHeading, start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::set<std::string> optionsIn(std::string text)
{
    // troff writes a dash as \-.
    text = std::regex_replace(text, std::regex("\\\\-"), "-");
    std::set<std::string> options;
    // The first group demands a character before the dash that is no letter, digit, underscore or
    // dash, so "depth-cloud-viewer" yields neither "-cloud" nor "-viewer", while "[--help]" yields
    // "--help".
    const std::regex option("(^|[^A-Za-z0-9_-])(--?[a-z][a-z-]*)");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), option); match != std::sregex_iterator();
         ++match) {
        // Only the second group is kept, without the character before the dash. The set folds
        // repeated mentions into one.
        options.insert((*match)[2]);
    }
    return options;
}

// Reads the whole help text, not one section of it, so an option mentioned anywhere in --help
// counts as the program's.
std::set<std::string> programOptions()
{
    const Finished help = runToEnd({(fs::path(DCV_STAGED_PREFIX) / "bin" / "depth-cloud-viewer").string(), "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    return optionsIn(help.out);
}

// An unreadable README gives an empty text, which section() then reports as a missing heading.
std::set<std::string> readmeOptions()
{
    std::ifstream file(fs::path(DCV_SOURCE_DIR) / "README.md");
    std::stringstream text;
    text << file.rdbuf();
    return optionsIn(section(text.str(), "## Command line", "## "));
}

std::set<std::string> manPageOptions()
{
    return optionsIn(section(manPageSource(), ".SH OPTIONS", ".SH "));
}

// Joins the set in its sorted order, so two equal sets give equal strings and a mismatch prints
// both lists in full: "--help" and "-h" become " --help -h".
std::string listed(const std::set<std::string>& options)
{
    std::string text;
    for (const std::string& option : options) {
        text += " " + option;
    }
    return text;
}

// Holds a function instead of its result, so that gzip or the README is read while the test runs
// and a failure there belongs to that test.
struct Listing {
    const char* name;
    std::set<std::string> (*options)();
};

void PrintTo(const Listing& c, std::ostream* os)
{
    *os << c.name;
}

class OptionList : public ::testing::TestWithParam<Listing> {};

TEST_P(OptionList, IsTheProgramsOwn)
{
    const std::set<std::string> program = programOptions();
    // Without this floor, an empty help text would equal a document in which no options were
    // found.
    ASSERT_GE(program.size(), 3u) << listed(program);
    EXPECT_EQ(listed(GetParam().options()), listed(program));
}

INSTANTIATE_TEST_SUITE_P(Documents, OptionList,
                         ::testing::Values(Listing{"readme", readmeOptions}, Listing{"manPage", manPageOptions}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// From the line that starts with `heading` to the next empty line.
std::string paragraph(const std::string& text, const std::string& heading)
{
    const size_t start = text.find("\n" + heading);
    if (start == std::string::npos) {
        ADD_FAILURE() << "no " << heading;
        return "";
    }
    const size_t end = text.find("\n\n", start + 1);
    // The text starts after the first newline, yet the length is counted from it, so the last line
    // keeps its own newline. Without an empty line after the heading, the rest of the text is
    // returned.
    return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

// The viewer's own keys, in their order, as --help lists them below its keys heading.
std::vector<std::string> programKeys()
{
    const Finished help = runToEnd({(fs::path(DCV_STAGED_PREFIX) / "bin" / "depth-cloud-viewer").string(), "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    std::istringstream lines(paragraph(help.out, "Keys in the window"));
    std::vector<std::string> keys;
    std::string line;
    std::getline(lines, line);  // the heading
    // The list ends at the first line that is not indented by two spaces. In "  q  quit" the next
    // space is at 3, so the key is one character from position 2: "q".
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
        keys.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return keys;
}

std::vector<std::string> readmeKeys()
{
    std::ifstream file(fs::path(DCV_SOURCE_DIR) / "README.md");
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> keys;
    // Wants a key in backquotes in the first cell, which passes over the separator row under the
    // heading. A match stops at the bar after the key, so the newline that opens the next row is
    // still there to be matched.
    const std::regex row("\n\\| `([^`]+)` \\|");
    const std::string table = paragraph(text.str(), "| key | does |");
    for (auto match = std::sregex_iterator(table.begin(), table.end(), row); match != std::sregex_iterator(); ++match) {
        keys.push_back((*match)[1]);
    }
    return keys;
}

std::vector<std::string> manPageKeys()
{
    std::vector<std::string> keys;
    std::istringstream lines(section(manPageSource(), ".SS The viewer's own keys", ".SH "));
    bool afterTag = false;
    for (std::string line; std::getline(lines, line);) {
        // A key is a ".B " line directly below ".TP"; bold text elsewhere in the section is not
        // taken for one. ".B q" gives "q".
        if (afterTag && line.rfind(".B ", 0) == 0) {
            keys.push_back(line.substr(3));
        }
        afterTag = line == ".TP";
    }
    return keys;
}

struct KeyListing {
    const char* name;
    std::vector<std::string> (*keys)();
};

void PrintTo(const KeyListing& c, std::ostream* os)
{
    *os << c.name;
}

class KeyList : public ::testing::TestWithParam<KeyListing> {};

TEST_P(KeyList, IsTheProgramsOwnInItsOrder)
{
    const std::vector<std::string> program = programKeys();
    ASSERT_GE(program.size(), 3u);
    // Compares vectors, not sets, so a key listed twice or out of order fails too.
    EXPECT_EQ(GetParam().keys(), program);
}

INSTANTIATE_TEST_SUITE_P(Documents, KeyList,
                         ::testing::Values(KeyListing{"readme", readmeKeys}, KeyListing{"manPage", manPageKeys}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ManPage, RendersWithoutWarnings)
{
    // The word "sh" fills $0 and the path arrives as $1, so it needs no quoting of its own. With
    // -z groff prints no page, only its warnings. The exit code is groff's alone; a gzip failure
    // shows up through the text on standard error.
    const Finished groff = runToEnd(
        {"/bin/sh", "-c", "gzip --decompress --stdout \"$1\" | groff -man -ww -z -Tutf8", "sh", manPage.string()});
    EXPECT_EQ(groff.exitCode, 0);
    EXPECT_EQ(groff.err, "");
}

TEST(ManPage, NamesThePackagesVersion)
{
    const std::string source = manPageSource();
    std::smatch header;
    ASSERT_TRUE(std::regex_search(source, header, std::regex("(^|\n)\\.TH [^\n]*"))) << source;
    // The closing quote is part of what is searched for, so a header with a longer version, such
    // as 1.2.30 where the package has 1.2.3, does not pass.
    EXPECT_NE(header.str().find("\"depth-cloud-viewer " + packageField("Version") + "\""), std::string::npos)
        << header.str();
}

}  // namespace
