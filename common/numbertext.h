// How numbers become text and back: the number text every count, door and
// node number is shown by, and the reading of a number from a text.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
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
// and door number the system writes. Compared through a whole-number type,
// which holds every such value exactly, rather than through a call of
// floor.
//
// These three are made for every count written, three times for each door
// of a launch: they stand here, to be made in line where they are used.
inline bool isPlainWholeNumber(float value) {
  const float magnitude = std::fabs(value);
  if (!(magnitude <= 9999999.0F)) return false;
  return static_cast<float>(static_cast<std::int32_t>(magnitude)) == magnitude;
}
// For such a number: how many digits it shows.
inline std::size_t wholeNumberDigits(float value) {
  const auto magnitude = static_cast<std::uint32_t>(std::fabs(value));
  return 1 + std::size_t{magnitude >= 10} + std::size_t{magnitude >= 100} +
         std::size_t{magnitude >= 1000} + std::size_t{magnitude >= 10000} +
         std::size_t{magnitude >= 100000} + std::size_t{magnitude >= 1000000};
}
// The two digits of each number from 0 to 99, so that digits go two at a
// time.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t number = 0; number < 100; ++number) {
    pairs[2 * number] = static_cast<char>('0' + number / 10);
    pairs[2 * number + 1] = static_cast<char>('0' + number % 10);
  }
  return pairs;
}();
// For such a number: its printed-number form, the sign position, the
// digits and a blank, wholeNumberDigits + 2 bytes, put so that it ends at
// `end`; gives where it starts. The digits go from the last one back, so
// that a right-aligned field needs no count of them.
inline char* putPrintedWholeNumberBefore(char* end, float value) {
  char* start = end;
  *--start = ' ';
  auto magnitude = static_cast<std::uint32_t>(std::fabs(value));
  while (magnitude >= 100) {
    const std::uint32_t pair = 2 * (magnitude % 100);
    magnitude /= 100;
    *--start = kDigitPairs[pair + 1];
    *--start = kDigitPairs[pair];
  }
  if (magnitude >= 10) {
    const std::size_t pair = std::size_t{2} * magnitude;
    *--start = kDigitPairs[pair + 1];
    *--start = kDigitPairs[pair];
  } else {
    *--start = static_cast<char>('0' + magnitude);
  }
  *--start = value < 0 ? '-' : ' ';
  return start;
}

// Whether the text is the printed-number form of such a number: the sign
// position, one to seven digits without a leading zero, one blank; never
// "-0 ".
bool isPrintedWholeNumber(std::string_view text);

// The value of the longest leading part of the text that forms a number.
// Raises 6 (overflow) and 13 (type mismatch).
float parseNumber(std::string_view text);

// The nearest whole number, halves to even. Raises 6 outside -32768..32767.
std::int16_t toInteger(float value);
