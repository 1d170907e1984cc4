/*
 * Compares the stored records with the configured doors and turns the differences into findings.
 * The two name lists are aligned, reconciliationOf folds the aligned steps into renames, edits and
 * the shifts they cause, and the finding builders put these into words. When the lists cannot be
 * aligned, a comparison position by position takes the place of this. Positions count from 1,
 * since entry 0 of the records and of the door names is no door, so a position serves directly as
 * an index. A summary of what stays closes the findings on both paths.
 */
#include "tool/check/reconciliation.h"

#include <fmt/format.h>

#include <optional>

#include "common/cp437.h"
#include "common/textconv.h"
#include "tool/base/storedvalues.h"
#include "tool/check/namealignment.h"

namespace {

const std::string kStatisticsSubject = kStatisticsFileName;
const std::string kFreshStartAdvice =
    "Keep door names and their order as they were and add new doors at the end, or accept "
    "the fresh start";
// Beyond this many names removed and inserted the lists are told apart
// position by position.
constexpr std::size_t kMostAlignedSteps = 400;
// The doors named one by one in a finding; the rest are counted.
constexpr std::size_t kDoorsNamed = 3;

std::string quoted(const Text& text) { return "\"" + utf8FromCp437(text) + "\""; }

std::string counted(std::size_t count, const char* one, const char* many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

// A record the next launch drops because another door stands at its
// position: `stored` is where it is, `configured` where its door is now.
struct ShiftedRecord {
  std::size_t stored = 0;
  std::size_t configured = 0;
};

// Doors inserted into the list, or records whose door is gone, at one
// place, and the records of the doors after them that the shift costs.
struct ListEdit {
  NameStep step = NameStep::inserted;
  std::vector<std::size_t> positions;  // configured for inserted, stored for removed
  // Empty when no kept name after the edit has changed its position, which makes an insertion a
  // note instead of a warning.
  std::vector<ShiftedRecord> shifted;
};

struct Rename {
  std::size_t stored = 0;
  std::size_t configured = 0;
};

// Renames and edits in list order, each by its index in its own list.
struct Change {
  bool rename = false;
  std::size_t index = 0;
};

struct Reconciliation {
  std::vector<Rename> renames;
  std::vector<ListEdit> edits;
  std::vector<Change> changes;
  std::vector<std::size_t> added;         // doors after the last record, without a shift
  std::vector<std::size_t> pastLastDoor;  // removed records past the last door, at the end
  std::vector<ShiftedRecord> unexplained;
};

// Entry 0 is left out, so the first name returned is that of record 1. removedFinding looks names
// up by position and therefore makes its own copy with entry 0.
std::vector<Text> storedNamesOf(const StoredStatistics& stored) {
  std::vector<Text> names;
  names.reserve(stored.size());
  for (std::size_t k = 1; k < stored.size(); ++k) names.push_back(stored[k].storedName);
  return names;
}

std::vector<Text> configuredNamesOf(const Settings& settings) {
  const auto doors = static_cast<std::size_t>(lastDoor(settings.doorCount));
  return std::vector<Text>(settings.doorNames.begin() + 1,
                           settings.doorNames.begin() + 1 + static_cast<std::ptrdiff_t>(doors));
}

// The names removed and inserted between two names both lists keep.
struct Block {
  std::vector<std::size_t> removed;
  std::vector<std::size_t> inserted;
};

// A block: its first removals and insertions pair up as renames, the rest
// are one edit of the list. Returns the edit, if any, for the shifts after it.
ListEdit* closeBlock(Reconciliation& result, Block& block, bool last, std::size_t doors,
                     std::size_t records) {
  // Removals and insertions pair up from the front. Records 3 and 4 removed against door 3
  // inserted give one rename, 3 to 3, and one edit that removes record 4. After the pairs at most
  // one of the two lists has names left, so an edit is of one kind.
  const std::size_t pairs = std::min(block.removed.size(), block.inserted.size());
  for (std::size_t k = 0; k < pairs; ++k) {
    result.changes.push_back(Change{true, result.renames.size()});
    result.renames.push_back(Rename{block.removed[k], block.inserted[k]});
  }
  ListEdit edit;
  for (std::size_t k = pairs; k < block.removed.size(); ++k) {
    // No kept name follows the last block, so it can hold the end of the list. With 3 doors and 5
    // records, records 4 and 5 removed there are reported apart, because a higher door count would
    // keep them.
    if (last && block.removed[k] > doors) {
      result.pastLastDoor.push_back(block.removed[k]);
    } else {
      edit.step = NameStep::removed;
      edit.positions.push_back(block.removed[k]);
    }
  }
  for (std::size_t k = pairs; k < block.inserted.size(); ++k) {
    // An insertion beyond the last record pushes no record aside, so it is a new door and no edit.
    // Against records A, B, C the doors A, C, X still give an edit for X: it stands at 3, which is
    // not past record 3.
    if (last && block.inserted[k] > records) {
      result.added.push_back(block.inserted[k]);
    } else {
      edit.step = NameStep::inserted;
      edit.positions.push_back(block.inserted[k]);
    }
  }
  block = Block{};
  // Null tells the caller that the shift is unchanged: pairs alone move both lists on by the same
  // number of places.
  if (edit.positions.empty()) return nullptr;
  result.changes.push_back(Change{false, result.edits.size()});
  result.edits.push_back(edit);
  return &result.edits.back();
}

// Walks the alignment once: removed and inserted names gather in a block, and a kept name closes
// it. For records A, B, C, D and doors A, X, B, C, D, the name B closes the block holding door 2,
// and that edit gets the shifts 2 to 3, 3 to 4 and 4 to 5.
Reconciliation reconciliationOf(const std::vector<AlignedName>& aligned, std::size_t doors,
                                std::size_t records) {
  Reconciliation result;
  // An edit uses up at least one aligned name, so this room is enough and push_back does not move
  // the edits.
  result.edits.reserve(aligned.size());  // the shifts keep pointing at their edit
  Block block;
  ListEdit* shifting = nullptr;
  for (const AlignedName& name : aligned) {
    if (name.step == NameStep::removed) {
      block.removed.push_back(name.first);
      continue;
    }
    if (name.step == NameStep::inserted) {
      block.inserted.push_back(name.second);
      continue;
    }
    // A block without an edit leaves shifting as it was, so names after a mere rename still count
    // against the edit before it.
    if (ListEdit* edit = closeBlock(result, block, false, doors, records)) shifting = edit;
    // Equal positions cost nothing, even after an edit: an insertion and a later removal can
    // cancel out.
    if (name.first == name.second) continue;
    const ShiftedRecord shifted{name.first, name.second};
    if (shifting != nullptr) {
      shifting->shifted.push_back(shifted);
    } else {
      result.unexplained.push_back(shifted);
    }
  }
  closeBlock(result, block, true, doors, records);
  return result;
}

// "\"Word Hunt\" 7, \"Trivia\" 9 and 2 more": the records that lose launches.
std::string lossList(const StoredStatistics& stored, const std::vector<ShiftedRecord>& shifted) {
  std::string list;
  std::size_t named = 0;
  std::size_t more = 0;
  for (const ShiftedRecord& record : shifted) {
    const StoredRecord& lost = stored[record.stored];
    // Records without launches lose nothing and are neither named nor counted. Counts of 7, 0, 9,
    // 2, 4 and 1 name the records with 7, 9 and 2, then add "and 2 more".
    if (lost.useCount == 0) continue;
    if (named == kDoorsNamed) {
      ++more;
      continue;
    }
    list += fmt::format("{}{} {}", named == 0 ? "" : ", ", quoted(lost.storedName),
                        countText(lost.useCount));
    ++named;
  }
  if (more > 0) list += fmt::format(" and {} more", more);
  return list;
}

float launchesOf(const StoredStatistics& stored, const std::vector<ShiftedRecord>& shifted) {
  float sum = 0;
  for (const ShiftedRecord& record : shifted) sum += stored[record.stored].useCount;
  return sum;
}

// What the shift after an edit costs: "the 2 doors after it stand 1 place
// later than their records ... 16 launches are lost (...)".
std::string shiftText(const StoredStatistics& stored, const std::vector<ShiftedRecord>& shifted,
                      const char* lostWord) {
  const std::size_t doors = shifted.size();
  // The list must not be empty. Its first record speaks for the others: up to the next edit both
  // lists move on in step, so they are off by the same number of places.
  const ShiftedRecord& first = shifted.front();
  // Positions are unsigned, so the smaller is taken from the larger: stored 4 and configured 5 is
  // 1 place later, stored 3 and configured 2 is 1 place earlier.
  const bool later = first.configured > first.stored;
  const std::size_t places =
      later ? first.configured - first.stored : first.stored - first.configured;
  std::string text = fmt::format(
      "the {} after it {} {} {} than {} in ZALTO.STA, so at the next launch {} afresh",
      counted(doors, "door", "doors"), doors == 1 ? "stands" : "stand",
      counted(places, "place", "places"), later ? "later" : "earlier",
      doors == 1 ? "its record" : "their records", doors == 1 ? "it starts" : "they start");
  const float lost = launchesOf(stored, shifted);
  // Without launches the clause on the loss is left out. The caller passes " more" as lostWord
  // when it has already counted launches of removed records, which gives "3 more launches are
  // lost".
  if (lost > 0) {
    text += fmt::format(": {}{} {} {} lost ({})", countText(lost), lostWord,
                        lost == 1 ? "launch" : "launches", lost == 1 ? "is" : "are",
                        lossList(stored, shifted));
  }
  return text;
}

std::string namesText(const std::vector<Text>& names, const std::vector<std::size_t>& positions) {
  std::string text;
  for (std::size_t k = 0; k < positions.size() && k < kDoorsNamed; ++k) {
    text += (k == 0 ? "" : ", ") + quoted(names[positions[k]]);
  }
  if (positions.size() > kDoorsNamed) {
    text += fmt::format(" and {} more", positions.size() - kDoorsNamed);
  }
  return text;
}

// The first and last position are enough, because no kept name lies between the positions of one
// edit: 4, 5 and 6 read "doors 4 to 6". The list must not be empty.
std::string doorsText(const std::vector<std::size_t>& positions) {
  if (positions.size() == 1) return fmt::format("door {}", positions.front());
  return fmt::format("doors {} to {}", positions.front(), positions.back());
}

Finding insertedFinding(const Settings& settings, const StoredStatistics& stored,
                        const ListEdit& edit) {
  const std::size_t count = edit.positions.size();
  const std::vector<Text> names(settings.doorNames.begin(), settings.doorNames.end());
  std::string text = fmt::format("{} {} inserted as {}", namesText(names, edit.positions),
                                 count == 1 ? "is" : "are", doorsText(edit.positions));
  if (edit.shifted.empty()) {
    return Finding{Severity::note, fmt::format("door {}", edit.positions.front()),
                   text + (count == 1 ? ": it starts" : ": they start") + " at 0 launches", 0, ""};
  }
  return Finding{Severity::warning, fmt::format("door {}", edit.positions.front()),
                 text + ": " + shiftText(stored, edit.shifted, ""), 0, kFreshStartAdvice};
}

Finding removedFinding(const StoredStatistics& stored, const ListEdit& edit) {
  std::vector<Text> names;
  names.reserve(stored.size());
  for (const StoredRecord& record : stored) names.push_back(record.storedName);
  const std::size_t count = edit.positions.size();
  std::string text = fmt::format("{}, {} in ZALTO.STA, {} no longer in ZALTOM.CFG",
                                 namesText(names, edit.positions), doorsText(edit.positions),
                                 count == 1 ? "is" : "are");
  // Two losses are kept apart: the launches of the removed records themselves, and those of the
  // records after them. With 5 of its own and 16 after it, the text says "its 5 launches are
  // dropped" and then "16 more launches are lost".
  float own = 0;
  for (const std::size_t position : edit.positions) own += stored[position].useCount;
  if (own > 0) {
    text += fmt::format(": {} {} {} dropped at the next launch", count == 1 ? "its" : "their",
                        launchesText(own), own == 1 ? "is" : "are");
  }
  if (!edit.shifted.empty()) {
    text += "; " + shiftText(stored, edit.shifted, own > 0 ? " more" : "");
  }
  return Finding{Severity::warning, kStatisticsSubject, text, 0,
                 edit.shifted.empty() ? "" : kFreshStartAdvice};
}

// Both names are compared in upper case and without blanks at the end, so "Trivia " and "TRIVIA"
// count as alike. It is asked about a rename, two names the alignment did not match, to choose the
// wording.
bool differsInCaseOrBlanks(const Text& a, const Text& b) {
  const auto trimmed = [](Text text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  return upperCased(trimmed(a)) == upperCased(trimmed(b));
}

std::string lostClause(float count) {
  if (count == 0) return "";
  return " and its " + launchesText(count) + " are lost";
}

Finding renameFinding(const Settings& settings, const StoredStatistics& stored,
                      const Rename& rename) {
  // The door name comes from the configured position and the launches from the stored one; after a
  // shift the two positions differ.
  const Text name(settings.doorNames[rename.configured]);
  const StoredRecord& record = stored[rename.stored];
  std::string text;
  if (differsInCaseOrBlanks(name, record.storedName)) {
    text = fmt::format(
        "{} is stored as {}, which differs only in letter case or blanks at the end: at the "
        "next launch it starts afresh{}",
        quoted(name), quoted(record.storedName), lostClause(record.useCount));
  } else {
    text = fmt::format("{} is stored as {}: renamed, it starts afresh at the next launch{}",
                       quoted(name), quoted(record.storedName), lostClause(record.useCount));
  }
  return Finding{Severity::warning, fmt::format("door {}", rename.configured), text, 0,
                 kFreshStartAdvice};
}

// The positions must be in rising order and at least one, as the front one is named as the start
// of the range.
Finding pastLastDoorFinding(const StoredStatistics& stored,
                            const std::vector<std::size_t>& records) {
  const std::size_t first = records.front();
  return Finding{
      Severity::warning, kStatisticsSubject,
      fmt::format("holds {} past the last door (door {}, {}, on): the next launch drops {}",
                  counted(records.size(), "record", "records"), first,
                  quoted(stored[first].storedName), records.size() == 1 ? "it" : "them"),
      0, "Raise the door count on line 3 of ZALTOM.CFG to keep them"};
}

// Lists too far apart to align: the records at positions that now hold
// another name, in one finding.
Finding mismatchFinding(const StoredStatistics& stored, const std::vector<ShiftedRecord>& records) {
  return Finding{
      Severity::warning, kStatisticsSubject,
      fmt::format("{} no longer {} the name of the door at {} position, so at the "
                  "next launch {} afresh{}",
                  counted(records.size(), "record", "records"),
                  records.size() == 1 ? "has" : "have", records.size() == 1 ? "its" : "their",
                  records.size() == 1 ? "it starts" : "they start",
                  launchesOf(stored, records) > 0
                      ? ": " + launchesText(launchesOf(stored, records)) + " are lost"
                      : ""),
      0, kFreshStartAdvice};
}

std::vector<ShiftedRecord> mismatchesByPosition(const Settings& settings,
                                                const StoredStatistics& stored) {
  std::vector<ShiftedRecord> records;
  const auto doors = static_cast<std::size_t>(lastDoor(settings.doorCount));
  // Stops at the end of the shorter list; the caller reports what lies beyond it. Both positions
  // of a pair are k, since without an alignment nothing tells where a door went.
  for (std::size_t k = 1; k < stored.size() && k <= doors; ++k) {
    if (!keptAtNextLaunch(settings, stored, k)) records.push_back(ShiftedRecord{k, k});
  }
  return records;
}

void addNewDoorNotes(const Settings& settings, const std::vector<std::size_t>& doors,
                     std::vector<Finding>& findings) {
  for (const std::size_t door : doors) {
    findings.push_back(Finding{
        Severity::note, fmt::format("door {}", door),
        quoted(Text(settings.doorNames[door])) + " has no record yet: it starts at 0 launches", 0,
        ""});
  }
}

}  // namespace

std::string launchesText(float count) {
  return countText(count) + (count == 1 ? " launch" : " launches");
}

// A door beyond either list gives false, and testing the bounds first keeps both indexes in range.
bool keptAtNextLaunch(const Settings& settings, const StoredStatistics& stored, std::size_t door) {
  return door < stored.size() && door < settings.doorNames.size() &&
         stored[door].storedName == settings.doorNames[door];
}

void addReconciliationFindings(const Settings& settings, const StoredStatistics& stored,
                               std::vector<Finding>& findings) {
  const auto doors = static_cast<std::size_t>(lastDoor(settings.doorCount));
  // Entry 0 is taken off the count. The records must hold at least that entry, as 0 - 1 would wrap
  // to a huge number.
  const std::size_t records = stored.size() - 1;
  std::size_t kept = 0;
  // Counted by position, apart from the alignment, as that is how a launch decides. For records A,
  // B, C, D and doors A, X, B, C, D this gives 1, and the summary reads "4 records; the statistics
  // stay for 1 of 5 doors".
  for (std::size_t k = 1; k <= doors && k <= records; ++k) {
    if (keptAtNextLaunch(settings, stored, k)) ++kept;
  }
  const std::optional<std::vector<AlignedName>> aligned =
      alignedNames(storedNamesOf(stored), configuredNamesOf(settings), kMostAlignedSteps);
  if (!aligned) {
    const std::vector<ShiftedRecord> mismatched = mismatchesByPosition(settings, stored);
    if (!mismatched.empty()) findings.push_back(mismatchFinding(stored, mismatched));
    std::vector<std::size_t> added;
    // With 5 records and 8 doors this gives 6, 7 and 8. The loop for records past the last door
    // then finds none, as one list at most is the longer.
    for (std::size_t k = records + 1; k <= doors; ++k) added.push_back(k);
    addNewDoorNotes(settings, added, findings);
    std::vector<std::size_t> past;
    for (std::size_t k = doors + 1; k <= records; ++k) past.push_back(k);
    if (!past.empty()) findings.push_back(pastLastDoorFinding(stored, past));
  } else {
    const Reconciliation result = reconciliationOf(*aligned, doors, records);
    // The changes hold renames and edits in the order of the lists, which a loop over each kind
    // would lose.
    for (const Change& change : result.changes) {
      if (change.rename) {
        findings.push_back(renameFinding(settings, stored, result.renames[change.index]));
        continue;
      }
      const ListEdit& edit = result.edits[change.index];
      findings.push_back(edit.step == NameStep::inserted ? insertedFinding(settings, stored, edit)
                                                         : removedFinding(stored, edit));
    }
    if (!result.unexplained.empty())
      findings.push_back(mismatchFinding(stored, result.unexplained));
    addNewDoorNotes(settings, result.added, findings);
    if (!result.pastLastDoor.empty()) {
      findings.push_back(pastLastDoorFinding(stored, result.pastLastDoor));
    }
  }
  findings.push_back(Finding{
      Severity::good, kStatisticsSubject,
      fmt::format("{}; the statistics stay for {} of {} at the next launch",
                  counted(records, "record", "records"), kept, counted(doors, "door", "doors")),
      0, ""});
}
