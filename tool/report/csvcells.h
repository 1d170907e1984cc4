// The cells of the tool's CSV (RFC 4180): a text guarded against being
// taken for a formula, and a field quoted where it must be.
#pragma once

#include <string>

// Callers choose their names, and a spreadsheet takes a cell that begins
// with =, +, -, @, TAB or CR as a formula and runs it; such a text gets a
// leading "'", which the spreadsheets take as "text" and do not show.
std::string textCell(const std::string& text);

// Quoted when it holds a delimiter or a quote, or blanks at either end,
// which spreadsheets would otherwise drop.
std::string csvField(const std::string& field);
