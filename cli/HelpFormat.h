#pragma once

#include <CLI/CLI.hpp>

#include <memory>

// --help in the groups and with the lines of the help text: each group's rules under its heading,
// each option on one line with what it takes, without CLI11's lists of what it excludes and needs.
std::shared_ptr<CLI::Formatter> groupedHelp();
// Every option of `app` put in its group with its line.
void describeOptions(CLI::App& app);
