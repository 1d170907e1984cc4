#include "tool/report/recentformats.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "common/dropfile.h"
#include "tool/base/journaltime.h"
#include "tool/base/jsonvalues.h"
#include "tool/report/csvcells.h"
#include "tool/report/texttable.h"

namespace {

constexpr const char* kCsvLineEnd = "\r\n";
// The event and the failure's fields came after the first seven, which
// keep their places.
constexpr const char* kCsvHeader = "time,node,door,name,caller,seconds,exit,event,failure,location";
constexpr const char* kLaunchEvent = "launch";
constexpr const char* kFailedEvent = "failed";
constexpr int kJsonIndent = 2;
constexpr const char* kNoEnd = "-";
constexpr const char* kPlaying = "playing";
constexpr long long kSecondsPerMinute = 60;

// --- Table ---------------------------------------------------------------------

const std::vector<TableColumn> kColumns = {{"Time", false}, {"Node", true},    {"Door", true},
                                           {"Name", false}, {"Caller", false}, {"In door", true},
                                           {"Exit", true}};

// A launch without an end is being played while its door runs; of any
// other, no end is known.
std::string minutesText(const RecentLaunch& launch) {
  if (!launch.seconds) return launch.playing ? kPlaying : kNoEnd;
  return fmt::format("{} min", *launch.seconds / kSecondsPerMinute);
}

bool isFailed(const RecentLaunch& launch) { return launch.event == JournalEvent::failed; }

// "not counted: failure 9 at 0001:0005", where a counted launch shows its
// caller: what the operator must see of a launch that counted nothing.
std::string notCountedText(const RecentLaunch& launch) {
  return fmt::format("not counted: failure {} at {}", launch.failure.value_or(0),
                     launch.location.value_or(""));
}

std::vector<std::string> failedCells(const RecentLaunch& launch) {
  // The location is the journal's own field of hexadecimal digits and a
  // colon, as the reader takes it; nothing in it is to be made visible.
  return {shownJournalTime(launch.time),
          std::to_string(launch.node),
          std::to_string(launch.door),
          kNoEnd,
          notCountedText(launch),
          kNoEnd,
          kNoEnd};
}

// The names as the journal holds them, which a hand may have written: any
// control character in them shown by its name, on a terminal or not.
std::vector<std::string> tableCells(const RecentLaunch& launch) {
  if (isFailed(launch)) return failedCells(launch);
  return {shownJournalTime(launch.time),
          std::to_string(launch.node),
          std::to_string(launch.door),
          visibleText(launch.name, TextCode::utf8),
          visibleText(launch.caller, TextCode::utf8),
          minutesText(launch),
          launch.exitStatus ? std::to_string(*launch.exitStatus) : kNoEnd};
}

std::string tableText(const std::vector<RecentLaunch>& launches, bool colours) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(launches.size());
  for (const RecentLaunch& launch : launches) rows.push_back(tableCells(launch));
  return textTable(kColumns, rows, colours);
}

// The widths a followed table's columns take at least, so that the rows
// that come later mostly fit them: a time, a node and a door of up to five
// digits, a name of the width the menus give a caller, "playing".
constexpr auto kNameWidth = static_cast<std::size_t>(kCallerNameLength);
const std::vector<std::size_t> kFollowedWidths = {16, 5, 5, kNameWidth, kNameWidth, 7, 4};

// --- CSV -------------------------------------------------------------------------

std::string csvText(const std::vector<RecentLaunch>& launches) {
  std::string text = std::string(kCsvHeader) + kCsvLineEnd;
  for (const RecentLaunch& launch : launches) {
    // The time, the numbers and the end are the journal's own fields of
    // digits and marks; the names are the callers' and the sysop's texts.
    // CSV is read by people, in a spreadsheet or as it is on a terminal,
    // so a name's control characters are shown as in the table.
    const std::vector<std::string> fields = {
        launch.time,
        std::to_string(launch.node),
        std::to_string(launch.door),
        textCell(visibleText(launch.name, TextCode::utf8)),
        textCell(visibleText(launch.caller, TextCode::utf8)),
        launch.seconds ? std::to_string(*launch.seconds) : "",
        launch.exitStatus ? std::to_string(*launch.exitStatus) : "",
        isFailed(launch) ? kFailedEvent : kLaunchEvent,
        launch.failure ? std::to_string(*launch.failure) : "",
        launch.location.value_or(""),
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

// A failed launch has no name and no caller: null, as for an end it
// lacks, rather than a text no door or caller has.
nlohmann::ordered_json textOrNull(const RecentLaunch& launch, const std::string& text) {
  if (isFailed(launch)) return nullptr;
  return text;
}

std::string jsonText(const std::vector<RecentLaunch>& launches) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const RecentLaunch& launch : launches) {
    list.push_back({
        {"time", launch.time},
        {"node", launch.node},
        {"door", launch.door},
        {"name", textOrNull(launch, launch.name)},
        {"caller", textOrNull(launch, launch.caller)},
        {"seconds", numberOrNull(launch.seconds)},
        {"exit", numberOrNull(launch.exitStatus)},
        {"event", isFailed(launch) ? kFailedEvent : kLaunchEvent},
        {"failure", numberOrNull(launch.failure)},
        {"location", launch.location ? nlohmann::ordered_json(*launch.location) : nullptr},
    });
  }
  const nlohmann::ordered_json recent = {{"launches", list}};
  // A journal edited by hand may hold bytes that are no UTF-8; they are
  // shown as U+FFFD rather than ending the output.
  return withControlsEscaped(recent.dump(kJsonIndent, ' ', false,
                                         nlohmann::ordered_json::error_handler_t::replace)) +
         "\n";
}

}  // namespace

std::string followedTableText(const std::vector<RecentLaunch>& launches, bool colours,
                              std::vector<std::size_t>& widths) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(launches.size());
  for (const RecentLaunch& launch : launches) rows.push_back(tableCells(launch));
  widths = kFollowedWidths;
  return textTable(kColumns, rows, colours, widths);
}

std::string followedRowText(const RecentLaunch& launch, const std::vector<std::size_t>& widths) {
  return textTableRow(kColumns, tableCells(launch), widths);
}

const char* const kRecentShapes =
    "CSV (RFC 4180, CR LF line ends): a header line, then one line a launch:\n"
    "  time,node,door,name,caller,seconds,exit,event,failure,location\n"
    "JSON: one object, {\"launches\": [...]}, the newest first, each an object\n"
    "  {\"time\": \"2026-12-24T16:07:35+01:00\", \"node\": 1, \"door\": 3,\n"
    "   \"name\": \"Trade Wars\", \"caller\": \"CALLER ONE\", \"seconds\": 754, \"exit\": 0,\n"
    "   \"event\": \"launch\", \"failure\": null, \"location\": null}\n"
    "time is the local time with its offset from UTC; seconds (in the door) and exit\n"
    "(the door's exit status, 128+N for signal N) come from zalto launch and are\n"
    "empty (CSV) or null (JSON) while the launch has no end. event is launch, or\n"
    "failed for a launch zalto launch could not count, with its failure and location\n"
    "(9, 0001:0005) and no name, caller or end. In CSV, a text that\n"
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
