// Line-oriented access to the system's text files.
//
// Every file is read or written whole, line by line. A file is read in one
// transfer of its size, and written a window at a time, at the close when
// it fits in one, so that a launch costs a few system calls whatever the
// size of the board. Reading: CR ends a line (a
// following LF is consumed with it), LF elsewhere is data, 00h is dropped,
// 1Ah or the physical end ends the data. Writing: every line ends with CR LF
// and nothing is appended.
//
// A file opened for writing is never cut in place: the output goes to a
// temporary file beside the target, which closeLineFile puts in the
// target's place in one step. Until then, and after any failure, the target
// keeps its old content. So no reader ever sees a part of a file, and how
// the bytes are cut into transfers is nobody's business but the run's.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "common/numbertext.h"
#include "common/runframe.h"

enum class Access { read, write };
enum class Sharing { shared, compatibility };
// A durable file is forced to the disk before it replaces its target and
// the replacement is forced after it: the statistics file, the system's
// only state, is one.
enum class Durability { plain, durable };

// The most one read moves: every file of the largest board (16,383 doors)
// is read in one.
constexpr std::size_t kTransferLimit = std::size_t{4} << 20;
// The most one write moves. A file written is collected in a window of
// this size, which goes out whenever the next piece does not fit and at
// the close: a file of the largest board takes a few writes, and the
// window's pages, touched once a run, serve every file written.
constexpr std::size_t kWriteTransfer = std::size_t{256} << 10;

struct LineFile {
  // The files it is one of, from its opening on.
  Files* files = nullptr;
  int handle = -1;
  Access access = Access::read;
  Sharing sharing = Sharing::shared;
  Durability durability = Durability::plain;
  // Writing: the write window, borrowed from the run for as long as the
  // file is open, and the bytes collected in it and not yet written.
  TransferBuffer buffer;
  // Reading: the blocks the file is read into, one for each transfer, so
  // that every line read stays where it is (see FileBlocks). One transfer
  // takes the file's size and a byte more, so that the transfer that takes
  // the file whole also shows its end.
  std::shared_ptr<FileBlocks> blocks;
  // Reading: the block of the last transfer.
  char* input = nullptr;
  // Reading: bytes in the block. Writing: bytes collected.
  std::size_t fillCount = 0;
  // Reading: index of the next unread byte of the block.
  std::size_t position = 0;
  // Reading: the line being read, gathered in place from lineStart up to
  // lineEnd, never beyond position; carried to the next block when a
  // transfer comes in the middle of it.
  std::size_t lineStart = 0;
  std::size_t lineEnd = 0;
  // Reading: cleared for good when the end of data is met.
  bool moreData = true;
  // Reading: how much each transfer asks for.
  std::size_t transferSize = 0;
  // Reading: a transfer gave less than it asked for, so the file has no
  // more bytes to give.
  bool endReached = false;
  // Reading, in a run of root: someone other than root may have chosen
  // what the file says (see OpenResult).
  bool steerableByOthers = false;
  // Writing: the name the program gave, the temporary file written in its
  // place, and whether the target existed when it was opened.
  Text targetName;
  Text temporaryName;
  bool targetExisted = false;
  // Writing: the replacement's handle, kept past the close until the
  // replacement is committed or given up; -1 when there is none.
  int replacement = -1;
  // The run frame's hold on this file until it is closed.
  ResourceToken token = -1;

  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  // The run holds the file by reference until it is closed: one that goes
  // out of scope still open is let go of here, its handle closed and its
  // temporary removed, so that the run never holds a file that is gone.
  ~LineFile();
};

// Opens `file` (which must not be open) among `files` for reading or
// writing; every later call on it goes to the same files. Raises the
// failures of the opening tables.
void openLineFile(Files& files, LineFile& file, const Text& name, Access access, Sharing sharing,
                  Durability durability = Durability::plain);
