#pragma once

// The page's files, built into the program from server/page/.
namespace pageContent {
extern const char* const indexHtml;
extern const char* const pageJs;
}  // namespace pageContent
