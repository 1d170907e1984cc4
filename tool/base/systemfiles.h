// What the tool asks of the system's files beyond the readers: their bytes
// as they are, their line ends, and whether a run could write them. Every
// operation here runs inside a run and raises the failure a run of the
// programs would meet, so that the tool names the same number.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/journal.h"
#include "common/textconv.h"
#include "platform/platform.h"

// A file larger than the programs or the host ever make it: no such file
// is read, so that a file grown by mistake or on purpose cannot take the
// tool's time and memory. Thrown from inside a run, with the file closed.
struct OversizedFile {
  std::string name;  // as the tool was asked for it, UTF-8
  std::string text;  // how large it is and the most it can be
};

// Each file is bounded by its name's last part: ZALTO.STA and ZALTOM.CFG
// by those of the largest board with the longest names, DOOR.SYS by what
// a host writes, ZALTO.LOG by years of launches, ZALTO.BRD by its few
// settings, and any other file, DOORS.BBS or a menu of the
// host's, by the menu the programs write for the largest board.
//
// Opens the file as the readers do and closes it again unread, raising the
// readers' failures; OversizedFile when it is larger than its bound.
void refuseOversizedFile(Files& files, const Text& name);

// The same for a drop file a host names by its Linux path, whatever its
// name: held to the bound of DOOR.SYS.
void refuseOversizedDropFile(Files& files, const Text& path);

// The bytes of the file a name leads to, found and opened as the readers
// find and open it; OversizedFile, before any byte is read, when it is
// larger than its bound.
std::string readFileBytes(Files& files, const Text& name);

// The file a name leads to, found and opened as readFileBytes opens it and
// bounded alike, handed to `scan` as a source of its bytes, which gives no
// more than `most` of them in all (a second reading of a file that grows
// reads what the first read). The file is closed after the scan, and when
// a failure or OversizedFile is raised while it is read. How many bytes
// the source gave.
std::size_t readFileInBlocks(Files& files, const Text& name, std::size_t most,
                             const std::function<void(const JournalSource&)>& scan);

// The same from the file's end: `scan` is handed a source that gives the
// bytes before those it gave, from the size the file had when it was
// opened back to its start. A file whose end is cut while it is read (a
// run taking its journal line back) gives what is left of its last block
// as its end.
void readFileFromEnd(Files& files, const Text& name,
                     const std::function<void(const JournalEndSource&)>& scan);

// The same for a file that decides what a run reads, trusted by the rule
// of ZALTOM.CFG: a run of root refuses it with 75 when the file or its
// folder is another user's or writable by group or others.
std::string readTrustedFileBytes(Files& files, const Text& name);

// How the lines of a file end, up to the end-of-data mark. A line ended by
// LF alone is no line to the readers: it runs on into the next one.
struct LineEnds {
  std::size_t carriageReturnLineFeeds = 0;
  std::size_t bareLineFeeds = 0;
  std::size_t firstBareLineFeedLine = 0;  // as an editor counts, 0 for none
};

LineEnds lineEndsOf(const std::string& bytes);

// Every line ends with LF alone: the whole file reads as one line.
bool hasOnlyLinuxLineEnds(const LineEnds& ends);

// Whether a run could replace the file a name leads to, asked of the
// platform without making anything: the first raises the failure the file
// itself would meet (read-only, no regular file), the second the failure
// its directory would meet when the temporary is made in it.
void checkFileMayBeReplaced(Files& files, const Text& name);
void checkDirectoryTakesEntries(Files& files, const Text& name);
