#include "common/numbertext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/runframe.h"

namespace {

// --- Number text -----------------------------------------------------------

// The fixed form is kept while the point stands at most this many places
// away from the end of the digits and at most this many places after the
// first digit; beyond that, the exponent form.
constexpr int kFixedFormReach = 7;

// A magnitude other than zero written as 0.d1 d2 ... dn x 10^pointPosition,
// d1 not zero.
struct DecimalDigits {
  std::string digits;
  int pointPosition = 1;
};

// Every significant digit of the exact binary value. A float has at most
// 112 of them, so printing 121 shows them all, with nothing rounded away.
DecimalDigits exactDigits(float magnitude) {
  char printed[160];
  std::snprintf(printed, sizeof printed, "%.120e", static_cast<double>(magnitude));
  const std::string_view text(printed);
  const std::size_t exponentAt = text.find('e');

  DecimalDigits exact;
  exact.digits = std::string(1, text[0]) + std::string(text.substr(2, exponentAt - 2));
  exact.pointPosition = std::atoi(printed + exponentAt + 1) + 1;
  return exact;
}

// Rounds to the shown digits, a dropped part of one half or more going up
// in magnitude, and drops the trailing zeros that leaves.
DecimalDigits roundToShownDigits(const DecimalDigits& exact) {
  DecimalDigits shown = exact;
  shown.digits.resize(kShownDigits, '0');
  const bool roundsUp = exact.digits.size() > kShownDigits && exact.digits[kShownDigits] >= '5';
  if (roundsUp) {
    int at = kShownDigits - 1;
    while (at >= 0 && shown.digits[at] == '9') {
      shown.digits[at] = '0';
      --at;
    }
    if (at >= 0) {
      ++shown.digits[at];
    } else {
      // Seven nines went up: a single 1 one place further left.
      shown.digits.insert(shown.digits.begin(), '1');
      ++shown.pointPosition;
    }
  }
  shown.digits.erase(shown.digits.find_last_not_of('0') + 1);
  return shown;
}

Text fixedForm(const DecimalDigits& shown) {
  const int count = static_cast<int>(shown.digits.size());
  const int point = shown.pointPosition;
  if (point <= 0) return "." + std::string(-point, '0') + shown.digits;
  if (point >= count) return shown.digits + std::string(point - count, '0');
  return shown.digits.substr(0, point) + "." + shown.digits.substr(point);
}

Text exponentForm(const DecimalDigits& shown) {
  Text form(1, shown.digits[0]);
  if (shown.digits.size() > 1) form += "." + shown.digits.substr(1);
  const int exponent = shown.pointPosition - 1;
  form += exponent >= 0 ? "E+" : "E-";
  const Text exponentDigits = std::to_string(std::abs(exponent));
  if (exponentDigits.size() < 2) form += '0';
  return form + exponentDigits;
}

Text formOf(const DecimalDigits& shown) {
  const int count = static_cast<int>(shown.digits.size());
  const int point = shown.pointPosition;
  if (std::abs(point - count) <= kFixedFormReach && point <= kFixedFormReach) {
    return fixedForm(shown);
  }
  return exponentForm(shown);
}

// --- Number from text -------------------------------------------------------

// Only the start of a longer text is looked at.
constexpr std::size_t kNumberLookLimit = 255;
// Significant digits beyond these only move the decimal point.
constexpr std::size_t kKeptDigits = 18;
constexpr int kExponentCap = 32767;
// Stands in for the exact value of a whole number with more significant
// digits than are kept: far outside the range of every type mark.
constexpr std::int64_t kBeyondWholeRange = 1'000'000'000'000'000'000;

// The bytes looked at and how far the reading has come. Past the end it
// reads NUL, which nothing in a number accepts.
struct Scan {
  std::string_view bytes;
  std::size_t at = 0;
};

char peek(const Scan& scan) { return scan.at < scan.bytes.size() ? scan.bytes[scan.at] : '\0'; }

bool isSign(char c) { return c == '+' || c == '-'; }

// Blanks, tabs and line feeds: skipped before a number and before its type
// mark.
bool isNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void skipNumberSpace(Scan& scan) {
  while (isNumberSpace(peek(scan))) ++scan.at;
}

// Inside a decimal number carriage returns are ignored too, wherever they
// stand: "1 2" is 12. Skips them and returns the next byte that counts.
char peekDecimal(Scan& scan) {
  while (isNumberSpace(peek(scan)) || peek(scan) == '\r') ++scan.at;
  return peek(scan);
}

// A decimal number as written: the value is keptDigits x 10^scale.
struct DecimalReading {
  bool negative = false;
  std::string keptDigits;  // the first significant digits, leading zeros left out
  int scale = 0;
  std::size_t significantDigits = 0;  // all of them, kept or not
  bool hasDigit = false;
  bool hasPoint = false;
  bool hasExponent = false;
};

void addMantissaDigit(DecimalReading& reading, char digit) {
  reading.hasDigit = true;
  if (digit == '0' && reading.significantDigits == 0) {
    if (reading.hasPoint) --reading.scale;
    return;
  }
  ++reading.significantDigits;
  if (reading.keptDigits.size() < kKeptDigits) {
    reading.keptDigits += digit;
    if (reading.hasPoint) --reading.scale;
  } else if (!reading.hasPoint) {
    ++reading.scale;
  }
}

void readMantissa(Scan& scan, DecimalReading& reading) {
  for (char c = peekDecimal(scan);; c = peekDecimal(scan)) {
    if (c == '.' && !reading.hasPoint) {
      reading.hasPoint = true;
    } else if (isDecimalDigit(c)) {
      addMantissaDigit(reading, c);
    } else {
      return;  // a second point ends the number like any other byte
    }
    ++scan.at;
  }
}

// After the exponent letter: an optional sign and optional digits, so the
// letter alone means exponent 0.
int readExponent(Scan& scan) {
  bool negative = false;
  if (isSign(peekDecimal(scan))) {
    negative = peek(scan) == '-';
    ++scan.at;
  }
  int exponent = 0;
  for (char c = peekDecimal(scan); isDecimalDigit(c); c = peekDecimal(scan)) {
    exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
    ++scan.at;
  }
  return negative ? -exponent : exponent;
}

DecimalReading readDecimal(Scan& scan) {
  DecimalReading reading;
  if (isSign(peekDecimal(scan))) {
    reading.negative = peek(scan) == '-';
    ++scan.at;
  }
  readMantissa(scan, reading);
  const char letter = upperCased(peekDecimal(scan));
  if (letter == 'E' || letter == 'D') {
    ++scan.at;
    reading.hasExponent = true;
    reading.scale += readExponent(scan);
  }
  peekDecimal(scan);  // leaves the scan at the type mark, if any
  return reading;
}

std::int64_t digitsValue(const std::string& digits) {
  std::int64_t value = 0;
  for (const char digit : digits) value = value * 10 + (digit - '0');
  return value;
}

// The exact value of a number written as a whole number (a sign and digits
// only), which is what the "%" and "&" type marks are measured against.
std::optional<std::int64_t> wholeValueOf(const DecimalReading& reading) {
  if (!reading.hasDigit || reading.hasPoint || reading.hasExponent) return std::nullopt;
  const std::int64_t magnitude =
      reading.significantDigits > kKeptDigits ? kBeyondWholeRange : digitsValue(reading.keptDigits);
  return reading.negative ? -magnitude : magnitude;
}

// The kept digits and their scale, rounded once, straight from the decimal
// value to the nearest float (ties to even): going through a double would
// round twice and miss for values close to a float halfway point.
float decimalValue(const DecimalReading& reading) {
  // No digits, or only zeros: 0, and never a negative zero.
  if (reading.keptDigits.empty()) return 0.0F;
  const std::string normalForm = reading.keptDigits + "e" + std::to_string(reading.scale);
  float magnitude = 0.0F;
  const auto [end, error] =
      std::from_chars(normalForm.data(), normalForm.data() + normalForm.size(), magnitude);
  if (error == std::errc::result_out_of_range) {
    // Out of range at either end: a value of 1 or more is beyond the largest
    // float, anything else lies below half the smallest one and becomes 0.
    const int leadingPower = static_cast<int>(reading.keptDigits.size()) + reading.scale;
    if (leadingPower > 0) raiseFailure(Failure::overflow);
    return 0.0F;
  }
  return reading.negative ? -magnitude : magnitude;
}

// A radix form as read: its value and, when it has digits, the same value
// exact for the type marks.
struct RadixReading {
  float value = 0.0F;
  std::optional<std::int64_t> wholeValue;
};

int radixDigit(char c, unsigned radix) {
  const char upper = upperCased(c);
  int digit = -1;
  if (isDecimalDigit(upper)) digit = upper - '0';
  if (upper >= 'A' && upper <= 'F') digit = upper - 'A' + 10;
  return digit >= 0 && static_cast<unsigned>(digit) < radix ? digit : -1;
}

// "&H" hexadecimal, "&O" octal, "&" and anything else octal with that byte
// as the first of the number. Blanks end a radix form.
RadixReading readRadix(Scan& scan) {
  ++scan.at;  // the "&"
  unsigned radix = 8;
  const char letter = upperCased(peek(scan));
  if (letter == 'H') radix = 16;
  if (letter == 'H' || letter == 'O') ++scan.at;

  bool negative = false;
  if (isSign(peek(scan))) {
    negative = peek(scan) == '-';
    ++scan.at;
  }
  // Digits accumulate as an unsigned 32-bit value; those beyond 32 bits wrap.
  std::uint32_t accumulated = 0;
  bool hasDigit = false;
  while (radixDigit(peek(scan), radix) >= 0) {
    accumulated = accumulated * radix + static_cast<std::uint32_t>(radixDigit(peek(scan), radix));
    hasDigit = true;
    ++scan.at;
  }
  // Up to FFFF the digits are a 16-bit two's-complement number ("&HFFFF" is
  // -1); above, the 32-bit value stands as it is. A sign negates the reading.
  std::int64_t reading = accumulated <= 0xFFFF ? static_cast<std::int16_t>(accumulated)
                                               : static_cast<std::int64_t>(accumulated);
  if (negative) reading = -reading;

  RadixReading radixReading;
  radixReading.value = static_cast<float>(reading);
  if (hasDigit) radixReading.wholeValue = reading;
  return radixReading;
}

bool fitsIn(std::int64_t value, std::int64_t lowest, std::int64_t highest) {
  return value >= lowest && value <= highest;
}

// A type mark stands right after the number. "!" and "#" fit any number;
// "%" only a whole number within 16 bits, "&" one within 32 bits.
void checkTypeMark(const Scan& scan, const std::optional<std::int64_t>& wholeValue) {
  const char mark = peek(scan);
  if (mark == '%' && !(wholeValue && fitsIn(*wholeValue, INT16_MIN, INT16_MAX))) {
    raiseFailure(Failure::typeMismatch);
  }
  if (mark == '&' && !(wholeValue && fitsIn(*wholeValue, INT32_MIN, INT32_MAX))) {
    raiseFailure(Failure::typeMismatch);
  }
}

}  // namespace

