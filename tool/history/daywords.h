// The days the command line names for a window of the journal: a day of
// the calendar, "2026-12-24", or a day counted back from today by the
// tool's clock: "today", "yesterday", "N days ago", "N weeks ago" ("1 day
// ago", "1 week ago"), in any letter case, the words apart by spaces.
// Today is the local date of the platform's clock, so that a board's
// "yesterday" is the day its journal calls so.
#pragma once

#include <optional>
#include <string>

// The longest window of days any view takes, and the farthest a day may be
// counted back: ten years, the most days the page can show.
constexpr int kMostDays = 3660;

// The days back a counted form names, 0 for today; none for a word that is
// no such form (a day of the calendar is none). Any number of days is
// given, beyond kMostDays too.
std::optional<int> daysBackOf(const std::string& word);

// Why the word is no day the command line takes, as its refusal goes on
// after the option's name ("must be ..."); "" when it is one.
std::string dayWordRefusal(const std::string& word);

// The day the word names, "YYYY-MM-DD", today being `today`; the word
// itself when it is a day of the calendar. The word has passed
// dayWordRefusal.
std::string dayOfWord(const std::string& word, const std::string& today);

// The refusal of --since and --until whose days (as dayOfWord gives them
// for the words) come in the wrong order, one line; "" when they do not.
std::string backwardsWindowRefusal(const std::string& sinceWord, const std::string& sinceDay,
                                   const std::string& untilWord, const std::string& untilDay);
