#include "tool/reportformats.h"

#include <fmt/color.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "tool/csvcells.h"

namespace {

constexpr const char* kCsvLineEnd = "\r\n";
constexpr const char* kCsvHeader = "door,name,launches,last_caller,last_date,last_date_iso";
constexpr int kJsonIndent = 2;

// --- Table ---------------------------------------------------------------------

struct TableColumn {
  std::string heading;
  bool rightAligned = false;
};

const std::vector<TableColumn> kColumns = {
    {"Door", true}, {"Name", false}, {"Launches", true}, {"Last caller", false}, {"Date", false}};

// The cells of a row in code page 437, where one byte is one character on
// the screen, so that their widths are their lengths.
std::vector<std::string> tableCells(const ReportRow& row) {
  return {std::to_string(row.door), row.name, countText(row.launches), row.lastCaller,
          row.lastDate};
}

std::string paddedCell(const std::string& cell, std::size_t width, bool rightAligned) {
  const std::string fill(width - std::min(width, cell.size()), ' ');
  return rightAligned ? fill + utf8FromCp437(cell) : utf8FromCp437(cell) + fill;
}

std::string tableLine(const std::vector<std::string>& cells,
                      const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) line += "  ";
    line += paddedCell(cells[k], widths[k], kColumns[k].rightAligned);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

std::string tableText(const std::vector<ReportRow>& rows, bool colours) {
  std::vector<std::string> headings;
  std::vector<std::size_t> widths;
  for (const TableColumn& column : kColumns) {
    headings.push_back(column.heading);
    widths.push_back(column.heading.size());
  }
  std::vector<std::vector<std::string>> cells;
  for (const ReportRow& row : rows) {
    cells.push_back(tableCells(row));
    for (std::size_t k = 0; k < widths.size(); ++k) {
      widths[k] = std::max(widths[k], cells.back()[k].size());
    }
  }
  std::string heading = tableLine(headings, widths);
  if (colours) {
    // Bold up to the line end, not past it.
    heading.pop_back();
    heading = fmt::format(fmt::emphasis::bold, "{}", heading) + "\n";
  }
  std::string text = heading;
  for (const std::vector<std::string>& row : cells) text += tableLine(row, widths);
  return text;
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
