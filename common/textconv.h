// The texts of the system and the few operations the programs apply to
// them: every name, date and line is a Text of code page 437 bytes, never
// translated. Every quantity is a float, single precision with its
// rounding; counts of text operations and table indices are std::int16_t,
// made from a float only by toInteger.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

using Text = std::string;

// The longest text the system makes.
constexpr std::size_t kTextLimit = 32767;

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
Text leftPart(const Text& text, std::int16_t count);
Text rightPart(const Text& text, std::int16_t count);
Text midPart(const Text& text, std::int16_t start);
Text blankRun(std::int16_t count);
std::int16_t textLength(const Text& text);
// Raises 5 when the result would exceed the text limit.
Text concat(const Text& a, const Text& b);
