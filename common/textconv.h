// How numbers, the date and the command tail become text and back, and the
// few text operations the programs use.
//
// Every quantity is a single-precision Number; every name, date and line is
// a Text of code page 437 bytes, never translated.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

using Number = float;
using Integer = std::int16_t;
using Text = std::string;

// The longest text the system makes.
constexpr std::size_t kTextLimit = 32767;

// Sign position (blank or "-") and the digits, 7 significant at most:
// 5 gives " 5", -0.5 gives "-.5", 12345678 gives " 1.234568E+07".
Text numberText(Number value);

// The printed-number form: numberText and one blank, as every number
// written to a file.
Text printedNumber(Number value);

// The value of the longest leading part of the text that forms a number.
// Raises 6 (overflow) and 13 (type mismatch).
Number parseNumber(const Text& text);

// The nearest whole number, halves to even. Raises 6 outside -32768..32767.
Integer toInteger(Number value);

// "MM-DD-YYYY".
Text dateTextOf(const CalendarDate& date);
// Today's date text, read anew from the platform at each call.
Text dateText();

// The command tail rules applied to raw bytes: cut at the first CR or NUL,
// leading blanks removed, a..z upper-cased, trailing blanks kept.
Text commandTailOf(const std::string& raw);
// The command tail of the running program.
Text commandTail();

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
