#pragma once

#include <ostream>
#include <string>

// The two ways the program prints its texts.

// A line, flushed at once: a viewer killed later still leaves it in a log.
void printLine(std::ostream& out, const std::string& text);
// An error, with the empty line that follows every error message.
void printError(std::ostream& out, const std::string& text);
