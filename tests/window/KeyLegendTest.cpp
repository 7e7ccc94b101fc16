// The keys' legend laid out for windows of several sizes: every word of the help in its order, in
// columns that fit the window, no key's lines parted across two columns.
#include "KeyLegend.h"

#include "KeyTable.h"
#include "OverlayText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Splitting with >> drops spaces, indentation and line breaks, so two texts laid out differently
// compare equal when they hold the same words in the same order.
std::vector<std::string> wordsOf(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

class LegendIn : public testing::TestWithParam<cv::Size> {};

TEST_P(LegendIn, HoldsEveryWordInColumnsThatFitTheWindow)
{
    const cv::Size window = GetParam();
    const std::string help = "The viewer's own keys:\n" + keyHelp();
    const LegendLayout layout = layoutLegend(help, window, 15);
    ASSERT_FALSE(layout.columns.empty());
    EXPECT_LE(layout.fontSize, 15);
    EXPECT_GE(layout.fontSize, 8);
    std::string all;
    for (const std::string& column : layout.columns) {
        // The added line break keeps a column's last word from running into the next column's
        // first.
        all += column + "\n";
        std::istringstream lines(column);
        int count = 0;
        bool first = true;
        for (std::string line; std::getline(lines, line); ++count, first = false) {
            EXPECT_LE(textWidth(line.size(), layout.fontSize), layout.columnWidth + layout.fontSize) << line;
            if (first) {
                // Lines indented by more than two spaces continue a key's entry. A blank first
                // line fails too, as npos is greater than 2.
                EXPECT_LE(line.find_first_not_of(' '), 2u) << "a column starts inside a key's lines: " << line;
            }
        }
        // A line takes one and a half font sizes, rounded down: at size 15 that is 15 + 7 = 22
        // pixels, so a height of 512 holds 23 lines.
        EXPECT_LE(count * (layout.fontSize + layout.fontSize / 2), window.height) << column;
    }
    EXPECT_LE(static_cast<int>(layout.columns.size()) * layout.columnWidth, window.width);
    // Comparing in order catches a word dropped, repeated or moved between columns.
    EXPECT_EQ(wordsOf(all), wordsOf(help)) << all;
}

INSTANTIATE_TEST_SUITE_P(Windows, LegendIn,
                         testing::Values(cv::Size(640, 512), cv::Size(1920, 1080), cv::Size(800, 450)),
                         [](const testing::TestParamInfo<cv::Size>& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, hence "640x512".
                             return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

// A window too small for every key says so at the end of what it holds.
TEST(Legend, TooLargeForTheWindowSaysWhereTheRestIs)
{
    const std::string help = "The viewer's own keys:\n" + keyHelp();
    const LegendLayout layout = layoutLegend(help, {300, 200}, 15);
    ASSERT_EQ(layout.columns.size(), 1u);
    const std::string& column = layout.columns.front();
    // In a column shorter than legendCut the unsigned start wraps round and substr throws, which
    // also fails the test.
    EXPECT_EQ(column.substr(column.size() - std::string(legendCut).size()), legendCut);
    EXPECT_EQ(column.rfind("The viewer's own keys:", 0), 0u);
}

TEST(Legend, TakesALargerFontInALargerWindow)
{
    const std::string help = "The viewer's own keys:\n" + keyHelp();
    // With 15 as the upper limit, the smaller window has to come out below it.
    EXPECT_LT(layoutLegend(help, {640, 512}, 15).fontSize, layoutLegend(help, {1920, 1080}, 15).fontSize);
}

}  // namespace
