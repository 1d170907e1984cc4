// Which launch lines of the journal ZALTO.LOG stand for launches that
// ZALTO.STA counted: the one rule every view of the history and zalto
// check count by, so that none of them disagrees with another or with the
// statistics.
//
// A run appends its launch line, forced to the disk, just before its new
// statistics take the old ones' place. A run killed in between, or one
// that fails and cannot cut its line back, leaves a line the statistics
// never counted. Each launch line carries the door's count after the
// launch, as line 4 of its record holds it, and counts belong to a
// record's place and restart when its name changes: a door is known by
// its number and its name together. A launch line is left out when
// (a) the next launch line of the same door, no reset between them,
//     carries the same count: the later run counted what the earlier one
//     only wrote; or
// (b) it is the door's latest launch line since the last reset and the
//     record of that number in ZALTO.STA, read after the journal so that a
//     launch committed meanwhile is never dropped, has that name and a
//     lower count.
// A lower count in the next line is a count that restarted (a rename, an
// insertion, a restored ZALTO.STA), not a lost launch. A left-out line
// that a `failed` line of zalto launch for the same node and door follows
// was a run that could not cut its line back; any other, a run killed.
//
// Counted, though nothing proves it: lines whose count has an exponent
// (the digits shown are not all the count's), lines of earlier builds,
// which have no count, a door's latest line before a reset, and a door's
// latest line under a name ZALTO.STA no longer holds at its number.
//
// A reset that did not take effect (ZAINITM stopped, or failed to take
// its line back) is no reset: the first launch line after it of a door
// launched before it carries not 1 but the count of the door's line
// before the reset, or one more; or, when no such door was launched
// after it, ZALTO.STA holds more than 0 for one of them under its name.
//
// The rule is decided in the one scan of the journal that every view
// reads, and it holds only each door's latest line: a launch line's verdict
// is in once the door's next launch line, a rename at its number or a reset
// that took effect decides it, or at the end of the scan against the
// statistics; a reset's once the first launch line after it of a door
// launched before it, or the end, decides it. Each view keeps what a line
// undecided would add aside and lets it in, or not, by its verdict.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/journal.h"
#include "common/statistics.h"

// Why a launch line is left out.
enum class LeftOutCause {
  sameCountNext,    // (a)
  aboveStatistics,  // (b)
};

struct LeftOutLaunch {
  std::size_t line = 0;  // the first line is 1
  int node = 0;
  int door = 0;
  std::string time;
  LeftOutCause cause = LeftOutCause::sameCountNext;
  // A `failed` line for its node and door follows it: its run failed and
  // could not take the line back. Otherwise the run was killed.
  bool failedCutBack = false;
};

// Why a counted launch line cannot be checked against the statistics.
enum class UnprovableCause {
  exponentCount,  // its count is shown with an exponent, or is not whole
  noCount,        // written by an earlier build, or the next line was
  beforeReset,    // the door's latest line before a reset
  nameNotHeld,    // the latest line of a name its door's place no longer holds
  noStatistics,   // the door's latest line, and ZALTO.STA could not be read
};
constexpr std::size_t kUnprovableCauses = 5;

// How many lines, and the first of them: an old journal has thousands.
struct UnprovableLines {
  std::size_t count = 0;
  std::vector<std::size_t> firstLines;  // the first kUnprovableLinesKept, in order
};
constexpr std::size_t kUnprovableLinesKept = 5;

struct JournalAccounting {
  JournalScan scan;                    // what the reader left out
  std::vector<LeftOutLaunch> leftOut;  // in the order of the lines
  // Reset lines that did not take effect, in order.
  std::vector<std::size_t> resetsWithoutEffect;
  std::array<UnprovableLines, kUnprovableCauses> unprovable;
};

// --- The rule applied as the journal is scanned ------------------------------

// A launch line decided: counted, or left out.
struct LaunchVerdict {
  std::size_t line = 0;
  int door = 0;
  bool counted = true;
};

// Where the verdicts go as they are decided; either may be empty. Every
// launch line and every reset line gets exactly one, the launch lines of a
// door (its number and name) in the order of the lines, resets in order.
struct AccountingVerdicts {
  std::function<void(const LaunchVerdict&)> launch;
  // A reset line, and whether it took effect; one without is passed over.
  std::function<void(std::size_t line, bool tookEffect)> reset;
};

// Each door's latest lines and the reset not yet decided, between the
// lines of one scan.
struct AccountingState;

struct JournalAccountant {
  std::unique_ptr<AccountingState> state;
  JournalAccountant();
  ~JournalAccountant();
  JournalAccountant(JournalAccountant&&) noexcept;
  JournalAccountant& operator=(JournalAccountant&&) noexcept;
};

JournalAccountant startAccounting(AccountingVerdicts verdicts);

// Each event of the scan, in the order of the file, before the view takes
// it: the verdicts it decides are given before it returns, so that a view
// knows the fate of the door's earlier line before it takes the next. A
// reset that nothing launched since the last reset can be shown to have
// had no effect is decided at its own line: its verdict comes before the
// view takes the reset.
void accountEvent(JournalAccountant& accountant, const JournalEventView& event, std::size_t line);

// Once the scan is done, against the statistics read after it (null when
// they could not be read): the verdicts still open are given, and the
// whole accounting returned. Never fails.
JournalAccounting finishAccounting(JournalAccountant& accountant, JournalScan scan,
                                   const StoredStatistics* statistics);

// --- The rule applied to a journal at once -----------------------------------

// The rule applied to the journal's bytes and the statistics read after
// them; `statistics` is null when they could not be read, and then no
// door's latest line is left out. Never fails.
JournalAccounting accountJournal(std::string_view journal, const StoredStatistics* statistics);

// Each event of the journal that counts, with its line number, in the
// order of the file: the launch lines the accounting left out and the
// resets that did not take effect are passed over. A second scan, for
// the views that need the counted events in their order (the latest
// launches read forwards) and for the tests, which hold it against the
// views of one scan.
JournalScan scanCountedJournal(std::string_view journal, const JournalAccounting& accounting,
                               const NumberedTake& take);

// A journal's events as a scan hands them on, from its bytes in memory or
// from its file read in blocks (scanJournalBlocks); each call scans it from
// its start.
using JournalScanning = std::function<JournalScan(const NumberedTake& take)>;

// The same for a journal that is scanned rather than held: the rule
// applied to the events of one scan, then to the statistics that
// `statisticsAfter` gives once the scan is done (null when they cannot be
// read), so that they are read after the journal.
JournalAccounting accountJournal(const JournalScanning& scanning,
                                 const std::function<const StoredStatistics*()>& statisticsAfter);
JournalScan scanCountedJournal(const JournalScanning& scanning, const JournalAccounting& accounting,
                               const NumberedTake& take);

// Both in one, over bytes: what the tests hold the one-scan views against.
JournalScan scanCountedJournal(std::string_view journal, const StoredStatistics* statistics,
                               const NumberedTake& take);
