// How numbers become text and back: the number text every count, door and
// node number is shown by, and the reading of a number from a text.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/textconv.h"

// Sign position (blank or "-") and the digits, 7 significant at most:
// 5 gives " 5", -0.5 gives "-.5", 12345678 gives " 1.234568E+07".
Text numberText(float value);

// The printed-number form: numberText and one blank, as every number
// written to a file.
Text printedNumber(float value);

// The printed-number form where no Text is wanted: the form is at most 14
// bytes (" 1.234568E+07 "), so it fits in place.
struct PrintedNumber {
  std::array<char, 16> bytes;
  std::size_t size = 0;
};

PrintedNumber printedNumberBytes(float value);

// Whether the value's number text is its sign position and digits alone,
// nothing rounded: a whole number of at most seven digits, as every count
// and door number the system writes.
bool isPlainWholeNumber(float value);
// For such a number: how many digits it shows.
std::size_t wholeNumberDigits(float value);
// For such a number: its printed-number form, the sign position, the
// digits and a blank, wholeNumberDigits + 2 bytes, put so that it ends at
// `end`; gives where it starts. The digits go from the last one back, so
// that a right-aligned field needs no count of them.
char* putPrintedWholeNumberBefore(char* end, float value);

// Whether the text is the printed-number form of such a number: the sign
// position, one to seven digits without a leading zero, one blank; never
// "-0 ".
bool isPrintedWholeNumber(std::string_view text);

// The value of the longest leading part of the text that forms a number.
// Raises 6 (overflow) and 13 (type mismatch).
float parseNumber(std::string_view text);

// The nearest whole number, halves to even. Raises 6 outside -32768..32767.
std::int16_t toInteger(float value);
