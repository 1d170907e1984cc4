/*
 * Formats a calendar date as zero-padded month, day and year.
 */
#include "common/datetext.h"

#include <cstdio>

std::string dateTextOf(const CalendarDate& date) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}
