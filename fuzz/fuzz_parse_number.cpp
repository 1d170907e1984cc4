// parseNumber over arbitrary bytes, and over number texts built from the
// input whose value is known by other means: whole numbers, decimals that
// survive printing, the C library's correctly rounded reading of decimals
// (also right at the points halfway between two floats), and the radix
// forms.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "common/numbertext.h"
#include "fuzz/fuzz_support.h"

namespace {

// Only this much of a text is looked at.
constexpr std::size_t kLookLimit = 255;
constexpr std::size_t kKeptDigits = 18;
constexpr std::int32_t kWholeRange = 10'000'000;  // whole numbers up to 9,999,999
constexpr std::size_t kSurvivingDigits = 6;       // decimals that print and read back

struct Reading {
  int status = 0;
  float value = 0;
};

Reading readNumber(const Text& text) {
  FakePlatform fake;
  Reading reading;
  reading.status = runFuzzed(fake, [&] { reading.value = parseNumber(text); });
  if (reading.status != 0) requireFailureAmong(reading.status, {6, 13}, fake);
  return reading;
}

Text numberTextOf(float value) {
  Text text;
  require(runFuzzed([&] { text = numberText(value); }) == 0, "numberText never fails");
  return text;
}

bool sameBits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool sameReading(const Reading& a, const Reading& b) {
  return a.status == b.status && (a.status != 0 || sameBits(a.value, b.value));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number read back from its own number text is the same float.
void requireSurvivesPrinting(float value, const Text& origin) {
  const Text shown = numberTextOf(value);
  const Reading again = readNumber(shown);
  require(again.status == 0 && again.value == value,
          "\"" + origin + "\" printed as \"" + shown + "\" reads back as the same float");
}

// --- Any bytes ---------------------------------------------------------------

void checkAnyText(const Text& text) {
  const Reading reading = readNumber(text);
  if (reading.status == 0) require(std::isfinite(reading.value), "a number read is finite");
  if (text.size() > kLookLimit) {
    require(sameReading(reading, readNumber(text.substr(0, kLookLimit))),
            "bytes after the first 255 change nothing");
  }
}

// --- Whole numbers --------------------------------------------------------------

void checkWholeNumber(FuzzedDataProvider& input) {
  const std::int32_t whole = input.ConsumeIntegral<std::int32_t>() % kWholeRange;
  const Text written = std::to_string(whole);
  const Reading reading = readNumber(written);
  require(reading.status == 0 && reading.value == static_cast<float>(whole),
          "\"" + written + "\" reads exactly");
  const Text shown = numberTextOf(reading.value);
  const Text expected = (whole < 0 ? "-" : " ") + std::to_string(std::abs(whole));
  require(shown == expected, "the number text of " + written + " is \"" + expected + "\"");
  requireSurvivesPrinting(reading.value, written);
}

// --- Decimal forms -----------------------------------------------------------------

// A decimal number as built: the canonical text without blanks, and what
// the oracle needs to know about it.
struct DecimalText {
  Text canonical;
  bool negative = false;
  Text mantissaDigits;  // every digit before the exponent, point left out
  bool hasPoint = false;
  bool hasExponent = false;
};

DecimalText buildDecimal(FuzzedDataProvider& input) {
  DecimalText built;
  const int sign = input.ConsumeIntegralInRange(0, 2);
  if (sign == 1) built.canonical += '+';
  if (sign == 2) built.canonical += '-';
  built.negative = sign == 2;

  const std::size_t digitCount = input.ConsumeIntegralInRange<std::size_t>(0, 40);
  const std::size_t point = input.ConsumeIntegralInRange<std::size_t>(0, digitCount + 1);
  for (std::size_t index = 0; index <= digitCount; ++index) {
    if (index == point) {
      built.canonical += '.';
      built.hasPoint = true;
    }
    if (index == digitCount) break;
    const char digit = static_cast<char>('0' + input.ConsumeIntegralInRange(0, 9));
    built.canonical += digit;
    built.mantissaDigits += digit;
  }

  if (input.ConsumeBool()) {
    built.hasExponent = true;
    built.canonical += "EeDd"[input.ConsumeIntegralInRange(0, 3)];
    const int exponentSign = input.ConsumeIntegralInRange(0, 2);
    if (exponentSign == 1) built.canonical += '+';
    if (exponentSign == 2) built.canonical += '-';
    const int exponentDigits = input.ConsumeIntegralInRange(0, 4);
    for (int index = 0; index < exponentDigits; ++index) {
      built.canonical += static_cast<char>('0' + input.ConsumeIntegralInRange(0, 9));
    }
  }
  return built;
}

// Blanks, tabs, line feeds and carriage returns count for nothing inside a
// decimal number; they are put before characters of the number only, never
// after its last one, where a type mark may follow.
Text withBlanks(const Text& canonical, FuzzedDataProvider& input) {
  Text spaced = canonical;
  const int count = input.ConsumeIntegralInRange(0, 8);
  for (int index = 0; index < count && !spaced.empty(); ++index) {
    const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, spaced.size() - 1);
    spaced.insert(at, 1, " \t\n\r"[input.ConsumeIntegralInRange(0, 3)]);
  }
  return spaced;
}

// The value the C library reads from the text, correctly rounded to the
// nearest float, ties to even, after the digits beyond the first 18
// significant ones have become zeros: they only move the point.
struct Oracle {
  bool overflow = false;
  float value = 0;
};

Oracle oracleOf(const DecimalText& built) {
  Text text;
  std::size_t significant = 0;
  bool inExponent = false;
  for (char c : built.canonical) {
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      inExponent = true;
      text += 'E';
      continue;
    }
    if (!inExponent && isDigit(c) && (significant > 0 || c != '0')) {
      ++significant;
      if (significant > kKeptDigits) c = '0';
    }
    text += c;
  }
  const float value = std::strtof(text.c_str(), nullptr);
  return Oracle{std::isinf(value), value};
}

