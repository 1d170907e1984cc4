// The journal's lines, written and read back, and its appending inside a
// run on the fake platform.
#include "common/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/journal_reference.h"
#include "tests/test_support.h"

namespace {

// Checks the journal's text format first and its file handling second. The format tests turn
// entries into lines with journalLine and give such lines, whole or damaged, to readJournal, so
// that writer and reader are held to one layout of fields parted by tabs. The appending tests put
// a ready line into a file on a FakePlatform inside runOnFake and look at the bytes and the open
// handles once the run is over. The order there is appendJournalLine, then keepJournalLine, and a
// run that fails between the two must leave the file as it was.
constexpr const char* kJournal = "\\BBS\\ZALTO.LOG";

// Only the offset varies; the fixed date and clock time let the expected texts be written out in
// full.
LocalTime someTime(int utcOffsetMinutes) {
  LocalTime time;
  time.date = CalendarDate{2026, 12, 24};
  time.hour = 16;
  time.minute = 7;
  time.second = 35;
  time.utcOffsetMinutes = utcOffsetMinutes;
  return time;
}

TEST(JournalLines, TimesWithTheirOffset) {
  const std::pair<int, const char*> cases[] = {
      {60, "+01:00"},  {-270, "-04:30"}, {0, "+00:00"},    {345, "+05:45"},
      {-30, "-00:30"}, {-1, "-00:01"},   {-720, "-12:00"}, {840, "+14:00"},
  };
  for (const auto& [minutes, offset] : cases) {
    EXPECT_EQ(isoTimeText(someTime(minutes)), std::string("2026-12-24T16:07:35") + offset);
  }
}

TEST(JournalLines, EachEventWrittenAndReadBack) {
  JournalEntry launch = launchEntry(someTime(60), 1, 3, "Caf\x82 Trivia", "", "6");
  EXPECT_EQ(journalLine(launch),
            "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tCaf\xC3\xA9 Trivia\tPELVARIN SOFTWARE\t6\n");
  JournalEntry end;
  end.event = JournalEvent::end;
  end.time = "2026-12-24T16:20:09+01:00";
  end.node = 1;
  end.door = 3;
  end.seconds = 754;
  end.status = 143;
  EXPECT_EQ(journalLine(end), "2026-12-24T16:20:09+01:00\tend\t1\t3\t754\t143\n");
  const JournalEntry reset = resetEntry(someTime(60), 16);
  EXPECT_EQ(journalLine(reset), "2026-12-24T16:07:35+01:00\treset\t\t\t16\n");
  const JournalEntry failed = failedEntry(someTime(-270), 12, 16383, 53, "0001:0003");
  EXPECT_EQ(journalLine(failed), "2026-12-24T16:07:35-04:30\tfailed\t12\t16383\t53\t0001:0003\n");

  const JournalReading read =
      readJournal(std::string(kJournalHeader) + journalLine(reset) + journalLine(launch) +
                  journalLine(end) + journalLine(failed));
  ASSERT_EQ(read.entries.size(), 4u);
  EXPECT_EQ(read.entries[3].event, JournalEvent::failed);
  EXPECT_EQ(read.entries[3].node, 12);
  EXPECT_EQ(read.entries[3].door, 16383);
  EXPECT_EQ(read.entries[3].failure, 53);
  EXPECT_EQ(read.entries[3].location, "0001:0003");
  EXPECT_EQ(read.entries[0].event, JournalEvent::reset);
  EXPECT_EQ(read.entries[1].doorName, "Caf\xC3\xA9 Trivia");
  EXPECT_EQ(read.entries[1].caller, "PELVARIN SOFTWARE");
  EXPECT_EQ(read.entries[2].seconds, 754);
  EXPECT_EQ(read.entries[2].status, 143);
  EXPECT_TRUE(read.unreadLines.empty());
  EXPECT_FALSE(read.tornLastLine);
}

// An entry read from a line of an earlier build, without the launch's
// count or the reset's number of records, gives that very line again.
TEST(JournalLines, EntriesOfEarlierLinesWriteThoseLines) {
  for (const std::string line : {"2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\n",
                                 "2026-12-24T08:00:00+01:00\treset\t\t\n"}) {
    SCOPED_TRACE(line);
    const JournalReading read = readJournal(line);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(journalLine(read.entries[0]), line);
  }
}

// zalto launch names its door's process after the count, and the reader
// takes it back; fields there that are not an id and a start are left as
// a later version's, the launch read without a process.
TEST(JournalLines, ALaunchNamesItsDoorsProcess) {
  const JournalEntry launch =
      launchEntry(someTime(60), 1, 3, "Chess", "ANN", "6", DoorProcess{4194304, 123456789012});
  const std::string line = journalLine(launch);
  EXPECT_EQ(line,
            "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\t6\t4194304\t123456789012\n");
  const std::string counted = "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\t6";
  const struct {
    std::string line;
    DoorProcess process;
  } cases[] = {
      {line, {4194304, 123456789012}},
      {counted + "\t77\t0\tlater\n", {77, 0}},
      {counted + "\n", {}},
      {counted + "\t77\n", {}},
      {counted + "\t0\t5\n", {}},
      {counted + "\t-77\t5\n", {}},
      {counted + "\t77\tsoon\n", {}},
      {counted + "\t12345678\t5\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const JournalReading read = readJournal(c.line);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].count, "6");
    EXPECT_EQ(read.entries[0].process.id, c.process.id);
    EXPECT_EQ(read.entries[0].process.startTicks, c.process.startTicks);
  }
  // Only after a count: a line of an earlier build has none to follow.
  JournalEntry uncounted = launch;
  uncounted.count.clear();
  EXPECT_EQ(journalLine(uncounted), "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\n");
}

// A control byte in a name is shown as its graphic form, never as a tab or
// a line end that would break the line into other fields or lines.
TEST(JournalLines, NoNameBreaksItsLine) {
  const std::string line =
      journalLine(launchEntry(someTime(0), 2, 1, "A\tB\nC\rD", "E\x1B", "1E+07"));
  EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_EQ(readJournal(line).entries.size(), 1u);
}

// What a reader cannot read is left out and counted; fields a later
// version adds are left alone, and so are its events.
TEST(JournalLines, WhatCannotBeReadIsLeftOut) {
  const std::string good = "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\n";
  enum Reading { read, passedOver, unread };
  const struct {
    const char* what;
    std::string line;
    Reading reading;
  } cases[] = {
      {"a later field", "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\t6\tmore\n", read},
      {"an end with a later field", "2026-12-24T16:07:35+01:00\tend\t1\t3\t5\t0\tx\n", read},
      {"a failed launch with a later field",
       "2026-12-24T16:07:35+01:00\tfailed\t1\t3\t9\t0001:0005\tx\n", read},
      {"a note", "# kept by the operator\n", passedOver},
      {"an empty line", "\n", passedOver},
      {"an event of a later version", "2026-12-24T16:07:35+01:00\tpause\t1\t3\n", passedOver},
      {"a later event with fields of its own", "2026-12-24T16:07:35+01:00\tfuture\tx\n",
       passedOver},
      {"a later event alone", "2026-12-24T16:07:35+01:00\tfuture\n", passedOver},
      {"an event word in capitals", "2026-12-24T16:07:35+01:00\tPause\t1\t3\n", unread},
      {"an event word with a digit", "2026-12-24T16:07:35+01:00\tend2\t1\t3\n", unread},
      {"no event word", "2026-12-24T16:07:35+01:00\t\t1\t3\n", unread},
      {"a later event without a time", "yesterday\tpause\t1\t3\n", unread},
      {"a launch without its caller", "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\n", unread},
      {"a failed launch without its location", "2026-12-24T16:07:35+01:00\tfailed\t1\t3\t9\n",
       unread},
      {"a failed launch with a location of lower-case digits",
       "2026-12-24T16:07:35+01:00\tfailed\t1\t3\t9\t000a:0005\n", unread},
      {"a failed launch with a short location", "2026-12-24T16:07:35+01:00\tfailed\t1\t3\t9\t1:5\n",
       unread},
      {"a failure that is no number", "2026-12-24T16:07:35+01:00\tfailed\t1\t3\tnine\t0001:0005\n",
       unread},
      {"no offset", "2026-12-24T16:07:35\tlaunch\t1\t3\tChess\tANN\n", unread},
      {"a NUL in the time",
       std::string("2026-12-24T16:07:3") + '\0' + "+01:00\tlaunch\t1\t3\tC\tA\n", unread},
      {"a negative node", "2026-12-24T16:07:35+01:00\tlaunch\t-1\t3\tChess\tANN\n", unread},
      {"seconds that are no number", "2026-12-24T16:07:35+01:00\tend\t1\t3\tx\t0\n", unread},
      {"a line of a megabyte", std::string(1 << 20, 'x') + "\n", unread},
      {"a count in exponent form", "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tC\tA\t1.234568E+07\n",
       read},
      {"a count below one", "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tC\tA\t-.5\n", read},
      {"a count that is no number", "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tC\tA\tsix\n", unread},
      {"a count's exponent without its sign",
       "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tC\tA\t1E07\n", unread},
      {"a count of two points", "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tC\tA\t1.2.3\n", unread},
      {"an empty count", "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tC\tA\t\n", unread},
      {"a reset with the doors reset", "2026-12-24T16:07:35+01:00\treset\t\t\t12\n", read},
      {"a reset whose doors are no number", "2026-12-24T16:07:35+01:00\treset\t\t\tall\n", unread},
      {"a leap day", "2024-02-29T16:07:35+01:00\tend\t1\t3\t5\t0\n", read},
      {"month 13", "2026-13-24T16:07:35+01:00\tend\t1\t3\t5\t0\n", unread},
      {"day 45", "2026-12-45T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\n", unread},
      {"February 29th of a common year", "2026-02-29T16:07:35+01:00\tend\t1\t3\t5\t0\n", unread},
      {"hour 99", "2026-12-24T99:07:35+01:00\tfailed\t1\t3\t9\t0001:0005\n", unread},
      {"minute 60", "2026-12-24T16:60:35+01:00\treset\t\t\n", unread},
      {"an offset of 25 hours", "2026-12-24T16:07:35+25:00\tend\t1\t3\t5\t0\n", unread},
      {"a later event at an impossible time", "2026-12-45T16:07:35+01:00\tpause\t1\t3\n", unread},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    bytes += c.line;
    bytes += good;
    const JournalReading reading = readJournal(bytes);
    EXPECT_EQ(reading.entries.size(), c.reading == read ? 3u : 2u);
    EXPECT_EQ(reading.unreadLines,
              c.reading == unread ? std::vector<std::size_t>{2} : std::vector<std::size_t>{});
  }
  const JournalReading torn = readJournal(good + "2026-12-24T16:08:00+01:00\tlaunch\t1");
  EXPECT_EQ(torn.entries.size(), 1u);
  EXPECT_TRUE(torn.tornLastLine);
  EXPECT_TRUE(torn.unreadLines.empty());
}

// The fields of this version: a launch's count and the doors a reset
// reset; lines of earlier builds have neither.
TEST(JournalLines, TheCountAndTheDoorsReset) {
  const JournalReading read =
      readJournal(std::string("#zalto-journal\t2\n") +
                  "2026-12-24T08:00:00+01:00\treset\t\t\t16\n"
                  "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\t1E+07\n"
                  "2026-12-24T08:00:00+01:00\treset\t\t\n"
                  "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\n");
  ASSERT_EQ(read.entries.size(), 4u);
  EXPECT_EQ(read.entries[0].doorsReset, 16);
  EXPECT_EQ(read.entries[1].count, "1E+07");
  EXPECT_EQ(read.entries[2].doorsReset, -1);
  EXPECT_EQ(read.entries[3].count, "");
}

// A line followed by the torn note is a fragment a killed run left, which
// the next launch ended: left out whatever it holds, never unreadable, and
// only the line right before the note.
TEST(JournalLines, ALineBeforeTheTornNoteIsLeftOut) {
  const std::string launch = "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tJOHN Q CALLER\t5\n";
  const std::string note = "#torn\tthe line above was cut short\n";
  const JournalReading read = readJournal(
      "#zalto-journal\t2\n" + launch +
      "2026-12-24T16:08:00+01:00\tlaunch\t2\t3\tChess\tJOHN Q CAL\n" + note + "2026-12-24T16\n" +
      note + "#kept by the operator\n" + note + launch + "\n" + note + launch);
  EXPECT_EQ(read.tornLines, (std::vector<std::size_t>{3, 5}));
  EXPECT_TRUE(read.unreadLines.empty());
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[1].caller, "JOHN Q CALLER");
}

// One event's parts as a line of text.
std::string eventText(const JournalEventView& event) {
  return std::to_string(static_cast<int>(event.event)) + "|" + std::string(event.time) + "|" +
         std::to_string(event.node) + "|" + std::to_string(event.door) + "|" +
         std::string(event.doorName) + "|" + std::string(event.caller) + "|" +
         std::to_string(event.seconds) + "|" + std::to_string(event.status) + "|" +
         std::to_string(event.failure) + "|" + std::string(event.location) + "|" +
         std::string(event.count) + "|" + std::to_string(event.doorsReset) + "|" +
         std::to_string(event.process.id) + "|" + std::to_string(event.process.startTicks) + "\n";
}

// What a scan hands on, as one text: each event's line number and parts,
// then what it left out.
std::string scanText(const std::function<JournalScan(const NumberedTake&)>& scanning) {
  std::string text;
  const JournalScan scan = scanning([&text](const JournalEventView& event, std::size_t line) {
    text += std::to_string(line) + ":" + eventText(event);
  });
  for (const std::size_t line : scan.unreadLines) text += "unread " + std::to_string(line) + "\n";
  for (const std::size_t line : scan.tornLines) text += "torn " + std::to_string(line) + "\n";
  if (scan.tornLastLine) text += "torn last line\n";
  return text;
}

const std::string kLaunchLine = "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\t5\n";
const std::string kTornNoteLine = "#torn\tthe line above was cut short\n";
const std::string kLongLine =
    "2026-12-24T16:07:36+01:00\tlaunch\t2\t4\t" + std::string(300, 'L') + "\tBOB\t1\n";

// Journals whose lines a block may cut anywhere: in a line, in a line end,
// between a line and the torn note after it, in a line longer than the
// block; with and without a last line cut short.
std::vector<std::string> journalsToCut() {
  const std::string lines = std::string(kJournalHeader) + kLaunchLine +
                            "2026-12-24T16:08:00+01:00\tlaunch\t2\t3\tChe\n" + kTornNoteLine +
                            "2026-12-24T16:09:00+01:00\tend\t1\t3\t64\t0\n" + "not a line\n" +
                            "\n" + "2026-12-24T16:10:00+01:00\tpause\t1\t3\n" + kTornNoteLine +
                            "# kept\n" + "2026-12-24T16:11:00+01:00\treset\t\t\t12\n" + kLongLine +
                            "2026-12-24T16:12:00+01:00\tfailed\t1\t3\t9\t0001:0005\n" + kLaunchLine;
  std::string many;
  for (int k = 0; k < 200; ++k) many += kLaunchLine;
  return {lines,
          lines + "2026-12-24T16:13:00+01:00\tlau",
          lines + kTornNoteLine,
          many,
          std::string(),
          "no line end",
          "\n" + kLaunchLine,
          kLaunchLine + "#torn"};
}

constexpr std::size_t kBlockSizes[] = {1, 2, 3, 7, 40, 128, 400, 100000};

// The journal read in blocks gives what it gives held whole, and the block
// stays as large as it was asked to be while no line is longer.
TEST(JournalLines, ReadInBlocksAsHeldWhole) {
  for (const std::string& bytes : journalsToCut()) {
    std::size_t longest = 0;
    for (std::size_t start = 0; start < bytes.size();) {
      const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
      longest = std::max(longest, end + 1 - start);
      start = end + 1;
    }
    const std::string whole =
        scanText([&bytes](const NumberedTake& take) { return scanNumberedJournal(bytes, take); });
    for (const std::size_t blockSize : kBlockSizes) {
      SCOPED_TRACE(blockSize);
      std::size_t offset = 0;
      std::size_t largestRoom = 0;
      const JournalSource source = [&](char* into, std::size_t room) {
        largestRoom = std::max(largestRoom, room);
        const std::size_t count = std::min(room, bytes.size() - offset);
        std::copy_n(bytes.data() + offset, count, into);
        offset += count;
        return count;
      };
      EXPECT_EQ(scanText([&](const NumberedTake& take) {
                  return scanJournalBlocks(source, take, blockSize);
                }),
                whole);
      if (blockSize >= 2 * longest) {
        EXPECT_LE(largestRoom, blockSize);
      }
    }
  }
}

// Read from its end, the journal gives the events it gives held whole, the
// last first, and no more than the scan asks for.
TEST(JournalLines, ReadFromTheEndAsHeldWhole) {
  for (const std::string& bytes : journalsToCut()) {
    std::vector<std::string> events;
    scanJournal(bytes,
                [&events](const JournalEventView& event) { events.push_back(eventText(event)); });
    for (const std::size_t blockSize : kBlockSizes) {
      for (const std::size_t wanted : {std::size_t{1}, std::size_t{3}, events.size() + 1}) {
        SCOPED_TRACE(std::to_string(blockSize) + " " + std::to_string(wanted));
        const JournalEndSource source = endSourceOf(bytes);
        std::vector<std::string> fromEnd;
        scanJournalFromEnd(
            source,
            [&](const JournalEventView& event) {
              fromEnd.push_back(eventText(event));
              return fromEnd.size() < wanted;
            },
            blockSize);
        const std::size_t taken = std::min(wanted, events.size());
        EXPECT_EQ(fromEnd, std::vector<std::string>(events.rbegin(), events.rbegin() + taken));
      }
    }
  }
}

// Lines of every kind a journal may hold, put together at random from
// parts that are each right or wrong in one way: times no clock gives,
// dates next to the last date read, event words near the known ones,
// numbers at the edges of what is read, fields missing or added, carriage
// returns, notes, torn notes, bytes of no text.
std::size_t randomBelow(std::mt19937& random, std::size_t count) {
  return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
}

// The first part, right, more often than not; else any of them.
std::string randomPart(std::mt19937& random, const std::vector<std::string>& parts) {
  return parts[randomBelow(random, 2) == 0 ? 0 : randomBelow(random, parts.size())];
}

std::string randomTime(std::mt19937& random) {
  const std::vector<std::string> dates = {
      "2026-12-24", "2026-12-25", "2024-02-29", "2026-02-29", "1900-02-29", "2000-02-29",
      "2026-04-31", "2026-04-30", "2026-13-01", "2026-00-10", "2026-12-00", "2026-12-32",
      "0000-01-01", "9999-12-31", "2026-1a-24", "2026/12/24", "2026-12-2",  "2026-12-240"};
  const std::vector<std::string> clocks = {"T16:07:35", "T23:59:60", "T23:59:61", "T24:00:00",
                                           "T99:07:35", "T16:60:35", "t16:07:35", "T16-07-35",
                                           "T16:07:3x", "T00:00:00"};
  const std::vector<std::string> offsets = {"+01:00", "-04:30", "+14:00", "+23:59",
                                            "+24:00", "-00:60", "*01:00", "+01-00",
                                            "+1:00",  "",       "Z"};
  return randomPart(random, dates) + randomPart(random, clocks) + randomPart(random, offsets);
}

// The fields after the event word of a line of each event, right.
std::vector<std::string> fieldsAfter(const std::string& word) {
  if (word == "launch") return {"1", "3", "Chess", "ANN", "6", "4242", "123456789"};
  if (word == "end") return {"1", "3", "754", "0"};
  if (word == "failed") return {"1", "3", "9", "0001:0005"};
  if (word == "reset") return {"", "", "16"};
  return {"1", "3"};
}

std::string randomLine(std::mt19937& random) {
  const std::vector<std::string> words = {"launch", "end",    "reset",   "failed", "pause",
                                          "lunch",  "launc",  "launchx", "Launch", "fail",
                                          "ended",  "resets", "",        "end2",   "failes"};
  const std::vector<std::string> wrongs = {"0",
                                           "16383",
                                           "99999",
                                           "100000",
                                           "-0",
                                           "-00",
                                           "-",
                                           "-5",
                                           "+1",
                                           " 1",
                                           "1 ",
                                           "",
                                           "x",
                                           "00001",
                                           "1E+07",
                                           "-.5",
                                           "1.2.3",
                                           "1E07",
                                           ".",
                                           "1.234568E+07",
                                           "E+07",
                                           "-1E-05",
                                           "1E+",
                                           "0001:0005",
                                           "000a:0005",
                                           "1:5",
                                           "Caf\xC3\xA9",
                                           "1234567",
                                           "12345678",
                                           "999999999999999999",
                                           "1000000000000000000",
                                           "99999999999999999",
                                           "9999999999999999",
                                           "\r",
                                           "a\rb",
                                           std::string(1, '\0'),
                                           "\xFF\xFE",
                                           "#torn"};
  switch (randomBelow(random, 16)) {
    case 0:
      return "#torn\tthe line above was cut short";
    case 1:
      return "#torn";
    case 2:
      return "# kept";
    case 3:
      return "";
    case 4:
      return randomTime(random);
    default:
      break;
  }
  const std::string& word = words[randomBelow(random, 2) == 0 ? randomBelow(random, 4)
                                                              : randomBelow(random, words.size())];
  std::vector<std::string> fields = fieldsAfter(word);
  fields.resize(randomBelow(random, fields.size() + 1));
  if (!fields.empty() && randomBelow(random, 2) == 0) {
    fields[randomBelow(random, fields.size())] = wrongs[randomBelow(random, wrongs.size())];
  }
  if (randomBelow(random, 4) == 0) fields.push_back(wrongs[randomBelow(random, wrongs.size())]);
  std::string line = randomTime(random) + "\t" + word;
  for (const std::string& field : fields) line += "\t" + field;
  if (randomBelow(random, 8) == 0) line += "\r";
  return line;
}

// The events a scan takes, and what it leaves out, the same for the
// plain reader kept in the tests and for every way the journal is read:
// held whole, in blocks cut at every place, from its end.
TEST(JournalLines, EveryReadingGivesThePlainReadersVerdicts) {
  std::mt19937 random(36);
  for (int journal = 0; journal < 300; ++journal) {
    std::string bytes = kJournalHeader;
    const int lineCount = std::uniform_int_distribution<int>(0, 30)(random);
    for (int line = 0; line < lineCount; ++line) bytes += randomLine(random) + "\n";
    if (journal % 3 == 0) bytes += randomLine(random);
    SCOPED_TRACE(bytes);
    const std::string expected =
        scanText([&bytes](const NumberedTake& take) { return referenceScan(bytes, take); });
    EXPECT_EQ(
        scanText([&bytes](const NumberedTake& take) { return scanNumberedJournal(bytes, take); }),
        expected);
    const std::size_t largestBlock = journal < 20 ? bytes.size() + 1 : 8;
    for (std::size_t blockSize = 1; blockSize <= largestBlock; ++blockSize) {
      std::size_t offset = 0;
      const JournalSource source = [&](char* into, std::size_t room) {
        const std::size_t count = std::min(room, bytes.size() - offset);
        std::copy_n(bytes.data() + offset, count, into);
        offset += count;
        return count;
      };
      ASSERT_EQ(scanText([&](const NumberedTake& take) {
                  return scanJournalBlocks(source, take, blockSize);
                }),
                expected)
          << "in blocks of " << blockSize;
    }
    std::vector<std::string> events;
    referenceScan(bytes, [&events](const JournalEventView& event, std::size_t /*line*/) {
      events.push_back(eventText(event));
    });
    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{7}, kJournalBlockSize}) {
      std::vector<std::string> fromEnd;
      scanJournalFromEnd(
          endSourceOf(bytes),
          [&fromEnd](const JournalEventView& event) {
            fromEnd.push_back(eventText(event));
            return true;
          },
          blockSize);
      EXPECT_EQ(fromEnd, std::vector<std::string>(events.rbegin(), events.rend()))
          << "from the end in blocks of " << blockSize;
    }
  }
}

