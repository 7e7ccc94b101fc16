// The man page that is installed and the pages in docs/, against the program; and the links of the
// README and those pages, which must lead somewhere.
#include "PackageFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path manPage = fs::path(DCV_STAGED_PREFIX) / "share/man/man1/depth-cloud-viewer.1.gz";
const fs::path sourceDir = DCV_SOURCE_DIR;

std::string fileText(const fs::path& path)
{
    std::ifstream file(path);
    // An unreadable file is recorded as a failure without stopping the test: the caller gets an
    // empty string and goes on.
    EXPECT_TRUE(file) << "cannot read " << path;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string manPageSource()
{
    const Finished gzip = runToEnd({"gzip", "--decompress", "--stdout", manPage.string()});
    EXPECT_EQ(gzip.exitCode, 0) << gzip.err;
    return gzip.out;
}

// From the line that starts with `heading` to the next line that starts with `nextHeading`.
std::string section(const std::string& text, const std::string& heading, const std::string& nextHeading)
{
    // The newline ties the match to the start of a line, so a heading on the very first line of
    // the text is not found. The result keeps that newline.
    const size_t start = text.find("\n" + heading);
    if (start == std::string::npos) {
        ADD_FAILURE() << "no " << heading;
        return "";
    }
    // Searching from start + 1 passes over the heading itself, which may begin with `nextHeading`
    // too, as ".SH OPTIONS" does with ".SH ". With no later heading the section runs to the end of
    // the text.
    const size_t end = text.find("\n" + nextHeading, start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::set<std::string> optionsIn(std::string text)
{
    // troff writes a dash as \-.
    text = std::regex_replace(text, std::regex("\\\\-"), "-");
    std::set<std::string> options;
    // std::regex has no lookbehind, so group 1 takes up the character before the dash and group 2
    // is the option. That character may not be a letter, digit, underscore or dash, which keeps
    // the "-in" of "built-in" out. "[--size=640]" gives "--size".
    const std::regex option("(^|[^A-Za-z0-9_-])(--?[a-z][a-z-]*)");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), option); match != std::sregex_iterator();
         ++match) {
        options.insert((*match)[2]);
    }
    return options;
}

