// The journal's reader (readJournal) over arbitrary bytes: it never reads
// more entries than the input has lines, takes nothing after the last line
// end, gives every entry a time of the ISO form, and every entry it reads,
// written again as its line, reads back as itself, so that the lines of
// all the entries, one after another, read back as those entries. The
// accounting of the launches leaves out only launch lines and passes over
// only reset lines, each named once, and its scan takes every other event.
// Read in blocks cut anywhere, the bytes give the same events, and every
// reading gives the events and the lines left out that the plain reader
// kept in the tests gives.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/journal.h"
#include "common/journalaccounting.h"
#include "fuzz/fuzz_support.h"
#include "tests/journal_reference.h"

namespace {

// "2026-12-24T16:07:35+01:00": digits where the pattern has 0.
bool hasIsoTimeForm(const std::string& time) {
  const std::string pattern = "0000-00-00T00:00:00+00:00";
  if (time.size() != pattern.size()) return false;
  for (std::size_t k = 0; k < time.size(); ++k) {
    const char byte = time[k];
    if (pattern[k] == '0') {
      if (byte < '0' || byte > '9') return false;
    } else if (pattern[k] == '+') {
      if (byte != '+' && byte != '-') return false;
    } else if (byte != pattern[k]) {
      return false;
    }
  }
  return true;
}

bool sameEntry(const JournalEntry& one, const JournalEntry& other) {
  return one.event == other.event && one.time == other.time && one.node == other.node &&
         one.door == other.door && one.doorName == other.doorName && one.caller == other.caller &&
         one.seconds == other.seconds && one.status == other.status &&
         one.failure == other.failure && one.location == other.location &&
         one.count == other.count && one.doorsReset == other.doorsReset &&
         one.process.id == other.process.id && one.process.startTicks == other.process.startTicks;
}

bool sameEntries(const std::vector<JournalEntry>& one, const std::vector<JournalEntry>& other) {
  return std::equal(one.begin(), one.end(), other.begin(), other.end(), sameEntry);
}

// The accounting against no statistics and against a table without records.
void checkAccounting(const std::string& text) {
  std::vector<std::size_t> launchLines;
  std::vector<std::size_t> resetLines;
  std::size_t events = 0;
  scanNumberedJournal(text, [&](const JournalEventView& event, std::size_t line) {
    ++events;
    if (event.event == JournalEvent::launch) launchLines.push_back(line);
    if (event.event == JournalEvent::reset) resetLines.push_back(line);
  });
  const StoredStatistics none(1);
  for (const StoredStatistics* statistics :
       {static_cast<const StoredStatistics*>(nullptr), &none}) {
    const JournalAccounting accounting = accountJournal(text, statistics);
    std::vector<std::size_t> leftOut;
    for (const LeftOutLaunch& launch : accounting.leftOut) leftOut.push_back(launch.line);
    require(std::is_sorted(leftOut.begin(), leftOut.end()) &&
                std::adjacent_find(leftOut.begin(), leftOut.end()) == leftOut.end(),
            "launches left out are named once each, in order");
    require(std::includes(launchLines.begin(), launchLines.end(), leftOut.begin(), leftOut.end()),
            "only launch lines are left out");
    const std::vector<std::size_t>& resets = accounting.resetsWithoutEffect;
    require(std::includes(resetLines.begin(), resetLines.end(), resets.begin(), resets.end()),
            "only reset lines are passed over as resets without effect");
    std::size_t taken = 0;
    scanCountedJournal(text, accounting,
                       [&taken](const JournalEventView&, std::size_t) { ++taken; });
    require(taken + leftOut.size() + resets.size() == events,
            "the counted scan takes every event but those left out");
  }
}

// One event as a text of its line number and parts.
std::string eventText(const JournalEventView& event, std::size_t line) {
  return std::to_string(line) + ":" + std::to_string(static_cast<int>(event.event)) + "|" +
         std::string(event.time) + "|" + std::to_string(event.node) + "|" +
         std::to_string(event.door) + "|" + std::string(event.doorName) + "|" +
         std::string(event.caller) + "|" + std::to_string(event.seconds) + "|" +
         std::to_string(event.status) + "|" + std::to_string(event.failure) + "|" +
         std::string(event.location) + "|" + std::string(event.count) + "|" +
         std::to_string(event.doorsReset) + "|" + std::to_string(event.process.id) + "|" +
         std::to_string(event.process.startTicks) + "\n";
}

bool sameScan(const JournalScan& one, const JournalScan& other) {
  return one.unreadLines == other.unreadLines && one.tornLines == other.tornLines &&
         one.tornLastLine == other.tornLastLine;
}

// Read in blocks of a few bytes, cut anywhere, the bytes give what they
// give held whole.
void checkBlocks(const std::string& text) {
  std::string whole;
  const JournalScan wholeScan =
      scanNumberedJournal(text, [&whole](const JournalEventView& event, std::size_t line) {
        whole += eventText(event, line);
      });
  std::string plain;
  const JournalScan plainScan =
      referenceScan(text, [&plain](const JournalEventView& event, std::size_t line) {
        plain += eventText(event, line);
      });
  require(whole == plain && sameScan(wholeScan, plainScan),
          "the reader gives what the plain reader gives");
  for (const std::size_t blockSize : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
    std::size_t offset = 0;
    std::string blocks;
    const JournalScan blockScan = scanJournalBlocks(
        [&](char* into, std::size_t room) {
          const std::size_t count = std::min(room, text.size() - offset);
          std::copy_n(text.data() + offset, count, into);
          offset += count;
          return count;
        },
        [&blocks](const JournalEventView& event, std::size_t line) {
          blocks += eventText(event, line);
        },
        blockSize);
    require(blocks == whole && sameScan(blockScan, wholeScan),
            "the bytes read in blocks give what they give held whole");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text = inputText(bytes, size);
  const JournalReading reading = readJournal(text);

  const auto lineEnds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  require(reading.tornLastLine == (!text.empty() && text.back() != '\n'),
          "the last line is torn exactly when the bytes do not end with a line end");
  require(reading.entries.size() + reading.unreadLines.size() <= lineEnds,
          "no more entries and unread lines than whole lines");
  require(std::is_sorted(reading.unreadLines.begin(), reading.unreadLines.end()) &&
              std::adjacent_find(reading.unreadLines.begin(), reading.unreadLines.end()) ==
                  reading.unreadLines.end(),
          "unread lines are named once each, in order");
  require(reading.unreadLines.empty() ||
              (reading.unreadLines.front() >= 1 && reading.unreadLines.back() <= lineEnds),
          "unread lines are whole lines of the input");

  const JournalReading whole = readJournal(text.substr(0, text.rfind('\n') + 1));
  require(!whole.tornLastLine && sameEntries(whole.entries, reading.entries) &&
              whole.unreadLines == reading.unreadLines,
          "nothing after the last line end is read");

  std::string written = kJournalHeader;
  for (const JournalEntry& entry : reading.entries) {
    require(hasIsoTimeForm(entry.time), "every entry's time has the ISO form");
    require(entry.node >= 0 && entry.door >= 0 && entry.seconds >= 0 && entry.status >= 0,
            "no entry holds a negative number");
    written += journalLine(entry);
  }
  const JournalReading again = readJournal(written);
  require(again.unreadLines.empty() && !again.tornLastLine,
          "the lines of the entries read are all read again");
  require(sameEntries(again.entries, reading.entries),
          "the lines of the entries read read back as those entries");
  checkAccounting(text);
  checkBlocks(text);
  return 0;
}