// --- Appending ---------------------------------------------------------------

struct AppendCase {
  const char* what;
  // When this is false no file is put in place and `before` is not used.
  bool exists;
  std::string before;
  bool create;
  std::string after;
};

TEST(JournalAppending, TheLineGoesAtTheEndOnAFreshLine) {
  const std::string line = "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\n";
  const std::vector<AppendCase> cases = {
      {"no journal", false, "", false, ""},
      {"no journal, made", false, "", true, std::string(kJournalHeader) + line},
      {"an empty journal", true, "", false, std::string(kJournalHeader) + line},
      {"an empty journal, made", true, "", true, std::string(kJournalHeader) + line},
      // The header goes only into an empty file, never after other bytes.
      {"a journal of one line end", true, "\n", false, "\n" + line},
      {"a journal", true, "#zalto-journal\t1\n", false, "#zalto-journal\t1\n" + line},
      {"a torn last line", true, "#zalto-journal\t1\n2026-12", false,
       "#zalto-journal\t1\n2026-12\n#torn\tthe line above was cut short\n" + line},
      {"a torn first line", true, "#zalto-jour", false,
       "#zalto-jour\n#torn\tthe line above was cut short\n" + line},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.workingDirectory = "\\BBS";
    if (c.exists) fake.addFile(kJournal, c.before);
    fake.addDirectory("\\BBS");
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          JournalAppend append;
                          appendJournalLine(fake, append, line, c.create);
                          keepJournalLine(append);
                        }),
              0);
    EXPECT_EQ(fake.fileExists(kJournal), c.exists || c.create);
    EXPECT_EQ(fake.fileBytes(kJournal), c.after);
    EXPECT_EQ(fake.openHandles(), 0u);
    // The line is forced to the disk once it is written, before it is kept.
    std::vector<FakeCall> journalCalls;
    for (const FakeCallRecord& call : fake.calls()) {
      if (call.name.find("ZALTO.LOG") != std::string::npos &&
          call.call != FakeCall::openForAppending) {
        journalCalls.push_back(call.call);
      }
    }
    const std::size_t writes =
        std::count(journalCalls.begin(), journalCalls.end(), FakeCall::writeFile);
    std::vector<FakeCall> expected(writes, FakeCall::writeFile);
    if (!c.after.empty())
      expected.insert(expected.end(), {FakeCall::syncFile, FakeCall::closeFile});
    EXPECT_EQ(journalCalls, expected);
  }
}

