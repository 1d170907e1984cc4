// Bars of text for the tables the tool writes: a share as a row of block
// characters on a terminal that shows UTF-8, of "#" on any other.
#pragma once

#include <cstddef>
#include <string>

// Whether the locale's characters are UTF-8: the first of LC_ALL, LC_CTYPE
// and LANG that is set and not empty names UTF-8 (or utf8) in its code set.
bool localeIsUtf8();

// A bar of `width` cells for a share from 0 to 1 (nothing for none, a full
// bar for 1 or more). With blocks, in eighths of a cell, so that shares
// that differ a little still look different; a share above 0 shows at
// least a sliver.
std::string barText(double share, std::size_t width, bool blocks);