std::set<std::string> programOptions()
{
    const Finished help = runToEnd({(fs::path(DCV_STAGED_PREFIX) / "bin" / "depth-cloud-viewer").string(), "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    return optionsIn(help.out);
}

// The whole page: its usage, its camera settings and its console lines name no option but the program's.
std::set<std::string> commandLinePageOptions()
{
    return optionsIn(fileText(sourceDir / "docs/command-line.md"));
}

std::set<std::string> manPageOptions()
{
    return optionsIn(section(manPageSource(), ".SH OPTIONS", ".SH "));
}

// A set iterates in sorted order, so equal sets give equal strings and a failed comparison prints
// both lists in full. {"-h", "--help"} becomes " --help -h", an empty set "".
std::string listed(const std::set<std::string>& options)
{
    std::string text;
    for (const std::string& option : options) {
        text += " " + option;
    }
    return text;
}

struct Listing {
    const char* name;
    // A function rather than a ready set, so the document is read when its test runs, not when the
    // cases are registered.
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
    // Two empty lists would compare equal, so a help text in which no options are found has to
    // fail here.
    ASSERT_GE(program.size(), 3u) << listed(program);
    EXPECT_EQ(listed(GetParam().options()), listed(program));
}

INSTANTIATE_TEST_SUITE_P(Documents, OptionList,
                         ::testing::Values(Listing{"commandLinePage", commandLinePageOptions},
                                           Listing{"manPage", manPageOptions}),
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
    // Starting at start + 1 makes the heading the first line, and the length end - start keeps the
    // newline that closes the last one.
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
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
        // The key ends at the first space from column 2 on: in "  q  quit" that is column 3, so
        // one character is taken, "q".
        keys.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return keys;
}

std::vector<std::string> keysPageKeys()
{
    std::vector<std::string> keys;
    // A match takes the newline before its row and leaves the one after it for the next row. The
    // heading row is not matched, since paragraph() cuts off the newline before it.
    const std::regex row("\n\\| `([^`]+)` \\|");
    const std::string table = paragraph(fileText(sourceDir / "docs/keys.md"), "| key | does |");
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
        // Only a .B line directly below .TP is a key; bold text within a description is not. The
        // flag is set after this check, so it tells of the line before.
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
    // Vectors, unlike the option sets, also compare order and repeated entries.
    EXPECT_EQ(GetParam().keys(), program);
}

INSTANTIATE_TEST_SUITE_P(Documents, KeyList,
                         ::testing::Values(KeyListing{"keysPage", keysPageKeys}, KeyListing{"manPage", manPageKeys}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The README's tour names options in passing: each one the program's.
TEST(FrontPage, TourNamesOnlyTheProgramsOptions)
{
    const std::set<std::string> program = programOptions();
    ASSERT_GE(program.size(), 3u) << listed(program);
    const std::set<std::string> tour = optionsIn(section(fileText(sourceDir / "README.md"), "## A short tour", "## "));
    // A tour without options would have no unknown ones either, so it must name a few for the
    // check below to mean anything.
    EXPECT_GE(tour.size(), 3u) << listed(tour);
    std::set<std::string> unknown;
    for (const std::string& option : tour) {
        if (program.count(option) == 0) {
            unknown.insert(option);
        }
    }
    EXPECT_EQ(listed(unknown), "");
}

// The README, then the pages of docs/ by name.
std::vector<fs::path> pages()
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(sourceDir / "docs")) {
        if (entry.path().extension() == ".md") {
            found.push_back(entry.path());
        }
    }
    // A directory iterator gives its entries in no particular order.
    std::sort(found.begin(), found.end());
    // The README has to stay first: LinksToEveryPage starts one past it to reach the pages of
    // docs/.
    found.insert(found.begin(), sourceDir / "README.md");
    return found;
}

// A heading's anchor as GitHub makes it: lower case, a hyphen for each space, punctuation left out.
std::string anchorOf(const std::string& heading)
{
    std::string anchor;
    for (const char c : heading) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to UTF-8 sequences and are kept whole. "Depth & colour: a_b"
        // becomes "depth--colour-a_b": the ampersand goes, the spaces on both sides of it stay as
        // hyphens.
        if (byte >= 0x80 || c == '-' || c == '_') {
            anchor += c;
        } else if (std::isalnum(byte)) {
            anchor += static_cast<char>(std::tolower(byte));
        } else if (c == ' ') {
            anchor += '-';
        }
    }
    return anchor;
}

std::set<std::string> anchorsIn(const std::string& text)
{
    std::set<std::string> anchors;
    std::istringstream lines(text);
    bool fenced = false;
    for (std::string line; std::getline(lines, line);) {
        // Each line that starts with a fence flips the state, so a "# comment" in a code block is
        // not taken for a heading.
        fenced = fenced != (line.rfind("```", 0) == 0);
        const size_t hashes = line.find_first_not_of('#');
        // `hashes` is the number of leading # signs, and npos for an empty line or one of nothing
        // else. "## A short tour" has 2, then a space, and gives "a-short-tour".
        if (!fenced && hashes > 0 && hashes != std::string::npos && line[hashes] == ' ') {
            anchors.insert(anchorOf(line.substr(hashes + 1)));
        }
    }
    return anchors;
}

// Each link of a page to a page, a picture or a heading (`measuring.md#anchor`, `#anchor`) finds it.
TEST(Pages, LinkOnlyToFilesAndHeadingsThatAreThere)
{
    // Pictures match too, as `![text](file)` holds the same `](`.
    const std::regex link("\\]\\(([^)\\s]+)\\)");
    int checked = 0;
    for (const fs::path& page : pages()) {
        const std::string text = fileText(page);
        const fs::path name = fs::relative(page, sourceDir);
        for (auto match = std::sregex_iterator(text.begin(), text.end(), link); match != std::sregex_iterator();
             ++match) {
            const std::string target = (*match)[1];
            if (target.find("://") != std::string::npos) {
                continue;
            }
            ++checked;
            const size_t hash = target.find('#');
            // Without a # the whole target is the file, as substr takes npos for the rest.
            // "#anchor" leaves it empty, which stands for the page itself; other files are sought
            // from the page's own folder.
            const std::string file = target.substr(0, hash);
            const fs::path linked = file.empty() ? page : page.parent_path() / file;
            if (!fs::exists(linked)) {
                ADD_FAILURE() << name << " links to " << target << ", which is not there";
            } else if (hash != std::string::npos && anchorsIn(fileText(linked)).count(target.substr(hash + 1)) == 0) {
                ADD_FAILURE() << name << " links to " << target << ", a heading its page does not have";
            }
        }
    }
    // Guards against a pattern that finds no links and so no broken ones.
    EXPECT_GE(checked, 30);
}

// The README is the way in: every page of docs/ is linked from it.
TEST(FrontPage, LinksToEveryPage)
{
    const std::string readme = fileText(sourceDir / "README.md");
    const std::vector<fs::path> all = pages();
    ASSERT_GE(all.size(), 5u);
    for (auto page = all.begin() + 1; page != all.end(); ++page) {
        // The closing bracket is part of the search, so a link to a heading within the page does
        // not count as a link to the page.
        const std::string target = "](docs/" + page->filename().string() + ")";
        EXPECT_NE(readme.find(target), std::string::npos) << "the README does not link to " << page->filename();
    }
}

TEST(ManPage, RendersWithoutWarnings)
{
    // "sh" fills $0 and the page's path $1, quoted so that spaces in it do no harm. The pipeline's
    // exit code is groff's alone, but the error output is shared, so a complaint from gzip also
    // fails the test. Warnings need not change the exit code, hence the check that nothing was
    // written there.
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
    // The closing quote makes the version match to its end: 1.2 is not found in
    // "depth-cloud-viewer 1.20".
    EXPECT_NE(header.str().find("\"depth-cloud-viewer " + packageField("Version") + "\""), std::string::npos)
        << header.str();
}

}  // namespace
