// The launch journal ZALTO.LOG: one line for every launch the statistics
// count, for every launch `zalto launch` could not count, for every door's
// end that `zalto launch` sees and for every reset, kept beside ZALTO.STA
// for the history the statistics forget.
//
// A text for Linux tools: UTF-8 (names converted from code page 437, one
// character for each byte, so that no name holds a tab or a line end), LF
// line ends, fields separated by a tab. Every event line begins with the
// same four fields: the local time with its offset from UTC (ISO 8601, to
// the second), the event, the node and the door (both empty for a reset).
// Then, for a launch: the door's name as set, the caller's name as the
// menus show it and the door's count after this launch, as line 4 of its
// record in ZALTO.STA holds it, blanks trimmed ("6", "1E+07"), then, in
// the lines of `zalto launch` alone, the door's process id and the
// process's start in clock ticks since the system's boot, which tell
// whether the door still runs (ZALTOM starts no door); for an end:
// the seconds in the door and the exit status (128 + N for a door ended by
// signal N); for a reset: the number of records ZAINITM reset; for a
// failed launch, one whose run ended before the statistics took their
// place, so that it counts nothing: the failure's number and its location
// as the recorder reports them ("9", "0001:0005"). A failed launch is no
// launch: the views that count leave it out. Lines of earlier builds lack
// the launch's count and the reset's number of records. A later version
// adds fields only at the end of a line, so a reader takes the fields it
// knows and leaves the rest, and may add events: a line with a time and an
// event word of lower-case letters that a reader does not know is skipped,
// not counted as unreadable. A line that begins with "#" is a note; the
// first line of a journal is the note "#zalto-journal<TAB>2", the format's
// version (journals begun by earlier builds keep "1": a journal is never
// rewritten, and readers take both alike). A line a reader cannot read, or
// a last line without its line end (a run that was killed while it wrote),
// is left out.
//
// A writer that finds the journal's last byte is no line end (a line cut
// short by a run killed while it wrote) ends that fragment and writes the
// note kTornNote after it, before its own line: every reader leaves out a
// line that the note follows, so that the fragment is never taken for a
// whole line.
//
// The count of each launch line is what lets a reader tell a line the
// statistics never counted (a run killed between forcing its line and
// putting the statistics in place, or one whose line could not be taken
// back) from a launch they did count: the next line of that door showing
// the same count, or ZALTO.STA showing a lower one.
//
// The journal is on while the file exists: a run never makes it, but for
// ZAINITM and `zalto journal start`. It is appended to in place, never
// replaced, under the run lock.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/runframe.h"
#include "common/textconv.h"

constexpr const char* kJournalFileName = "ZALTO.LOG";
// The first line of every journal: the note that names its version.
constexpr const char* kJournalHeader = "#zalto-journal\t2\n";
// The note a writer puts after a last line it found cut short, once it
// has ended that line.
constexpr const char* kTornNote = "#torn\tthe line above was cut short\n";

enum class JournalEvent { launch, end, reset, failed };

// The process a launch's door runs as: its id, and when it started, in
// clock ticks since the system's boot, which tells it from a later process
// given the same id. An id of 0 for none (no process has it).
struct DoorProcess {
  int id = 0;
  long long startTicks = 0;
};

// One event of the journal, as its line holds it. Texts are UTF-8.
struct JournalEntry {
  JournalEvent event = JournalEvent::launch;
  std::string time;  // "2026-12-24T16:07:35+01:00"
  int node = 0;      // launch and end
  int door = 0;      // launch and end
  std::string doorName;
  std::string caller;
  long long seconds = 0;  // end
  int status = 0;         // end: exit status, 128 + N for signal N
  int failure = 0;        // failed: the failure's number
  std::string location;   // failed: "0001:0005"
  // launch: the door's count after this launch, as line 4 of its record in
  // ZALTO.STA holds it, blanks trimmed ("6", "1E+07"); empty in the lines
  // of earlier builds.
  std::string count;
  int doorsReset = -1;  // reset: the doors ZAINITM reset; -1 in earlier lines
  // launch, after the count: the door's process, in the lines of zalto
  // launch alone.
  DoorProcess process;
};

// "2026-12-24T16:07:35+01:00".
std::string isoTimeText(const LocalTime& time);

// The entry's line, with its line end. An entry without a count (a launch)
// or a number of records reset (a reset), as read from a line of an
// earlier build, gives that line again; a launch's process follows its
// count, and only a count.
std::string journalLine(const JournalEntry& entry);

// The launch line a counted launch gets, its texts converted from code
// page 437; an empty caller is shown as the menus show one. `count` is the
// door's count as the statistics writer wrote it, blanks trimmed; the
// process is the door's, when the launch starts it (none for ZALTOM).
JournalEntry launchEntry(const LocalTime& time, int node, int door, const Text& doorName,
                         const Text& caller, const std::string& count,
                         const DoorProcess& process = {});

// The reset line of ZAINITM, which reset `doorsReset` records.
JournalEntry resetEntry(const LocalTime& time, int doorsReset);

// The line of a launch whose run failed before the statistics counted it.
JournalEntry failedEntry(const LocalTime& time, int node, int door, int failure,
                         const std::string& location);

// --- Writing, inside a run that holds the run lock --------------------------

// A line appended to the journal and forced to the disk, that a failure of
// the run takes back until it is kept: appended before the statistics are
// committed and kept after, so that a launch is either counted and in the
// journal, or neither.
struct JournalAppend {
  // The files the journal is one of, once it is open.
  Files* files = nullptr;
  int handle = -1;
  std::size_t sizeBefore = 0;
  ResourceToken token = -1;

