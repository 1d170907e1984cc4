// The texts of the system and the few operations the programs apply to
// them: every name, date and line is a Text of code page 437 bytes, never
// translated; every quantity is a single-precision Number.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

using Number = float;
using Integer = std::int16_t;
using Text = std::string;

// The longest text the system makes.
constexpr std::size_t kTextLimit = 32767;

// "MM-DD-YYYY".
Text dateTextOf(const CalendarDate& date);

// The command tail rules applied to raw bytes: cut at the first CR or NUL,
// leading blanks removed, a..z upper-cased, trailing blanks kept.
Text commandTailOf(const std::string& raw);

// The letters a to z in upper case; every other byte as it is. The command
// tail and file names are folded this way: by the DOS-name rules, so that a
// name is folded alike wherever it is compared.
char upperCased(char byte);
Text upperCased(const Text& text);

bool textEquals(const Text& a, const Text& b);
// Counts and positions below zero (or, for midPart, below one) raise 5.
Text leftPart(const Text& text, Integer count);
Text rightPart(const Text& text, Integer count);
Text midPart(const Text& text, Integer start);
Text blankRun(Integer count);
Integer textLength(const Text& text);
// Raises 5 when the result would exceed the text limit.
Text concat(const Text& a, const Text& b);