// Opens `file` for reading, shared, from a Linux path a host gave: every
// rule of openLineFile but the check of DOS names, which a host's own
// folders need not meet.
void openHostLineFile(Files& files, LineFile& file, const Text& path);
// The next line, as a view of the file's bytes: valid while the blocks are
// kept, which takeFileBytes hands on; a caller that keeps neither copies it.
std::string_view readLine(LineFile& file);
float readNumberField(LineFile& file);
bool atEndOfData(LineFile& file);
// A place in the bytes of a file being read: where the next read begins.
struct ReadMark {
  std::size_t block = 0;
  std::size_t position = 0;
};
inline ReadMark readMark(const LineFile& file) {
  return ReadMark{file.blocks ? file.blocks->blocks.size() : 0, file.position};
}
// The bytes that the reads between two marks took, as they lie in the
// file's bytes, valid as the lines read are; empty when the reads went on
// into another block, where the bytes do not lie together.
inline std::string_view bytesReadBetween(const LineFile& file, ReadMark from, ReadMark to) {
  // Only the last block is still being read.
  if (from.block != to.block || to.block != readMark(file).block || to.block == 0) return {};
  return std::string_view(file.input + from.position, to.position - from.position);
}
void writeText(LineFile& file, std::string_view text);
void writeLine(LineFile& file, std::string_view text);
// The pieces one after another and then the line end, as writeLine writes
// one text: a line made of many pieces is checked against the room left
// once, not piece by piece.
void writeLineOfPieces(LineFile& file, std::initializer_list<std::string_view> pieces);
// For a writer that makes a line in place: room for `size` bytes, which
// the caller fills before its next call on the file, then
// writeLineInPlace ends the line. A line made so is at most the text
// limit and a few hundred bytes more, which the window always holds.
char* lineRoomAfterWriteOut(LineFile& file, std::size_t size);
// The window has room most of the time: that is answered here, in line.
inline char* lineRoom(LineFile& file, std::size_t size) {
  if (size + 2 <= file.buffer.size - file.fillCount)
    return file.buffer.bytes.get() + file.fillCount;
  return lineRoomAfterWriteOut(file, size);
}
inline void writeLineInPlace(LineFile& file, std::size_t size) {
  char* const end = file.buffer.bytes.get() + file.fillCount + size;
  end[0] = '\r';
  end[1] = '\n';
  file.fillCount += size + 2;
}
// Puts bytes in the room lineRoom gave and gives the place after them.
//
// Nearly every piece of a row or a record is below 33 bytes: such a piece
// is moved by two copies of a fixed size that overlap where the piece is
// shorter than both, made in line, rather than by a call that first works
// out how to copy it.
inline char* putBytes(char* at, std::string_view bytes) {
  const char* const from = bytes.data();
  const std::size_t size = bytes.size();
  if (size > 32) {
    std::memcpy(at, from, size);
  } else if (size >= 16) {
    std::memcpy(at, from, 16);
    std::memcpy(at + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(at, from, 8);
    std::memcpy(at + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(at, from, 4);
    std::memcpy(at + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    // One to three bytes: the first, the middle one and the last.
    at[0] = from[0];
    at[size / 2] = from[size / 2];
    at[size - 1] = from[size - 1];
  }
  return at + size;
}
void writeNumber(LineFile& file, float value);
void writeNumberLine(LineFile& file, float value);
void closeLineFile(LineFile& file);
// The bytes of a file read and closed, which the lines read from it look at.
FileBytes takeFileBytes(LineFile& file);

// A file opened for writing, finished in two steps for a run whose files
// must change together: the close writes the file out and closes it,
// leaving the target as it was; the commit puts the file in the target's
// place, as closeLineFile would have. Until the commit the run still holds
// the file: a failure in between discards it, and the normal end of the
// run commits it. The platform knows a replacement by its handle, which a
// file opened after the close may be given again: open every file of the
// group before closing the first.
void closeLineFileUncommitted(LineFile& file);
// `onceInPlace` runs the moment the file has taken the target's place,
// before the place is forced to the disk: what must hold as soon as the
// file counts (the journal's line of the launch it counts) holds then,
// whatever fails after.
void commitLineFile(LineFile& file, const std::function<void()>& onceInPlace = {});
