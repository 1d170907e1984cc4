// Long output on the operator's terminal through a pager: $PAGER, or
// less -R (which shows the colours) when PAGER is not set; an empty PAGER
// asks for none. Output into a pipe or a file is never paged.
#pragma once

#include <string>

// Whether the text goes through the pager: paging is allowed (no
// --no-pager), standard output is a terminal and the text takes more rows
// than the terminal has, its long lines wrapped.
bool pagerWanted(const std::string& text, bool allowed);

// Writes the text to standard output, through the pager when pagerWanted.
// A pager that cannot be started leaves the text to standard output.
void writeLongOutput(const std::string& text, bool allowed);

// Writes the text to standard output as it is.
void writeOut(const std::string& text);
