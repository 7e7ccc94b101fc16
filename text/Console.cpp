/*
 * Writes one text to the caller's stream and flushes it.
 */
#include "Console.h"

void printLine(std::ostream& out, const std::string& text)
{
    out << text << std::endl;
}

void printError(std::ostream& out, const std::string& text)
{
    out << text << std::endl << std::endl;
}
