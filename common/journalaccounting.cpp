#include "common/journalaccounting.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "common/cp437.h"
#include "common/numbertext.h"

namespace {

// "2026-12-24T16:07:35+01:00": every time the reader takes has this length.
constexpr std::size_t kTimeLength = 25;

// A door's latest launch line.
struct DoorLine {
  std::size_t line = 0;
  int node = 0;
  std::array<char, kTimeLength> time{};
  bool hasCount = false;            // none in a line of an earlier build
  std::optional<float> wholeCount;  // when the count has all its digits
};

// A door as the journal knows it is its number and its name. The scan's
// parts of a line last no longer than the line, so a door met keeps a copy
// of its name.
struct NamedLine {
  std::string name;
  DoorLine line;
};

// Each door's latest line, by its number and then its name (a number holds
// one name but across a rename or a reset without effect), and the numbers
// that hold some, so that a reset's work grows with the doors met rather
// than with the numbers.
struct DoorLines {
  std::vector<std::vector<NamedLine>> byNumber;
  std::vector<int> numbers;
  std::vector<bool> listed;  // by number: whether it is in `numbers`
};

NamedLine* namedLineOf(DoorLines& lines, int door, std::string_view name) {
  const auto number = static_cast<std::size_t>(door);
  if (number >= lines.byNumber.size()) return nullptr;
  for (NamedLine& named : lines.byNumber[number]) {
    if (named.name == name) return &named;
  }
  return nullptr;
}

void addNamedLine(DoorLines& lines, int door, std::string_view name, const DoorLine& line) {
  const auto number = static_cast<std::size_t>(door);
  if (number >= lines.byNumber.size()) {
    lines.byNumber.resize(number + 1);
    lines.listed.resize(number + 1);
  }
  lines.byNumber[number].push_back(NamedLine{std::string(name), line});
  if (!lines.listed[number]) {
    lines.listed[number] = true;
    lines.numbers.push_back(door);
  }
}

void clearLines(DoorLines& lines) {
  for (const int door : lines.numbers) {
    const auto number = static_cast<std::size_t>(door);
    lines.byNumber[number].clear();
    lines.listed[number] = false;
  }
  lines.numbers.clear();
}

// The latest event of a node, when it is a launch line: the line a
// `failed` line for the same door right after it tells was not taken back.
struct NodeLaunch {
  bool held = false;
  std::size_t line = 0;
  int door = 0;
};

struct Accounting {
  const StoredStatistics* statistics = nullptr;
  JournalAccounting result;
  // Each door's latest line since the last reset that took effect.
  DoorLines latest;
  // A reset not yet known to have taken effect, and each door's latest
  // line before it.
  std::optional<std::size_t> undecidedReset;
  DoorLines beforeReset;
  std::vector<NodeLaunch> nodeLaunches;  // by node number
  // Launch lines a `failed` line of their node and door followed.
  std::vector<std::size_t> failedAfter;
  AccountingVerdicts verdicts;
};

DoorLine doorLineOf(const JournalEventView& launch, std::size_t line) {
  DoorLine door;
  door.line = line;
  door.node = launch.node;
  // The reader's times have the one length, copied as a block of it, which
  // the compiler makes a few moves.
  if (launch.time.size() == kTimeLength) {
    std::memcpy(door.time.data(), launch.time.data(), kTimeLength);
  } else {
    std::copy_n(launch.time.begin(), std::min(launch.time.size(), kTimeLength), door.time.begin());
  }
  door.hasCount = !launch.count.empty();
  door.wholeCount = plainWholeValue(launch.count);
  return door;
}

void addUnprovable(Accounting& accounting, std::size_t line, UnprovableCause cause) {
  UnprovableLines& lines = accounting.result.unprovable[static_cast<std::size_t>(cause)];
  ++lines.count;
  std::vector<std::size_t>& first = lines.firstLines;
  first.insert(std::upper_bound(first.begin(), first.end(), line), line);
  if (first.size() > kUnprovableLinesKept) first.pop_back();
}

void giveVerdict(Accounting& accounting, std::size_t line, int door, bool counted) {
  if (accounting.verdicts.launch) accounting.verdicts.launch(LaunchVerdict{line, door, counted});
}

void giveResetVerdict(Accounting& accounting, std::size_t line, bool tookEffect) {
  if (accounting.verdicts.reset) accounting.verdicts.reset(line, tookEffect);
}

void countLine(Accounting& accounting, int door, const DoorLine& launch, UnprovableCause cause) {
  addUnprovable(accounting, launch.line, cause);
  giveVerdict(accounting, launch.line, door, true);
}

void leaveOut(Accounting& accounting, int door, const DoorLine& launch, LeftOutCause cause) {
  giveVerdict(accounting, launch.line, door, false);
  accounting.result.leftOut.push_back(
      LeftOutLaunch{launch.line, launch.node, door,
                    std::string(launch.time.data(), launch.time.size()), cause, false});
}

// A line whose count cannot be compared is counted for what it is.
UnprovableCause formCause(const DoorLine& launch) {
  return !launch.hasCount ? UnprovableCause::noCount : UnprovableCause::exponentCount;
}

// The door's line before `next`, a later line of the same door with no
// reset between them.
void decideByNext(Accounting& accounting, int door, const DoorLine& before, const DoorLine& next) {
  if (!before.wholeCount) {
    countLine(accounting, door, before, formCause(before));
  } else if (next.wholeCount) {
    // A lower count restarted; a higher one counted this launch too.
    if (*next.wholeCount == *before.wholeCount) {
      leaveOut(accounting, door, before, LeftOutCause::sameCountNext);
    } else {
      giveVerdict(accounting, before.line, door, true);
    }
  } else if (!next.hasCount) {
    countLine(accounting, door, before, UnprovableCause::noCount);
  } else {
    // A whole count followed by one with an exponent grew past the digits.
    giveVerdict(accounting, before.line, door, true);
  }
}

// Whether the first line after a reset of a door launched before it shows
// the counts going on from before it rather than starting again.
bool goesOnFrom(const DoorLine& before, const DoorLine& after) {
  if (!before.wholeCount || !after.wholeCount || *after.wholeCount == 1) return false;
  return *after.wholeCount == *before.wholeCount || *after.wholeCount == *before.wholeCount + 1;
}

// The undecided reset took effect: the lines before it are each door's
// latest before a reset.
void resetTookEffect(Accounting& accounting) {
  DoorLines& before = accounting.beforeReset;
  for (const int door : before.numbers) {
    for (const NamedLine& named : before.byNumber[static_cast<std::size_t>(door)]) {
      countLine(accounting, door, named.line, UnprovableCause::beforeReset);
    }
  }
  clearLines(before);
  giveResetVerdict(accounting, *accounting.undecidedReset, true);
  accounting.undecidedReset.reset();
}

void resetHadNoEffect(Accounting& accounting) {
  accounting.result.resetsWithoutEffect.push_back(*accounting.undecidedReset);
  // The doors launched since were not launched before it: no key is in both.
  DoorLines& before = accounting.beforeReset;
  for (const int door : before.numbers) {
    for (NamedLine& named : before.byNumber[static_cast<std::size_t>(door)]) {
      addNamedLine(accounting.latest, door, named.name, named.line);
    }
  }
  clearLines(before);
  giveResetVerdict(accounting, *accounting.undecidedReset, false);
  accounting.undecidedReset.reset();
}

bool holdsLines(const DoorLines& lines) {
  return std::any_of(lines.numbers.begin(), lines.numbers.end(), [&lines](int door) {
    return !lines.byNumber[static_cast<std::size_t>(door)].empty();
  });
}

void takeReset(Accounting& accounting, std::size_t line) {
  if (accounting.undecidedReset) resetTookEffect(accounting);
  if (!holdsLines(accounting.latest)) {
    // No door was launched since the last reset: no launch after this one
    // can show the counts going on, nor can the statistics.
    giveResetVerdict(accounting, line, true);
    return;
  }
  accounting.undecidedReset = line;
  std::swap(accounting.beforeReset, accounting.latest);
}

// A launch under another name at the door's number: the record at that
// place was renamed, and its count restarted, so the latest lines of the
// number's other names are no longer followed by a line of their count
// (a name given back starts from 1 again, as the one before it did).
// The door's own latest line, none when it has none yet: once the others
// are gone, the number holds its line alone.
NamedLine* takeRename(Accounting& accounting, int door, std::string_view name) {
  const auto number = static_cast<std::size_t>(door);
  if (number >= accounting.latest.byNumber.size()) return nullptr;
  std::vector<NamedLine>& named = accounting.latest.byNumber[number];
  for (std::size_t k = 0; k < named.size();) {
    if (named[k].name == name) {
      ++k;
      continue;
    }
    countLine(accounting, door, named[k].line, UnprovableCause::nameNotHeld);
    named.erase(named.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return named.empty() ? nullptr : &named.front();
}

void takeLaunch(Accounting& accounting, const JournalEventView& event, std::size_t line) {
  const DoorLine launch = doorLineOf(event, line);
  if (accounting.undecidedReset) {
    const NamedLine* before = namedLineOf(accounting.beforeReset, event.door, event.doorName);
    if (before != nullptr) {
      if (goesOnFrom(before->line, launch)) {
        resetHadNoEffect(accounting);
      } else {
        resetTookEffect(accounting);
      }
    }
  }
  NamedLine* place = takeRename(accounting, event.door, event.doorName);
  if (place == nullptr) {
    addNamedLine(accounting.latest, event.door, event.doorName, launch);
  } else {
    decideByNext(accounting, event.door, place->line, launch);
    place->line = launch;
  }
  const auto node = static_cast<std::size_t>(event.node);
  if (node >= accounting.nodeLaunches.size()) accounting.nodeLaunches.resize(node + 1);
  accounting.nodeLaunches[node] = NodeLaunch{true, line, event.door};
}

void takeNodeEvent(Accounting& accounting, const JournalEventView& event) {
  const auto node = static_cast<std::size_t>(event.node);
  if (node >= accounting.nodeLaunches.size()) return;
  NodeLaunch& launch = accounting.nodeLaunches[node];
  if (!launch.held) return;
  if (event.event == JournalEvent::failed && launch.door == event.door) {
    accounting.failedAfter.push_back(launch.line);
  }
  launch.held = false;
}

// A reset that no launch after it has decided: ZAINITM writes every count
// as 0, so a door launched before it and not since whose record, under
// the same name, holds more was not reset.
bool statisticsKeptCounts(const Accounting& accounting) {
  const StoredStatistics* statistics = accounting.statistics;
  if (statistics == nullptr) return false;
  const DoorLines& before = accounting.beforeReset;
  return std::any_of(before.numbers.begin(), before.numbers.end(), [&](int number) {
    const auto door = static_cast<std::size_t>(number);
    return std::any_of(
        before.byNumber[door].begin(), before.byNumber[door].end(), [&](const NamedLine& named) {
          return door > 0 && door < statistics->size() && (*statistics)[door].useCount > 0 &&
                 utf8FromCp437((*statistics)[door].storedName) == named.name;
        });
  });
}

// A door's latest line since the last reset, against its record.
void decideByStatistics(Accounting& accounting, int number, const NamedLine& named) {
  const StoredStatistics* statistics = accounting.statistics;
  const DoorLine& launch = named.line;
  const auto door = static_cast<std::size_t>(number);
  if (!launch.wholeCount) {
    countLine(accounting, number, launch, formCause(launch));
  } else if (statistics == nullptr) {
    countLine(accounting, number, launch, UnprovableCause::noStatistics);
  } else if (door >= statistics->size() || door == 0 ||
             utf8FromCp437((*statistics)[door].storedName) != named.name) {
    countLine(accounting, number, launch, UnprovableCause::nameNotHeld);
  } else if ((*statistics)[door].useCount < *launch.wholeCount) {
    leaveOut(accounting, number, launch, LeftOutCause::aboveStatistics);
  } else {
    giveVerdict(accounting, launch.line, number, true);
  }
}

void decideByStatistics(Accounting& accounting) {
  const DoorLines& latest = accounting.latest;
  for (const int number : latest.numbers) {
    for (const NamedLine& named : latest.byNumber[static_cast<std::size_t>(number)]) {
      decideByStatistics(accounting, number, named);
    }
  }
}

void markFailedCutBacks(Accounting& accounting) {
  std::vector<std::size_t>& failed = accounting.failedAfter;
  std::sort(failed.begin(), failed.end());
  for (LeftOutLaunch& launch : accounting.result.leftOut) {
    launch.failedCutBack = std::binary_search(failed.begin(), failed.end(), launch.line);
  }
}

}  // namespace

struct AccountingState {
  Accounting accounting;
};

JournalAccountant::JournalAccountant() = default;
JournalAccountant::~JournalAccountant() = default;
JournalAccountant::JournalAccountant(JournalAccountant&&) noexcept = default;
JournalAccountant& JournalAccountant::operator=(JournalAccountant&&) noexcept = default;

JournalAccountant startAccounting(AccountingVerdicts verdicts) {
  JournalAccountant accountant;
  accountant.state = std::make_unique<AccountingState>();
  accountant.state->accounting.verdicts = std::move(verdicts);
  return accountant;
}

void accountEvent(JournalAccountant& accountant, const JournalEventView& event, std::size_t line) {
  Accounting& accounting = accountant.state->accounting;
  switch (event.event) {
    case JournalEvent::reset:
      takeReset(accounting, line);
      return;
    case JournalEvent::launch:
      takeLaunch(accounting, event, line);
      return;
    case JournalEvent::end:
    case JournalEvent::failed:
      takeNodeEvent(accounting, event);
      return;
  }
}

JournalAccounting finishAccounting(JournalAccountant& accountant, JournalScan scan,
                                   const StoredStatistics* statistics) {
  Accounting& accounting = accountant.state->accounting;
  accounting.result.scan = std::move(scan);
  accounting.statistics = statistics;
  if (accounting.undecidedReset) {
    if (statisticsKeptCounts(accounting)) {
      resetHadNoEffect(accounting);
    } else {
      resetTookEffect(accounting);
    }
  }
  decideByStatistics(accounting);
  std::vector<LeftOutLaunch>& leftOut = accounting.result.leftOut;
  std::sort(leftOut.begin(), leftOut.end(),
            [](const LeftOutLaunch& a, const LeftOutLaunch& b) { return a.line < b.line; });
  markFailedCutBacks(accounting);
  return std::move(accounting.result);
}

JournalAccounting accountJournal(const JournalScanning& scanning,
                                 const std::function<const StoredStatistics*()>& statisticsAfter) {
  JournalAccountant accountant = startAccounting({});
  JournalScan scan = scanning([&accountant](const JournalEventView& event, std::size_t line) {
    accountEvent(accountant, event, line);
  });
  return finishAccounting(accountant, std::move(scan), statisticsAfter());
}

JournalAccounting accountJournal(std::string_view journal, const StoredStatistics* statistics) {
  return accountJournal(
      [journal](const NumberedTake& take) { return scanNumberedJournal(journal, take); },
      [statistics] { return statistics; });
}

JournalScan scanCountedJournal(const JournalScanning& scanning, const JournalAccounting& accounting,
                               const NumberedTake& take) {
  const std::vector<LeftOutLaunch>& leftOut = accounting.leftOut;
  const std::vector<std::size_t>& resets = accounting.resetsWithoutEffect;
  auto nextLeftOut = leftOut.begin();
  auto nextReset = resets.begin();
  return scanning([&](const JournalEventView& event, std::size_t line) {
    if (event.event == JournalEvent::launch) {
      while (nextLeftOut != leftOut.end() && nextLeftOut->line < line) ++nextLeftOut;
      if (nextLeftOut != leftOut.end() && nextLeftOut->line == line) return;
    } else if (event.event == JournalEvent::reset) {
      while (nextReset != resets.end() && *nextReset < line) ++nextReset;
      if (nextReset != resets.end() && *nextReset == line) return;
    }
    take(event, line);
  });
}

JournalScan scanCountedJournal(std::string_view journal, const JournalAccounting& accounting,
                               const NumberedTake& take) {
  return scanCountedJournal(
      [journal](const NumberedTake& all) { return scanNumberedJournal(journal, all); }, accounting,
      take);
}

JournalScan scanCountedJournal(std::string_view journal, const StoredStatistics* statistics,
                               const NumberedTake& take) {
  return scanCountedJournal(journal, accountJournal(journal, statistics), take);
}
