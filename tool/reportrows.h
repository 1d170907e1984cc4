// The rows of zalto report: the statistics per door as the statistics file
// holds them, in the order asked for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/statistics.h"

// Texts stay code page 437 here; the formats convert them.
struct ReportRow {
  int door = 0;
  Text name;
  float launches = 0;
  Text lastCaller;
  Text lastDate;  // "MM-DD-YYYY" as stored
};

enum class ReportOrder {
  door,      // door 1 first
  launches,  // most launches first
  name,      // by name, letter case aside
  date,      // latest launch first, dates that are no date last
};

// The records of ZALTO.STA as readStoredStatistics has them, refused with
// OversizedFile (tool/systemfiles.h) when the file is larger than the
// programs write it, before it is read, or holds more records than the
// largest board has doors.
StoredStatistics readBoundedStatistics();

// One row for every record of the file, entry 0 left out.
std::vector<ReportRow> reportRowsOf(const StoredStatistics& stored);

// Sorted, ties in door order, and cut to the first `top` rows when given.
std::vector<ReportRow> arrangedRows(std::vector<ReportRow> rows, ReportOrder order,
                                    std::optional<std::size_t> top);

// A count that is a whole number within the range of a long long, as one.
std::optional<long long> wholeCountOf(float count);

// A count as the programs hold it: a whole number as its digits ("16777216"),
// anything else in the shortest form that reads back the same.
std::string countText(float count);

// "1995-03-30" for "03-30-1995"; none for a text that is no such date.
std::optional<std::string> isoDateOf(const Text& date);
