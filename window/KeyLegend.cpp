#include "KeyLegend.h"

#include "OverlayText.h"

#include <opencv2/viz/widget_accessor.hpp>

#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <algorithm>
#include <sstream>

namespace {

constexpr int smallestFont = 8;
// Between columns and round the legend, in font sizes.
constexpr double margin = 1.0;

// VTK's lines of text are about this many font sizes apart.
int lineHeight(int fontSize)
{
    return fontSize + fontSize / 2;
}

// How many characters of the font a line `width` pixels wide holds.
std::size_t charactersIn(int width, int fontSize)
{
    return static_cast<std::size_t>(std::max(20, width * 20 / std::max(1, textWidth(20, fontSize))));
}

// Where a line's description starts: after its key's name and the gap after it.
std::size_t hangingIndent(const std::string& line)
{
    const std::size_t name = line.find_first_not_of(' ');
    const std::size_t gap = name == std::string::npos ? std::string::npos : line.find("  ", name);
    const std::size_t description = gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
    return description == std::string::npos ? 0 : description;
}

// Each line broken at spaces to at most `columns` characters, what follows a break indented to
// where the line's description starts, so that the keys stand out on the left.
std::string wrapHanging(const std::string& text, std::size_t columns)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const std::size_t indent = std::min(hangingIndent(line), columns / 2);
        while (line.size() > columns) {
            const std::size_t at = line.rfind(' ', columns);
            if (at == std::string::npos || at <= indent) {
                break;
            }
            out += line.substr(0, at) + "\n";
            line = std::string(indent, ' ') + line.substr(at + 1);
        }
        out += line + "\n";
    }
    return out;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The text in `count` columns of `width` pixels, each no taller than `height`, a key's lines kept
// together; none when it does not fit.
std::vector<std::string> inColumns(const std::string& text, int count, int width, int height, int fontSize)
{
    const std::size_t characters = charactersIn(width, fontSize);
    // A key's entry: its line and the lines its description wrapped onto.
    std::vector<std::vector<std::string>> entries;
    for (const std::string& line : linesOf(wrapHanging(text, characters))) {
        const bool continued = !entries.empty() && line.find_first_not_of(' ') > 2;
        if (!continued) {
            entries.emplace_back();
        }
        entries.back().push_back(line);
    }
    const std::size_t perColumn = static_cast<std::size_t>(std::max(1, height / lineHeight(fontSize)));
    std::vector<std::string> columns(1);
    std::size_t used = 0;
    for (const std::vector<std::string>& entry : entries) {
        if (used + entry.size() > perColumn && used > 0) {
            columns.emplace_back();
            used = 0;
        }
        if (static_cast<int>(columns.size()) > count || entry.size() > perColumn) {
            return {};
        }
        for (const std::string& line : entry) {
            columns.back() += (columns.back().empty() ? "" : "\n") + line;
        }
        used += entry.size();
    }
    return columns;
}

}  // namespace

LegendLayout layoutLegend(const std::string& text, cv::Size window, int fontSize)
{
    for (int size = std::max(fontSize, smallestFont); size >= smallestFont; --size) {
        const int edge = static_cast<int>(margin * size);
        for (int count = 1; count <= 3; ++count) {
            const int width = (window.width - edge * (count + 1)) / count;
            std::vector<std::string> columns = inColumns(text, count, width, window.height - 2 * edge, size);
            if (!columns.empty()) {
                return {columns, size, width};
            }
        }
    }
    // Too small a window for all of it at the smallest size: as many lines as fit in one column,
    // and where the rest is.
    const int edge = static_cast<int>(margin * smallestFont);
    const int width = window.width - 2 * edge;
    const std::vector<std::string> lines = linesOf(wrapHanging(text, charactersIn(width, smallestFont)));
    const int fit = std::max(1, (window.height - 2 * edge) / lineHeight(smallestFont) - 1);
    std::string column;
    for (int i = 0; i < std::min<int>(fit, static_cast<int>(lines.size())); ++i) {
        column += lines[static_cast<std::size_t>(i)] + "\n";
    }
    return {{column + legendCut}, smallestFont, width};
}

void KeyLegend::hide(cv::viz::Viz3d& window)
{
    for (const std::string& id : ids_) {
        window.removeWidget(id);
    }
    ids_.clear();
}

void KeyLegend::show(cv::viz::Viz3d& window, const std::string& text, int fontSize)
{
    hide(window);
    text_ = text;
    fontSize_ = fontSize;
    laidOutFor_ = window.getWindowSize();
    const LegendLayout layout = layoutLegend(text, laidOutFor_, fontSize);
    const int edge = static_cast<int>(margin * layout.fontSize);
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        const std::string& column = layout.columns[i];
        // From the top left, column after column, each hanging from its top.
        const cv::Point at(edge + static_cast<int>(i) * (layout.columnWidth + edge), laidOutFor_.height - edge);
        cv::viz::WText widget(column, at, layout.fontSize, cv::viz::Color::white());
        vtkTextProperty* property =
            vtkTextActor::SafeDownCast(cv::viz::WidgetAccessor::getProp(widget))->GetTextProperty();
        property->SetVerticalJustificationToTop();
        property->SetBackgroundColor(0.0, 0.0, 0.0);
        property->SetBackgroundOpacity(0.75);
        const std::string id = "Key legend " + std::to_string(i);
        window.showWidget(id, widget);
        ids_.push_back(id);
    }
}

void KeyLegend::follow(cv::viz::Viz3d& window)
{
    if (shown() && window.getWindowSize() != laidOutFor_) {
        show(window, text_, fontSize_);
    }
}
