#include "common/textconv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/datetext.h"
#include "tests/test_support.h"

namespace {

int statusOf(const std::function<void()>& body) {
  FakePlatform fake;
  return runOnFake(fake, body);
}

}  // namespace

// --- Text operations --------------------------------------------------------------

TEST(TextOperations, EdgeRules) {
  EXPECT_EQ(leftPart("ABC", 5), "ABC");
  EXPECT_EQ(leftPart("ABC", 2), "AB");
  EXPECT_EQ(leftPart("ABC", 0), "");
  EXPECT_EQ(rightPart("12", 1), "2");
  EXPECT_EQ(rightPart("12", 5), "12");
  EXPECT_EQ(rightPart("12", 0), "");
  EXPECT_EQ(midPart("ABC", 4), "");
  EXPECT_EQ(midPart("ABC", 1), "ABC");
  EXPECT_EQ(midPart("ABC", 3), "C");
  EXPECT_EQ(blankRun(0), "");
  EXPECT_EQ(blankRun(3), "   ");
  EXPECT_EQ(textLength(""), 0);
  EXPECT_EQ(textLength("\xC4\xC4\xB3"), 3);
  EXPECT_EQ(concat("AB", "CD"), "ABCD");
}

TEST(TextOperations, TextEqualsComparesEveryByte) {
  EXPECT_TRUE(textEquals("Door", "Door"));
  EXPECT_TRUE(textEquals("", ""));
  EXPECT_FALSE(textEquals("Door", "DOOR"));
  EXPECT_FALSE(textEquals("Door", "Door "));
  EXPECT_FALSE(textEquals(std::string("A\0B", 3), "A"));
}

TEST(TextOperations, ConcatReachesTheTextLimit) {
  const Text joined = concat(std::string(32766, 'x'), "y");
  EXPECT_EQ(joined.size(), 32767U);
  EXPECT_EQ(joined.back(), 'y');
}

TEST(TextOperations, BadCountsAreIllegalFunctionCalls) {
  const std::vector<std::function<void()>> bodies = {
      [] { leftPart("ABC", -1); },
      [] { rightPart("ABC", -1); },
      [] { midPart("ABC", 0); },
      [] { midPart("ABC", -3); },
      [] { blankRun(-1); },
      [] { concat(std::string(32767, 'x'), "y"); },
      [] { concat(std::string(20000, 'x'), std::string(20000, 'y')); },
  };
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_EQ(statusOf(bodies[i]), 5) << "case " << i;
  }
}

// --- Date and command tail --------------------------------------------------------

TEST(DateText, MonthDayYear) {
  EXPECT_EQ(dateTextOf({1996, 3, 5}), "03-05-1996");
  EXPECT_EQ(dateTextOf({2099, 12, 31}), "12-31-2099");
  EXPECT_EQ(dateTextOf({1900, 1, 1}), "01-01-1900");
}

TEST(CommandTail, RulesOnRawBytes) {
  const std::vector<std::pair<std::string, Text>> cases = {
      {"", ""},
      {"01 5", "01 5"},
      {"   01 5", "01 5"},
      {" \t01", "\t01"},
      {"ab c  ", "AB C  "},
      {" 01 5\r junk", "01 5"},
      {std::string("a\0b", 3), "A"},
      {"\r\0", ""},
      {"\x84z{}", "\x84Z{}"},
  };
  for (const auto& [raw, tail] : cases) EXPECT_EQ(commandTailOf(raw), tail) << raw;
}
