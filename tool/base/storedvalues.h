// The values of the statistics file as every room of the tool reads them:
// the file itself within the bounds the programs write it to, a count as
// the programs show it, and a stored date in the calendar's order. Check,
// report and the page share these so that a count or a date never reads
// one way in a finding and another in a report.
#pragma once

#include <optional>
#include <string>

#include "common/statistics.h"

// The records of ZALTO.STA as readStoredStatistics has them, refused with
// OversizedFile (tool/base/systemfiles.h) when the file is larger than the
// programs write it, before it is read, or holds more records than the
// largest board has doors.
StoredStatistics readBoundedStatistics(Files& files);

// A count that is a whole number within the range of a long long, as one.
std::optional<long long> wholeCountOf(float count);

// A count as the programs hold it: a whole number as its digits ("16777216"),
// anything else in the shortest form that reads back the same.
std::string countText(float count);

// "1995-03-30" for "03-30-1995"; none for a text that is no such date.
std::optional<std::string> isoDateOf(const Text& date);
