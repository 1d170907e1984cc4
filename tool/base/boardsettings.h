// The board's own settings, ZALTO.BRD in the statistics folder: how its
// host hands over the caller, so that zalto launch (at every launch) and
// zalto check (from cron) read the same facts from one place. ZALTOM.CFG
// stays as the programs read it; only the tool reads this file.
//
// UTF-8 text, a setting a line as "key = value", "#" beginning a note
// (after a value too), blank lines allowed, LF or CR LF line ends:
//   handover = door-sys | drop-file    the node's WCWORK/NODEn/DOOR.SYS (the
//                                      default), or a drop file the host
//                                      names on the launch's command line
//   drop-files = kept | deleted        whether the host leaves the drop file
//                                      between doors (the default) or
//                                      deletes it after each
//   nodes = N | A-B                    the board's nodes, as check --nodes
//   caller-name = handle | real-name   the name of DOOR32.SYS a launch
//                                      keeps: line 7 (the default) or line 6
//   exclude-caller = NAME              a caller every view of the history
//                                      leaves out, as --exclude-caller: the
//                                      operator's and the test accounts; a
//                                      line for each, the one key that may
//                                      stand more than once. A name holding
//                                      "#" can be left out on a view's
//                                      command line alone
// A board without the file has every default. The file decides what a
// run reads, so it is trusted by the rule of ZALTOM.CFG.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/dropfile.h"
#include "tool/base/noderange.h"
#include "tool/base/toolplatform.h"

constexpr const char* kBoardFileName = "ZALTO.BRD";

enum class Handover { doorSys, dropFile };
enum class DropFiles { kept, deleted };

struct BoardSettings {
  Handover handover = Handover::doorSys;
  DropFiles dropFiles = DropFiles::kept;
  std::optional<NodeRange> nodes;  // none: the nodes found
  Door32Name callerName = Door32Name::handle;
  std::vector<std::string> excludedCallers;  // as the file gives them
};

// The settings as the file has them, with its lines, so that a rewrite
// keeps the notes and the order the operator gave them.
struct BoardFile {
  BoardSettings settings;
  std::vector<std::string> lines;  // without their line ends
  std::vector<std::string> given;  // the keys the file sets
  bool exists = false;
};

// Why ZALTO.BRD cannot be used: one line naming the file, the line and
// what is allowed.
struct BoardSettingsRefused {
  std::string text;
  // The failure a launch is journalled with: 13 for what the file says,
  // else the failure of reading it (75 for a file a run of root may not
  // trust).
  int failure = 0;
  bool wrongContent = false;  // what the file says, not whether it can be read
};

// The file's bytes read as its settings. Throws BoardSettingsRefused.
BoardFile parseBoardFile(const std::string& bytes);

// ZALTO.BRD of the current folder, the defaults without one, read as the
// programs read their settings (a regular file, links when trusted, a
// bounded size), in a run of its own. Throws BoardSettingsRefused.
BoardFile readBoardFile(ToolPlatform& platform);

// The same inside a run that is under way, such as one holding the run
// lock: a file that cannot be read ends that run with its failure
// (unreadableBoardText says it); what the file says is thrown as
// BoardSettingsRefused.
BoardFile boardFileInRun(Files& files);
std::string unreadableBoardText(int failure);

// One setting as zalto board gives it: a key and its value, checked by
// the file's own rules.
struct BoardChange {
  std::string key;
  std::string value;
};

// The file with each change made: a key's line replaced where the file has
// it, added at the end where not; a caller left out (exclude-caller) is
// added in a line of its own, whatever the file holds. Throws
// BoardSettingsRefused for a value the file would not take.
BoardFile changedBoardFile(const BoardFile& file, const std::vector<BoardChange>& changes);

// The file leaving nobody out: every exclude-caller line taken out, the
// other lines kept as they are.
BoardFile withoutExcludedCallers(const BoardFile& file);

// A name as the file can hold it for a caller left out: without the
// blanks at its ends, which the reader drops. Throws BoardSettingsRefused
// (its text fit to follow the option's name) for a name of blanks alone,
// one holding "#", which begins a note in the file, or a line end, which
// ends the setting, and for bytes that are no UTF-8, which no name in the
// journal is.
std::string excludedCallerLine(const std::string& name);

// The file's bytes: its lines, LF ended, a first note for a new file.
std::string boardFileBytes(const BoardFile& file);

// Every setting as "key = value", one a line, those the file does not set
// marked as the defaults.
std::string boardSettingsText(const BoardFile& file);
