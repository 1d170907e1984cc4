// The command line of zalto: its sub-commands and their options.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/dropfile.h"
#include "tool/base/boardsettings.h"
#include "tool/base/colour.h"
#include "tool/base/noderange.h"
#include "tool/history/recentlaunches.h"
#include "tool/report/formats.h"
#include "tool/report/rows.h"

enum class Subcommand { check, report, show, lock, launch, journalStart, recent, web, board };

// Grouped by the size of their types, which keeps the record small; the
// comments say which sub-command reads each.
struct ToolOptions {
  std::string directory;  // the statistics folder; empty for the current directory
  // report: how many rows, and what it counts from the journal
  std::optional<std::size_t> top;
  // As given: "2026-12-24" or a day counted back, "yesterday" (tool/history/daywords.h)
  std::optional<std::string> sinceDay;
  std::optional<std::string> untilDay;
  std::vector<int> excludedDoors;  // report and web
  // show
  std::string menuFile;  // empty for the host's DISP/DOORS.BBS
  // lock and launch: the command to run
  std::vector<std::string> command;
  // launch and check: a drop file the host names by its path, read in
  // place of the node's DOOR.SYS
  std::string dropFile;
  // web
  std::string pageFile;
  std::string title;
  // board: the settings to change, as "key", "value", in the order given
  std::vector<BoardChange> boardChanges;
  // recent
  std::size_t limit = kRecentLaunchesShown;
  // check: the board's nodes, when named
  std::optional<NodeRange> nodes;
  // report
  std::optional<int> reportDoor;
  std::optional<int> lastDays;  // today and the days before it
  // launch and check: the drop file's layout, none to go by its content
  std::optional<DropFormat> dropFormat;
  // report: the table's dates, none for each view's own
  std::optional<DateFormat> dateFormat;
  // launch
  int node = 0;
  int door = 0;
  // web
  int days = 30;
  Subcommand subcommand = Subcommand::check;
  ColourChoice colours = ColourChoice::automatic;
  ReportOrder order = ReportOrder::door;
  ReportFormat format = ReportFormat::table;  // report and recent
  ReportView view = ReportView::doors;        // report: what it lists
  bool pager = true;                          // --no-pager: long output straight to the terminal
  bool hideUnplayed = false;                  // report
  bool quiet = false;                         // check: nothing written, the exit status alone
  bool plain = false;                         // show
};

// Exit status 2 for a command line that is not understood.
constexpr int kUsageStatus = 2;

// How the tool's options are declared, so that every option and every
// sub-command, those added later too, follow the same rules:
// - an option given twice takes its last value;
// - zalto's own options (--dir, --color, --no-pager) are declared on every
//   sub-command as well, so that they stand before or after it;
// - a word that names nothing is refused with the nearest command or
//   option; a value is checked by countCheck, choiceCheck or
//   hostNumberCheck (commandline.cpp), whose refusals say the range or the
//   words in plain text;
// - every refusal is one line on standard error, "zalto: " first, and
//   exit status 2.

struct ParsedCommandLine {
  std::optional<ToolOptions> options;  // none when the tool is done already
  int exitStatus = 0;                  // then: 0 after --help or --version
};

// Help, the version and errors of the command line are written here.
ParsedCommandLine parseCommandLine(int argc, char** argv);