  JournalAppend() = default;
  JournalAppend(const JournalAppend&) = delete;
  JournalAppend& operator=(const JournalAppend&) = delete;
  // One still held when it goes out of scope is taken back.
  ~JournalAppend();
};

// Appends the line when the journal exists; with `create`, makes the
// journal first when it is missing. A journal that exists but cannot be
// written raises what a statistics file would (75, 61, ...), nothing
// changed. An empty journal gets its first line with the line. A last line
// without its line end is ended, and kTornNote written after it, before
// the line: a failure that then takes the line back leaves the fragment's
// end and the note, which are true whether the line stays or not, and takes
// back only the line (and the first line of a journal that was empty).
// Only the journal's last byte is read, by the opening: a journal the
// system lets grow only at its end (append-only) is written all the same.
void appendJournalLine(Files& files, JournalAppend& append, const std::string& line,
                       bool create = false);
// The line stays: the journal is closed and the run no longer holds it.
void keepJournalLine(JournalAppend& append);

// Makes the journal when it is missing, holding its first line alone, and
// gives an empty one its first line; a journal with lines is left as it
// is. Whether the file was made. Raises what appendJournalLine raises.
bool startJournal(Files& files);

// --- Reading ------------------------------------------------------------------

// What every reader leaves out, the same lines for all:
// - a line it cannot read: a time that is not of the pattern or that no
//   clock gives (month 13, day 45, hour 99), a known event missing fields,
//   a node, door, time in a door, exit status, failure, location, count or
//   number of doors that is no such thing. Counted by its number;
// - a line followed by a line that begins with "#torn", the note a launch
//   writes when it finds the journal's last line cut short by a run that
//   was killed while it wrote: whatever the fragment holds, it is no event;
// - a last line without its line end, being written or cut short;
// - a line with a time and an event word of lower-case letters it does not
//   know (a later version's event), silently; and notes, empty lines.
// The first line's note names the format's version; 1 and 2 are read
// alike, as the fields a later line adds are. A launch's process is taken
// when both its fields are whole numbers, the id above 0; fields there
// that are not are left, as a later version's fields are.
struct JournalReading {
  std::vector<JournalEntry> entries;  // in the order of the file
  // Event lines that could not be read, by their numbers (the first line
  // is 1), a torn last line not among them.
  std::vector<std::size_t> unreadLines;
  bool tornLastLine = false;
  // Lines left out for the torn note after them, by their numbers.
  std::vector<std::size_t> tornLines;
};

// Every entry of a journal's bytes. Never fails: what cannot be read is
// left out and counted; an event of a later version is left out alone.
JournalReading readJournal(const std::string& bytes);

// One event of the journal as parts of the journal's bytes, valid while
// they are: what a view of a long history reads, a line at a time, without
// copying its texts.
struct JournalEventView {
  JournalEvent event = JournalEvent::launch;
  std::string_view time;
  int node = 0;
  int door = 0;
  std::string_view doorName;
  std::string_view caller;
  long long seconds = 0;
  int status = 0;
  int failure = 0;
  std::string_view location;
  std::string_view count;  // as in JournalEntry
  int doorsReset = -1;     // as in JournalEntry
  DoorProcess process;     // as in JournalEntry
};

struct JournalScan {
  std::vector<std::size_t> unreadLines;  // as in JournalReading
  bool tornLastLine = false;
  std::vector<std::size_t> tornLines;  // as in JournalReading
};

// Calls `take` with each event the bytes hold, in the order of the file;
// the lines readJournal leaves out are left out and counted.
JournalScan scanJournal(std::string_view bytes,
                        const std::function<void(const JournalEventView&)>& take);

// The same, each event with the number of its line (the first line is 1).
using NumberedTake = std::function<void(const JournalEventView&, std::size_t line)>;
JournalScan scanNumberedJournal(std::string_view bytes, const NumberedTake& take);

// --- Reading in blocks ----------------------------------------------------------

// The journal's bytes as a scan asks for them: at most `room` bytes put at
// `into`, and how many; 0 at the journal's end. Raises what its reading
// meets.
using JournalSource = std::function<std::size_t(char* into, std::size_t room)>;

// The block a scan of a journal's file reads at a time.
constexpr std::size_t kJournalBlockSize = std::size_t{1} << 20;

// What scanNumberedJournal gives for the bytes the source holds, read a
// block at a time: a line split between two blocks is carried over to the
// next, and only a line longer than a block (which no run writes) makes
// the block grow, so that a scan holds one block whatever the journal's
// length. The parts of an event are valid during `take` alone: what a view
// keeps, it copies. `blockSize` is for the tests, which cut lines anywhere.
JournalScan scanJournalBlocks(const JournalSource& source, const NumberedTake& take,
                              std::size_t blockSize = kJournalBlockSize);

// --- Reading from the end ----------------------------------------------------

// The journal's bytes from its end, as a scan from the end asks for them:
// the `room` bytes just before those given so far (fewer at the start of
// the journal) put at `into`, and how many; 0 once the start is reached.
using JournalEndSource = std::function<std::size_t(char* into, std::size_t room)>;

// Whether a scan from the end goes on to the event before.
using BackwardTake = std::function<bool(const JournalEventView&)>;

// The events the source's journal holds, from its last to its first, a
// block at a time, leaving out the lines scanJournal leaves out, until
// `take` answers false: what a view of the latest events reads, at a cost
// that does not depend on the journal's length. A line's number is not
// known from the end. The parts of an event are valid during `take` alone.
void scanJournalFromEnd(const JournalEndSource& source, const BackwardTake& take,
                        std::size_t blockSize = kJournalBlockSize);