// Until it is kept, a failure of the run takes the line back; once it is
// kept, it stays. A torn last line keeps its end and the note after it
// either way: the fragment is no whole line, whatever becomes of the line.
TEST(JournalAppending, AFailureBeforeTheLineIsKeptTakesItBack) {
  const std::string whole = std::string(kJournalHeader) + "2026-12-23T10:00:00+01:00\treset\t\t\n";
  const std::string torn = whole + "2026-12-23T11:00:00+01:00\tlaunch\t1\t3\tChe";
  const std::string line = "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\t7\n";
  const struct {
    const char* what;
    std::string before;
    bool kept;
    std::string after;
  } cases[] = {
      {"not kept", whole, false, whole},
      {"kept", whole, true, whole + line},
      // The header of an empty journal goes with the line.
      {"empty, not kept", "", false, ""},
      {"empty, kept", "", true, std::string(kJournalHeader) + line},
      {"torn, not kept", torn, false, torn + "\n" + kTornNote},
      {"torn, kept", torn, true, torn + "\n" + kTornNote + line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.consoleInput = false;
    fake.workingDirectory = "\\BBS";
    fake.addFile(kJournal, c.before);
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          JournalAppend append;
                          appendJournalLine(fake, append, line);
                          if (c.kept) keepJournalLine(append);
                          raiseFailure(Failure::diskFull);
                        }),
              61);
    EXPECT_EQ(fake.fileBytes(kJournal), c.after);
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

// A disk that fills while the torn line's end and note are written takes
// them back with the line: the journal is left as it was, the fragment
// still its last line, for the next launch to end.
TEST(JournalAppending, ADiskFullAtTheTornLinesEndLeavesTheJournalAsItWas) {
  const std::string torn = std::string(kJournalHeader) + "2026-12-23T11:00:00+01:00\tlau";
  const std::string line = "2026-12-24T16:07:35+01:00\tlaunch\t1\t3\tChess\tANN\t7\n";
  for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{10}}) {
    SCOPED_TRACE(room);
    FakePlatform fake;
    fake.consoleInput = false;
    fake.workingDirectory = "\\BBS";
    fake.addFile(kJournal, torn);
    fake.freeSpace = static_cast<long long>(room);
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          JournalAppend append;
                          appendJournalLine(fake, append, line);
                          keepJournalLine(append);
                        }),
              61);
    EXPECT_EQ(fake.fileBytes(kJournal), torn);
  }
}

}  // namespace