namespace {

// The sign position and the digits of a whole number of up to seven digits,
// and a trailing blank when asked for: every count and door number takes
// this way, once or more for each door, so it spares the exact expansion
// and the temporaries of the general form.
Text wholeNumberText(float value, bool trailingBlank) {
  char text[kShownDigits + 2];
  char* const end = text + sizeof text;
  const char* const start = putPrintedWholeNumberBefore(end, value);
  // The printed form ends in the blank.
  return Text(start, static_cast<std::size_t>(end - start) - (trailingBlank ? 0 : 1));
}

}  // namespace

Text numberText(float value) {
  // Arithmetic that leaves the single-precision range has overflowed.
  if (!std::isfinite(value)) raiseFailure(Failure::overflow);
  if (isPlainWholeNumber(value)) return wholeNumberText(value, false);
  const Text signPosition = value < 0 ? "-" : " ";
  return signPosition + formOf(roundToShownDigits(exactDigits(std::fabs(value))));
}

Text printedNumber(float value) {
  if (isPlainWholeNumber(value)) return wholeNumberText(value, true);
  return numberText(value) + " ";
}

namespace {

// Any other number: its printed form made as a Text first. Apart, so that
// the Text and its release stay out of the way of the whole numbers.
[[gnu::noinline]] PrintedNumber printedNumberThroughText(float value) {
  PrintedNumber printed{};
  const Text text = printedNumber(value);
  text.copy(printed.bytes.data(), text.size());
  printed.size = text.size();
  return printed;
}

}  // namespace

PrintedNumber printedNumberBytes(float value) {
  if (!isPlainWholeNumber(value)) return printedNumberThroughText(value);
  PrintedNumber printed{};
  printed.size = wholeNumberDigits(value) + 2;
  putPrintedWholeNumberBefore(printed.bytes.data() + printed.size, value);
  return printed;
}

float parseNumberByTheRules(std::string_view text) {
  Scan scan{text.substr(0, kNumberLookLimit)};
  skipNumberSpace(scan);
  if (peek(scan) == '&') {
    const RadixReading reading = readRadix(scan);
    skipNumberSpace(scan);
    checkTypeMark(scan, reading.wholeValue);
    return reading.value;
  }
  const DecimalReading reading = readDecimal(scan);
  // The type mark is tested first: "1E40%" is a type mismatch, not an
  // overflow.
  checkTypeMark(scan, wholeValueOf(reading));
  return decimalValue(reading);
}

std::int16_t toInteger(float value) {
  const double exact = value;
  double whole = std::floor(exact);
  const double fraction = exact - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  if (!(whole >= INT16_MIN && whole <= INT16_MAX)) raiseFailure(Failure::overflow);
  return static_cast<std::int16_t>(whole);
}
