#include "tool/reportformats.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "tool/csvcells.h"
#include "tool/texttable.h"

namespace {

constexpr const char* kCsvLineEnd = "\r\n";
constexpr const char* kCsvHeader = "door,name,launches,last_caller,last_date,last_date_iso";
constexpr int kJsonIndent = 2;

// --- Table ---------------------------------------------------------------------

const std::vector<TableColumn> kColumns = {
    {"Door", true}, {"Name", false}, {"Launches", true}, {"Last caller", false}, {"Date", false}};

// The cells of a row as the screen shows them: code page 437 as UTF-8.
std::vector<std::string> tableCells(const ReportRow& row) {
  return {std::to_string(row.door), utf8FromCp437(row.name), countText(row.launches),
          utf8FromCp437(row.lastCaller), utf8FromCp437(row.lastDate)};
}

std::string tableText(const std::vector<ReportRow>& rows, bool colours) {
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size());
  for (const ReportRow& row : rows) cells.push_back(tableCells(row));
  return textTable(kColumns, cells, colours);
}

// --- CSV -------------------------------------------------------------------------

// The file's TAB and CR reach the CSV as their code page 437 glyphs, so no
// text of it begins with them, but textCell's rule holds for every text
// cell.

// A count is a number the tool writes, never a formula; only a count that
// is no number at all is a text.
std::string countCell(float count) {
  const std::string text = countText(count);
  return std::isfinite(count) ? text : textCell(text);
}

std::string csvText(const std::vector<ReportRow>& rows) {
  std::string text = std::string(kCsvHeader) + kCsvLineEnd;
  for (const ReportRow& row : rows) {
    // The door and the count are numbers the tool writes, a negative count
    // included, and stay numbers; every text from the file is guarded.
    const std::vector<std::string> fields = {
        std::to_string(row.door),
        textCell(utf8FromCp437(row.name)),
        countCell(row.launches),
        textCell(utf8FromCp437(row.lastCaller)),
        textCell(utf8FromCp437(row.lastDate)),
        isoDateOf(row.lastDate).value_or(""),
    };
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (k > 0) text += ',';
      text += csvField(fields[k]);
    }
    text += kCsvLineEnd;
  }
  return text;
}

// --- JSON ------------------------------------------------------------------------

// A whole count is a JSON integer, any other a JSON number.
nlohmann::ordered_json jsonCount(float count) {
  const std::optional<long long> whole = wholeCountOf(count);
  if (whole) return *whole;
  return static_cast<double>(count);
}

std::string jsonText(const std::vector<ReportRow>& rows) {
  nlohmann::ordered_json doors = nlohmann::ordered_json::array();
  for (const ReportRow& row : rows) {
    const std::optional<std::string> iso = isoDateOf(row.lastDate);
    doors.push_back({
        {"door", row.door},
        {"name", utf8FromCp437(row.name)},
        {"launches", jsonCount(row.launches)},
        {"last_caller", utf8FromCp437(row.lastCaller)},
        {"last_date", utf8FromCp437(row.lastDate)},
        {"last_date_iso", iso ? nlohmann::ordered_json(*iso) : nlohmann::ordered_json(nullptr)},
    });
  }
  const nlohmann::ordered_json report = {{"doors", doors}};
  return report.dump(kJsonIndent) + "\n";
}

}  // namespace

const char* const kReportShapes =
    "CSV (RFC 4180, CR LF line ends): a header line, then one line a door:\n"
    "  door,name,launches,last_caller,last_date,last_date_iso\n"
    "JSON: one object, {\"doors\": [...]}, each door an object\n"
    "  {\"door\": 1, \"name\": \"Chess\", \"launches\": 5, \"last_caller\": \"ANN LEE\",\n"
    "   \"last_date\": \"03-30-1995\", \"last_date_iso\": \"1995-03-30\"}\n"
    "Texts are UTF-8; launches is the count the programs hold; last_date is the date\n"
    "as stored (MM-DD-YYYY), last_date_iso the same as YYYY-MM-DD, empty (CSV) or\n"
    "null (JSON) when the stored text is no date. In CSV, a text that begins with\n"
    "=, +, -, @, TAB or CR has a ' put before it, so that a spreadsheet does not run\n"
    "it as a formula. Later versions may add fields but never rename or remove one.";

std::string reportText(const std::vector<ReportRow>& rows, ReportFormat format, bool colours) {
  switch (format) {
    case ReportFormat::table:
      return tableText(rows, colours);
    case ReportFormat::csv:
      return csvText(rows);
    case ReportFormat::json:
      return jsonText(rows);
  }
  return "";
}