std::size_t significantDigitsOf(const Text& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == Text::npos) return 0;
  return digits.find_last_not_of('0') - first + 1;
}

bool allZeros(const Text& digits) { return digits.find_first_not_of('0') == Text::npos; }

// The exact value of a plain whole number (sign and digits only) lies in
// the range; digits beyond what any range holds are out of it.
bool plainWholeWithin(const DecimalText& built, long long lowest, long long highest) {
  if (built.hasPoint || built.hasExponent || built.mantissaDigits.empty()) return false;
  const std::size_t first = built.mantissaDigits.find_first_not_of('0');
  if (first == Text::npos) return true;
  const Text digits = built.mantissaDigits.substr(first);
  if (digits.size() > 12) return false;
  const long long magnitude = std::stoll(digits);
  const long long value = built.negative ? -magnitude : magnitude;
  return value >= lowest && value <= highest;
}

// The reading of a decimal text agrees with the oracle, and with the type
// mark after it; a decimal of up to 6 significant digits survives printing.
void requireOracleReading(const DecimalText& built, const Text& text, char mark) {
  const Reading reading = readNumber(text);
  const Oracle oracle = oracleOf(built);
  const bool markFits = mark == '%'   ? plainWholeWithin(built, -32768, 32767)
                        : mark == '&' ? plainWholeWithin(built, -2147483648LL, 2147483647LL)
                                      : true;
  if (!markFits) {
    require(reading.status == 13, "\"" + text + "\" is a type mismatch");
    return;
  }
  if (oracle.overflow) {
    require(reading.status == 6, "\"" + text + "\" overflows");
    return;
  }
  require(reading.status == 0, "\"" + text + "\" reads without failure");
  require(reading.value == oracle.value, "\"" + text + "\" reads as the nearest float");
  if (allZeros(built.mantissaDigits)) {
    require(sameBits(reading.value, 0.0f), "\"" + text + "\" reads as positive zero");
  }
  if (significantDigitsOf(built.mantissaDigits) <= kSurvivingDigits) {
    requireSurvivesPrinting(reading.value, text);
  }
}

void checkDecimal(FuzzedDataProvider& input) {
  const DecimalText built = buildDecimal(input);
  char mark = input.ConsumeBool() ? "!#%&"[input.ConsumeIntegralInRange(0, 3)] : '\0';
  // With nothing before it, "&" starts a radix form instead.
  if (mark == '&' && built.canonical.empty()) mark = '\0';
  // Nothing of a number follows these, so the reading stops before them.
  const char trailer = input.ConsumeBool() ? ",;/:="[input.ConsumeIntegralInRange(0, 4)] : '\0';
  Text text = withBlanks(built.canonical, input);
  if (mark != '\0') text += mark;
  if (trailer != '\0') text += trailer;
  requireOracleReading(built, text, mark);
}

