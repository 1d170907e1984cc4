#include "common/numbertext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace {

struct NumberTextCase {
  float value;
  const char* text;
};

struct ParseCase {
  Text text;
  float value;
};

struct FailureCase {
  Text text;
  int status;
};

// The exit status of a run that reads the text as a number.
int parseStatus(const Text& text) {
  FakePlatform fake;
  return runOnFake(fake, [&] { parseNumber(text); });
}

int statusOf(const std::function<void()>& body) {
  FakePlatform fake;
  return runOnFake(fake, body);
}

void expectParses(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parseNumber(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

void expectNumberTexts(const std::vector<NumberTextCase>& cases) {
  for (const NumberTextCase& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << "value " << c.value;
  }
}

}  // namespace

// --- Number text --------------------------------------------------------------

TEST(NumberText, WorkedResults) {
  expectNumberTexts({
      {1, " 1"},
      {10, " 10"},
      {0.1F, " .1"},
      {0.05F, " .05"},
      {1234567.5F, " 1234568"},
      {9999999, " 9999999"},
      {16777216, " 1.677722E+07"},
      {0.0000001F, " .0000001"},
      {0.00000012F, " 1.2E-07"},
      {5, " 5"},
      {-5, "-5"},
      {0, " 0"},
      {-0.5F, "-.5"},
      {9999, " 9999"},
      {1234567, " 1234567"},
      {100, " 100"},
      {1000000, " 1000000"},
      {12.5F, " 12.5"},
      {0.5F, " .5"},
  });
}

TEST(NumberText, ExponentForms) {
  expectNumberTexts({
      {10000000, " 1E+07"},
      {12345678, " 1.234568E+07"},
      {-12345678, "-1.234568E+07"},
      {0.00000015F, " 1.5E-07"},
      {0.00000001F, " 1E-08"},
      {1E38F, " 1E+38"},
      {0x1.fffffep127F, " 3.402823E+38"},
      {0x1p-126F, " 1.175494E-38"},
      {0x1p-149F, " 1.401298E-45"},
      {-0x1p-149F, "-1.401298E-45"},
      // Short digit strings whose point stands too far from them.
      {0.000000123F, " 1.23E-07"},
      {123000000.0F, " 1.23E+08"},
  });
}

TEST(NumberText, DroppedHalfGoesUpEvenOnExactTies) {
  expectNumberTexts({
      // Exact floats whose eighth digit is a 5 and nothing after it: a
      // rounding to even would keep the lower neighbour.
      {1234568.5F, " 1234569"},
      {1048576.5F, " 1048577"},
      {-1048576.5F, "-1048577"},
      // The carry runs through the nines and the zeros are dropped.
      {1299999.5F, " 1300000"},
      // 9.9999995e-33 carries into a new first digit and a larger exponent.
      {0x1.9f623cp-107F, " 1E-32"},
      // Just below a half of the seventh digit: stays.
      {0x1.fffffep-1F, " .9999999"},
  });
}

TEST(NumberText, NegativeZeroHasTheBlankSign) { EXPECT_EQ(numberText(-0.0F), " 0"); }

TEST(PrintedNumber, IsTheNumberTextAndOneBlank) {
  EXPECT_EQ(printedNumber(5), " 5 ");
  EXPECT_EQ(printedNumber(-3), "-3 ");
  EXPECT_EQ(printedNumber(0.25F), " .25 ");
}

// The whole numbers as decimal digits of their own, against the form
// printed in place and the printed Text, at every number of digits.
TEST(PrintedNumber, WholeNumbersInPlaceAsTheirDigits) {
  std::vector<int> wholes;
  for (int whole = -20000; whole <= 20000; ++whole) wholes.push_back(whole);
  for (int whole = 20000; whole <= 9999999; whole += 997) wholes.push_back(whole);
  wholes.push_back(9999999);
  wholes.push_back(-9999999);
  for (const int whole : wholes) {
    const auto value = static_cast<float>(whole);
    const std::string expected =
        (whole < 0 ? "-" : " ") + std::to_string(whole < 0 ? -whole : whole) + " ";
    ASSERT_TRUE(isPlainWholeNumber(value)) << whole;
    ASSERT_EQ(wholeNumberDigits(value) + 2, expected.size()) << whole;
    char field[16];
    char* const start = putPrintedWholeNumberBefore(field + sizeof field, value);
    ASSERT_EQ(std::string(start, field + sizeof field), expected) << whole;
    const PrintedNumber printed = printedNumberBytes(value);
    ASSERT_EQ(std::string(printed.bytes.data(), printed.size), expected) << whole;
    ASSERT_EQ(printedNumber(value), expected) << whole;
  }
  // Anything else is printed through its number text.
  for (const float value : {0.5F, -0.25F, 12345678.0F, 10000000.0F, 1E-8F}) {
    EXPECT_FALSE(isPlainWholeNumber(value)) << value;
    const PrintedNumber printed = printedNumberBytes(value);
    EXPECT_EQ(std::string(printed.bytes.data(), printed.size), printedNumber(value)) << value;
  }
}

TEST(NumberText, WholeNumbersReadBackUnchanged) {
  // Counts are written with numberText and read back with parseNumber.
  for (int whole = 0; whole <= 20000; ++whole) {
    const auto count = static_cast<float>(whole);
    ASSERT_EQ(parseNumber(numberText(count)), count);
    ASSERT_EQ(parseNumber(numberText(-count)), -count);
  }
  for (int whole = 20000; whole <= 9999999; whole += 997) {
    const auto count = static_cast<float>(whole);
    ASSERT_EQ(parseNumber(printedNumber(count)), count);
  }
  for (const float value : {9999999.0F, 0.05F, 12.5F, 1E38F, 1E-8F, -0.0001F}) {
    EXPECT_EQ(parseNumber(numberText(value)), value);
  }
}

// --- Number from text -----------------------------------------------------------

TEST(ParseNumber, WorkedResults) {
  expectParses({
      {" 42", 42},
      {"42abc", 42},
      {"4 2", 42},
      {"1.5.3", 1.5F},
      {".5", 0.5F},
      {"1e3", 1000},
      {"1D2", 100},
      {"E5", 0},
      {"-", 0},
      {"+7", 7},
      {"&H1F", 31},
      {"&O17", 15},
      {"5E", 5},
      {"", 0},
      {"AB", 0},
      {"5%", 5},
  });
}

TEST(ParseNumber, DecimalForms) {
  expectParses({
      {"\t\n 12", 12},
      {"1\t2\n3\r4", 1234},
      {"\r5", 5},
      {"- 5", -5},
      {"-1 . 5", -1.5F},
      {"1 E 2", 100},
      {"1e-2", 0.01F},
      {"1E+2", 100},
      {"2.5d-1", 0.25F},
      {"5E+", 5},
      {"5E-x", 5},
      {"5.", 5},
      {"0.05", 0.05F},
      {"00012.50", 12.5F},
      {"+-5", 0},
      {"..5", 0},
      {"1,5", 1},
      {"1E-000000000000000000002", 0.01F},
      {"123456789", 123456792.0F},
      {"-16777217", -16777216},
  });
}

TEST(ParseNumber, ZeroIsNeverNegative) {
  for (const char* text : {"-0", "-0.000", "-.0E5", "-", "-1E-50"}) {
    const float value = parseNumber(text);
    EXPECT_EQ(value, 0) << text;
    EXPECT_FALSE(std::signbit(value)) << text;
  }
}

TEST(ParseNumber, HalfwayBetweenFloatsGoesToEven) {
  expectParses({
      // Around 2^24 the floats are 2 apart, around 2^23 one half apart.
      {"16777217", 16777216},
      {"16777219", 16777220.0F},
      {"16777217.000000001", 16777218.0F},
      {"16777216.999999999", 16777216},
      {"8388608.5", 8388608},
      {"8388609.5", 8388610},
      {"8388609.49999999999", 8388609},
      // Midpoints written with more than nine digits.
      {"1073741888", 0x1p30F},
      {"1073742016", 0x1.000004p30F},
      {"1073742144", 0x1.000004p30F},
      {"1048576.0625", 1048576},
      {"1048576.1875", 1048576.25F},
      {"-1048576.1875", -1048576.25F},
  });
}

TEST(ParseNumber, RoundsOnceFromTheDecimalValue) {
  // Each of these lands exactly on a float midpoint when rounded to a double
  // first, and the second rounding then goes the wrong way.
  expectParses({
      {"16777217.0000000001", 16777218.0F},
      {"16777218.9999999999", 16777218.0F},
      {"1073741888.00000001", 0x1.000002p30F},
      {"8388608.50000000001", 8388609},
  });
}

TEST(ParseNumber, KeepsEighteenSignificantDigits) {
  expectParses({
      // The nineteenth digit would lift these off the midpoint; it is dropped
      // without rounding, so the midpoint goes to even.
      {"16777217.00000000009", 16777216},
      {"8388608.500000000009", 8388608},
      // Dropped digits before the point still move it.
      {"1677721700000000000001e-14", 16777216},
      // Leading zeros are not significant.
      {"0000000000000016777217.0000000001", 16777218.0F},
      {"0.00000000000000000167772170000000001e25", 16777218.0F},
  });
}

TEST(ParseNumber, UnderflowsGraduallyToZero) {
  expectParses({
      {"1.17549435E-38", 0x1p-126F},
      {"1E-40", 0x1.16c2p-133F},
      {"1E-45", 0x1p-149F},
      {"-1.4E-45", -0x1p-149F},
      // Half the smallest float, cut at the eighteenth digit, is just below
      // the midpoint; one more in that digit is just above it.
      {"7.00649232162408535e-46", 0},
      {"7.00649232162408536e-46", 0x1p-149F},
      {"1E-50", 0},
      {"1E-99999", 0},
  });
}

TEST(ParseNumber, ValuesThatRoundToTheLargestFloat) {
  expectParses({
      {"3.4028235E38", 0x1.fffffep127F},
      {"-3.4028235E+38", -0x1.fffffep127F},
      {"340282346638528859811704183484516925440", 0x1.fffffep127F},
      // Just below the midpoint between the largest float and 2^128.
      {"3.40282356779733661e38", 0x1.fffffep127F},
      // The midpoint itself written in full: cut at the eighteenth digit it
      // falls below the midpoint.
      {"340282356779733661637539395458142568448", 0x1.fffffep127F},
  });
}

TEST(ParseNumber, ExponentDigitsStopAt32767) {
  expectParses({
      {"0E99999", 0},
      // Exponents that would wrap to small ones if they were not held at
      // 32767.
      {"1E-4294967296", 0},
      {"1E-4294967295", 0},
  });
  EXPECT_EQ(parseStatus("1E4294967297"), 6);
  EXPECT_EQ(parseStatus("1E32768"), 6);
}

TEST(ParseNumber, RadixForms) {
  expectParses({
      {"&h1f", 31},
      {"&o17", 15},
      {"&17", 15},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&O177777", -1},
      // Above FFFF the 32-bit value stands unsigned.
      {"&H10000", 65536},
      {"&HFFFFFFFF", 4294967296.0F},
      {"&H7FFFFFFF", 2147483648.0F},
      // Digits beyond 32 bits wrap.
      {"&H100000001", 1},
      {"&H10000FFFF", -1},
      {"&H1FFFFFFFF", 4294967296.0F},
      // A sign after the radix letter negates the 16-bit reading.
      {"&H-1", -1},
      {"&H-FFFF", 1},
      {"&H-8000", 32768},
      {"&H+1F", 31},
      {"&O-17", -15},
      {"&-17", -15},
      {"&H-10000", -65536},
      // Blanks and other bytes end the number.
      {"&H1 F", 1},
      {"&18", 1},
      {"&HG", 0},
      {"&Z", 0},
      {"&", 0},
      {"\t\n &H10", 16},
  });
}

TEST(ParseNumber, TypeMarksThatFit) {
  expectParses({
      {"5%", 5},
      {"+5%", 5},
      {"-0%", 0},
      {"32767%", 32767},
      {"-32768%", -32768},
      {"5 %", 5},
      {"1 2%", 12},
      {"000000000000000000000000000005%", 5},
      {"5%junk", 5},
      {"2147483647&", 2147483648.0F},
      {"-2147483648&", -2147483648.0F},
      {"5&H1F", 5},
      {"1.5!", 1.5F},
      {"1.5#", 1.5F},
      {"1E3!", 1000},
      {"2.5D1#", 25},
      {"&HFFFF%", -1},
      {"&H1F %", 31},
      // A carriage return is skipped only inside a decimal number.
      {"&H1F\r%", 31},
      {"&H10000&", 65536},
  });
}

TEST(ParseNumber, LooksAtTheFirst255BytesOnly) {
  expectParses({
      {std::string(253, ' ') + "12", 12},
      {std::string(254, ' ') + "12", 1},
      {"1.5" + std::string(252, ' ') + "%", 1.5F},
  });
  EXPECT_EQ(parseStatus("1.5" + std::string(251, ' ') + "%"), 13);
}

TEST(ParseNumber, MarksTheNumberDoesNotFitAreTypeMismatch) {
  const std::vector<FailureCase> cases = {
      {"1.5%", 13},
      {"1.0%", 13},
      {"%5", 13},
      {"%", 13},
      {"1.5 %", 13},
      {"1.5\t\n\r%", 13},
      {"5.%", 13},
      {"1E2%", 13},
      {"32768%", 13},
      {"-32769%", 13},
      {"12345678901234567890%", 13},
      {"1.5&", 13},
      {"2147483648&", 13},
      {"-2147483649&", 13},
      {"99999999999999999999999999&", 13},
      {"&H10000%", 13},
      {"&H-8000%", 13},
      {"&HFFFFFFFF&", 13},
      {"&H%", 13},
      // The type mark is tested before the range of the value.
      {"1E40%", 13},
      {"1E40&", 13},
  };
  for (const FailureCase& c : cases) EXPECT_EQ(parseStatus(c.text), c.status) << c.text;
}

TEST(ParseNumber, BeyondTheLargestFloatIsOverflow) {
  const std::vector<FailureCase> cases = {
      {"3.40282356779733662e38", 6},
      {"340282356779733662000000000000000000000", 6},
      {"3.402824E38", 6},
      {"1E39", 6},
      {"-1E39", 6},
      {"1E99999", 6},
      {"1E40!", 6},
      {"1E40#", 6},
  };
  for (const FailureCase& c : cases) EXPECT_EQ(parseStatus(c.text), c.status) << c.text;
}

// --- Number to integer ------------------------------------------------------------

TEST(ToInteger, NearestWithHalvesToEven) {
  const std::vector<std::pair<float, int>> cases = {
      {1.5F, 2},         {2.5F, 2},           {3.5F, 4},           {-2.5F, -2},     {-1.5F, -2},
      {0.5F, 0},         {-0.5F, 0},          {1.4999999F, 1},     {2.5000002F, 3}, {-0.75F, -1},
      {32767.4F, 32767}, {-32768.4F, -32768}, {-32768.5F, -32768}, {0, 0},          {7, 7},
  };
  for (const auto& [value, whole] : cases) {
    EXPECT_EQ(toInteger(value), whole) << "value " << value;
  }
}

TEST(ToInteger, OutsideSixteenBitsIsOverflow) {
  for (const float value : {32767.5F, 32768.0F, -32768.6F, -32769.0F, 1E10F, -1E38F}) {
    EXPECT_EQ(statusOf([&] { toInteger(value); }), 6) << "value " << value;
  }
}
