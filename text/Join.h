#pragma once

#include <string>
#include <vector>

// The items with `separator` between each two: "a, b, c".
inline std::string join(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : separator) + items[i];
    }
    return text;
}
