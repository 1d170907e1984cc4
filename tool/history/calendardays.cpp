#include "tool/history/calendardays.h"

#include <chrono>

namespace {

// "YYYY-MM-DD": the places of its digits and its marks.
constexpr std::string_view kDayPattern = "0000-00-00";
constexpr int kYearPlace = 10000;
constexpr int kMonthPlace = 100;
constexpr int kLastYear = 9999;

std::chrono::year_month_day calendarDayOf(int number) {
  return std::chrono::year_month_day{
      std::chrono::year{number / kYearPlace},
      std::chrono::month{static_cast<unsigned>(number / kMonthPlace % kMonthPlace)},
      std::chrono::day{static_cast<unsigned>(number % kMonthPlace)}};
}

int numberOf(const std::chrono::year_month_day& day) {
  return static_cast<int>(day.year()) * kYearPlace +
         static_cast<int>(static_cast<unsigned>(day.month())) * kMonthPlace +
         static_cast<int>(static_cast<unsigned>(day.day()));
}

}  // namespace

std::string dayText(int number) {
  std::string text(kDayPattern);
  for (const std::size_t place : {9, 8, 6, 5, 3, 2, 1, 0}) {
    text[place] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
  return text;
}

int nextDay(int number) {
  const std::chrono::sys_days day{calendarDayOf(number)};
  return numberOf(std::chrono::year_month_day{day + std::chrono::days{1}});
}

bool isCalendarDay(std::string_view text) {
  if (text.size() != kDayPattern.size()) return false;
  for (std::size_t place = 0; place < text.size(); ++place) {
    const bool digit = text[place] >= '0' && text[place] <= '9';
    if (kDayPattern[place] == '0' ? !digit : text[place] != kDayPattern[place]) return false;
  }
  return calendarDayOf(dayNumber(text)).ok();
}

std::string dayAfter(const std::string& day, int count) {
  if (!isCalendarDay(day)) return "";
  const std::chrono::sys_days start{calendarDayOf(dayNumber(day))};
  const std::chrono::year_month_day after{start + std::chrono::days{count}};
  if (after.year() < std::chrono::year{0} || after.year() > std::chrono::year{kLastYear}) return "";
  return dayText(numberOf(after));
}
