// The three forms of zalto report. Texts are converted from code page 437
// to UTF-8; counts are the numbers the programs hold.
//
// CSV (RFC 4180, CR LF line ends), one header line, then one line a door:
//   door,name,launches,last_caller,last_date,last_date_iso
// JSON, one object:
//   {"doors": [{"door": 1, "name": "Chess", "launches": 5,
//               "last_caller": "ANN LEE", "last_date": "03-30-1995",
//               "last_date_iso": "1995-03-30"}, ...]}
// last_date is the text as stored; last_date_iso is the same date as
// YYYY-MM-DD, empty in CSV and null in JSON when the text is no date. A
// CSV text that begins with =, +, -, @, TAB or CR has a "'" put before it,
// so that a spreadsheet does not run it as a formula; the table and JSON
// keep every text as it is.
// Fields may be added in later versions; none is renamed or removed.
#pragma once

#include <string>
#include <vector>

#include "tool/reportrows.h"

enum class ReportFormat { table, csv, json };

std::string reportText(const std::vector<ReportRow>& rows, ReportFormat format, bool colours);

// The shapes above, for the help of zalto report.
extern const char* const kReportShapes;
