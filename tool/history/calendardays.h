// Days of the calendar as the history counts them: a day "YYYY-MM-DD", the
// date part of a journal's time, and as a number YYYYMMDD that sorts as the
// days do, so that a launch's day is found without a calendar and the
// calendar is asked only to step from one day to the next.
#pragma once

#include <string>
#include <string_view>

// Later than any day "YYYY-MM-DD" names.
constexpr int kLatestDay = 99991231;

// The day of a time or a day text as a number. Its places must hold
// digits, as the journal's reader has checked of every time it takes; each
// launch's day is found so, in line.
inline int dayNumber(std::string_view text) {
  int number = 0;
  for (const std::size_t place : {0, 1, 2, 3, 5, 6, 8, 9})
    number = number * 10 + (text[place] - '0');
  return number;
}

// The text "YYYY-MM-DD" of a day's number.
std::string dayText(int number);

// The number of the day after a calendar day's number.
int nextDay(int number);

// Whether the text is a day "YYYY-MM-DD" of the calendar.
bool isCalendarDay(std::string_view text);

// The day `count` days after (or before, when negative) a calendar day;
// "" for a text that is none, or a day beyond the years of four digits.
std::string dayAfter(const std::string& day, int count);