// Adds -1, 0 or 1 to the last digit of a digit string, carrying as far as
// needed; a string of nines stays as it is rather than grow a digit.
Text nudged(const Text& digits, int step) {
  Text result = digits;
  for (std::size_t at = result.size(); step != 0 && at > 0; --at) {
    char& digit = result[at - 1];
    if (step > 0 && digit != '9') {
      ++digit;
      return result;
    }
    if (step < 0 && digit != '0') {
      --digit;
      return result;
    }
    digit = step > 0 ? '0' : '9';
  }
  return step == 0 ? result : digits;
}

// Decimals at and around the point halfway between two neighbouring
// floats, where a reading that rounds twice (through a double) or cuts
// the digits wrongly picks the wrong neighbour.
void checkNearHalfway(FuzzedDataProvider& input) {
  std::uint32_t bits = input.ConsumeIntegral<std::uint32_t>() & 0x7FFFFFFF;
  if (bits >= 0x7F7FFFFF) bits = 0x7F7FFFFE;  // both neighbours finite
  float below = 0;
  std::memcpy(&below, &bits, sizeof below);
  const float above = std::nextafter(below, std::numeric_limits<float>::infinity());
  // Exact: a float's digits and one more bit fit in a double.
  const double halfway = (static_cast<double>(below) + static_cast<double>(above)) / 2;
  char printed[128];
  std::snprintf(printed, sizeof printed, "%.80e", halfway);
  const Text exact(printed);
  const std::size_t exponentAt = exact.find('e');
  const Text allDigits = exact.substr(0, 1) + exact.substr(2, exponentAt - 2);
  const int exponent = std::atoi(exact.c_str() + exponentAt + 1);

  const std::size_t kept = input.ConsumeIntegralInRange<std::size_t>(9, 30);
  const Text digits = nudged(allDigits.substr(0, kept), input.ConsumeIntegralInRange(-1, 1));
  DecimalText built;
  built.canonical = digits.substr(0, 1) + "." + digits.substr(1) + "E" + std::to_string(exponent);
  built.mantissaDigits = digits;
  built.hasPoint = true;
  built.hasExponent = true;
  requireOracleReading(built, built.canonical, '\0');
}

// --- Radix forms -------------------------------------------------------------------

void checkRadix(FuzzedDataProvider& input) {
  const int form = input.ConsumeIntegralInRange(0, 2);  // hexadecimal, octal, bare octal
  const std::uint32_t radix = form == 0 ? 16 : 8;
  Text text = form == 0   ? (input.ConsumeBool() ? "&H" : "&h")
              : form == 1 ? (input.ConsumeBool() ? "&O" : "&o")
                          : "&";
  std::uint32_t accumulated = 0;
  const int digitCount = input.ConsumeIntegralInRange(0, 12);
  for (int index = 0; index < digitCount; ++index) {
    const std::uint32_t digit = input.ConsumeIntegralInRange<std::uint32_t>(0, radix - 1);
    const bool lower = input.ConsumeBool();
    text += static_cast<char>(digit < 10 ? '0' + digit : (lower ? 'a' : 'A') + digit - 10);
    accumulated = accumulated * radix + digit;  // wraps modulo 2^32
  }
  if (input.ConsumeBool()) text += ",;/:="[input.ConsumeIntegralInRange(0, 4)];

  const float expected = accumulated <= 0xFFFF
                             ? static_cast<float>(static_cast<std::int16_t>(accumulated))
                             : static_cast<float>(accumulated);
  const Reading reading = readNumber(text);
  require(reading.status == 0 && reading.value == expected,
          "\"" + text + "\" reads as " + std::to_string(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkAnyText(inputText(data, size));
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      checkWholeNumber(input);
      break;
    case 1:
      checkDecimal(input);
      break;
    case 2:
      checkNearHalfway(input);
      break;
    default:
      checkRadix(input);
      break;
  }
  return 0;
}
