#include "tool/recentformats.h"

#include <fmt/color.h>
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tool/csvcells.h"

namespace {

constexpr const char* kCsvLineEnd = "\r\n";
constexpr const char* kCsvHeader = "time,node,door,name,caller,seconds,exit";
constexpr int kJsonIndent = 2;
constexpr const char* kNoEnd = "-";
constexpr long long kSecondsPerMinute = 60;
// "2026-12-24T16:07:35+01:00": the date, and the hour and minute.
constexpr std::size_t kDateLength = 10;
constexpr std::size_t kClockStart = 11;
constexpr std::size_t kClockLength = 5;

// --- Table ---------------------------------------------------------------------

struct TableColumn {
  std::string heading;
  bool rightAligned = false;
};

const std::vector<TableColumn> kColumns = {{"Time", false}, {"Node", true},    {"Door", true},
                                           {"Name", false}, {"Caller", false}, {"In door", true},
                                           {"Exit", true}};

// The characters of a UTF-8 text, which its width on the screen is: every
// byte but those that continue a character.
std::size_t widthOf(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

// "2026-12-24 16:07", the time of the launch as the board's clock showed it.
std::string tableTime(const std::string& time) {
  if (time.size() < kClockStart + kClockLength) return time;
  return time.substr(0, kDateLength) + " " + time.substr(kClockStart, kClockLength);
}

std::string minutesText(const std::optional<long long>& seconds) {
  if (!seconds) return kNoEnd;
  return fmt::format("{} min", *seconds / kSecondsPerMinute);
}

std::vector<std::string> tableCells(const RecentLaunch& launch) {
  return {tableTime(launch.time),
          std::to_string(launch.node),
          std::to_string(launch.door),
          launch.name,
          launch.caller,
          minutesText(launch.seconds),
          launch.exitStatus ? std::to_string(*launch.exitStatus) : kNoEnd};
}

std::string tableLine(const std::vector<std::string>& cells,
                      const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) line += "  ";
    const std::string fill(widths[k] - std::min(widths[k], widthOf(cells[k])), ' ');
    line += kColumns[k].rightAligned ? fill + cells[k] : cells[k] + fill;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

std::string tableText(const std::vector<RecentLaunch>& launches, bool colours) {
  std::vector<std::string> headings;
  std::vector<std::size_t> widths;
  for (const TableColumn& column : kColumns) {
    headings.push_back(column.heading);
    widths.push_back(column.heading.size());
  }
  std::vector<std::vector<std::string>> rows;
  for (const RecentLaunch& launch : launches) {
    rows.push_back(tableCells(launch));
    for (std::size_t k = 0; k < widths.size(); ++k) {
      widths[k] = std::max(widths[k], widthOf(rows.back()[k]));
    }
  }
  std::string heading = tableLine(headings, widths);
  if (colours) {
    // Bold up to the line end, not past it.
    heading.pop_back();
    heading = fmt::format(fmt::emphasis::bold, "{}", heading) + "\n";
  }
  std::string text = heading;
  for (const std::vector<std::string>& row : rows) text += tableLine(row, widths);
  return text;
}

// --- CSV -------------------------------------------------------------------------

std::string csvText(const std::vector<RecentLaunch>& launches) {
  std::string text = std::string(kCsvHeader) + kCsvLineEnd;
  for (const RecentLaunch& launch : launches) {
    // The time, the numbers and the end are the journal's own fields of
    // digits and marks; the names are the callers' and the sysop's texts.
    const std::vector<std::string> fields = {
        launch.time,
        std::to_string(launch.node),
        std::to_string(launch.door),
        textCell(launch.name),
        textCell(launch.caller),
        launch.seconds ? std::to_string(*launch.seconds) : "",
        launch.exitStatus ? std::to_string(*launch.exitStatus) : "",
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

template <typename Number>
nlohmann::ordered_json jsonNumberOrNull(const std::optional<Number>& number) {
  if (number) return *number;
  return nullptr;
}

std::string jsonText(const std::vector<RecentLaunch>& launches) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const RecentLaunch& launch : launches) {
    list.push_back({
        {"time", launch.time},
        {"node", launch.node},
        {"door", launch.door},
        {"name", launch.name},
        {"caller", launch.caller},
        {"seconds", jsonNumberOrNull(launch.seconds)},
        {"exit", jsonNumberOrNull(launch.exitStatus)},
    });
  }
  const nlohmann::ordered_json recent = {{"launches", list}};
  // A journal edited by hand may hold bytes that are no UTF-8; they are
  // shown as U+FFFD rather than ending the output.
  return recent.dump(kJsonIndent, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
         "\n";
}

}  // namespace

const char* const kRecentShapes =
    "CSV (RFC 4180, CR LF line ends): a header line, then one line a launch:\n"
    "  time,node,door,name,caller,seconds,exit\n"
    "JSON: one object, {\"launches\": [...]}, the newest first, each an object\n"
    "  {\"time\": \"2026-12-24T16:07:35+01:00\", \"node\": 1, \"door\": 3,\n"
    "   \"name\": \"Trade Wars\", \"caller\": \"CALLER ONE\", \"seconds\": 754, \"exit\": 0}\n"
    "time is the local time with its offset from UTC; seconds (in the door) and exit\n"
    "(the door's exit status, 128+N for signal N) come from zalto launch and are\n"
    "empty (CSV) or null (JSON) while the launch has no end. In CSV, a text that\n"
    "begins with =, +, -, @, TAB or CR has a ' put before it. Later versions may add\n"
    "fields but never rename or remove one.";

std::string recentText(const std::vector<RecentLaunch>& launches, ReportFormat format,
                       bool colours) {
  switch (format) {
    case ReportFormat::table:
      return tableText(launches, colours);
    case ReportFormat::csv:
      return csvText(launches);
    case ReportFormat::json:
      return jsonText(launches);
  }
  return "";
}
