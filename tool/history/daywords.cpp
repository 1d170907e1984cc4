#include "tool/history/daywords.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "tool/history/calendardays.h"
#include "tool/history/history.h"

namespace {

constexpr int kDaysPerWeek = 7;
// More digits than any count of days back the tool takes; a longer number
// is refused without being read.
constexpr std::size_t kLongestCount = 6;

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream parts(text);
  for (std::string word; parts >> word;) {
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char byte) { return static_cast<char>(std::tolower(byte)); });
    words.push_back(word);
  }
  return words;
}

bool isCount(const std::string& word) {
  return !word.empty() && word.size() <= kLongestCount &&
         std::all_of(word.begin(), word.end(),
                     [](unsigned char byte) { return std::isdigit(byte) != 0; });
}

// The days of one "day" or "week", singular or plural whatever the count.
std::optional<int> unitDays(const std::string& unit) {
  if (unit == "day" || unit == "days") return 1;
  if (unit == "week" || unit == "weeks") return kDaysPerWeek;
  return std::nullopt;
}

// "2026-12-24", or "2 days ago (2026-12-22)".
std::string shownDay(const std::string& word, const std::string& day) {
  return word == day ? day : fmt::format("{} ({})", word, day);
}

}  // namespace

std::optional<int> daysBackOf(const std::string& word) {
  const std::vector<std::string> words = wordsOf(word);
  if (words.size() == 1 && words[0] == "today") return 0;
  if (words.size() == 1 && words[0] == "yesterday") return 1;
  if (words.size() != 3 || words[2] != "ago" || !isCount(words[0])) return std::nullopt;
  const std::optional<int> unit = unitDays(words[1]);
  if (!unit) return std::nullopt;
  return std::stoi(words[0]) * *unit;
}

std::string dayWordRefusal(const std::string& word) {
  if (isCalendarDay(word)) return "";
  const std::optional<int> back = daysBackOf(word);
  if (!back) {
    return fmt::format(
        "must be a day as YYYY-MM-DD, today, yesterday, 'N days ago' or 'N weeks ago', not "
        "'{}'",
        word);
  }
  if (*back > kMostDays) {
    return fmt::format("must be at most {} days ago (ten years), not '{}'", kMostDays, word);
  }
  return "";
}

std::string dayOfWord(const std::string& word, const std::string& today) {
  if (isCalendarDay(word)) return word;
  return dayAfter(today, -daysBackOf(word).value_or(0));
}

std::string backwardsWindowRefusal(const std::string& sinceWord, const std::string& sinceDay,
                                   const std::string& untilWord, const std::string& untilDay) {
  if (sinceDay <= untilDay) return "";
  if (sinceWord == sinceDay && untilWord == untilDay) {
    return fmt::format("--since must be no later than --until {}, not '{}'", untilDay, sinceDay);
  }
  return fmt::format("--since {} must be no later than --until {}", shownDay(sinceWord, sinceDay),
                     shownDay(untilWord, untilDay));
}
