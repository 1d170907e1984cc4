// How numbers become text and back: the number text every count, door and
// node number is shown by, and the reading of a number from a text.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/textconv.h"

// The digits a number text shows at most.
constexpr int kShownDigits = 7;
// The largest whole number that has no more digits than are shown.
constexpr float kLargestPlainWhole = 9999999;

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
  if (!(magnitude <= kLargestPlainWhole)) return false;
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

inline bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the text is the printed-number form of such a number: the sign
// position, one to seven digits without a leading zero, one blank; never
// "-0 ".
inline bool isPrintedWholeNumber(std::string_view text) {
  if (text.size() < 3 || text.size() > kShownDigits + 2 || text.back() != ' ') return false;
  const std::string_view digits = text.substr(1, text.size() - 2);
  for (const char digit : digits) {
    if (!isDecimalDigit(digit)) return false;
  }
  if (digits.size() > 1 && digits.front() == '0') return false;
  return text.front() == ' ' || (text.front() == '-' && digits != "0");
}

// A text that is nothing but a "-" or no sign and one to seven digits, the
// form the system writes every count in: its value is exact in single
// precision, so reading it needs none of the general rules.
inline std::optional<float> plainWholeValue(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > kShownDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (const char digit : text) {
    if (!isDecimalDigit(digit)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(digit - '0');
  }
  // Zero is never negative.
  if (value == 0) return 0.0F;
  return negative ? -static_cast<float>(value) : static_cast<float>(value);
}

// The value of the longest leading part of the text that forms a number,
// by every rule of number reading. Raises 6 (overflow) and 13 (type
// mismatch).
float parseNumberByTheRules(std::string_view text);

// The same, with the counts, nearly every number read, taking none of the
// rules' set-up.
inline float parseNumber(std::string_view text) {
  if (const std::optional<float> plain = plainWholeValue(text)) return *plain;
  return parseNumberByTheRules(text);
}

// The nearest whole number, halves to even. Raises 6 outside -32768..32767.
std::int16_t toInteger(float value);
