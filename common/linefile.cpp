#include "common/linefile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "common/failuremap.h"
#include "common/filenames.h"

namespace {

constexpr char kCarriageReturn = '\x0D';
constexpr char kLineFeed = '\x0A';
constexpr char kEndOfDataMark = '\x1A';
constexpr char kNul = '\x00';
constexpr char kSpace = ' ';
constexpr char kComma = ',';
constexpr std::string_view kLineEnd = "\r\n";
// A block holds this many bytes past the 00h after its data, so that a scan
// may look at eight bytes at a time wherever it stands.
constexpr std::size_t kScanOverhang = 7;

// ---------------------------------------------------------------------------
// Holding files in the run frame.

// Only reading opens a file itself; writing makes a replacement.
std::uint8_t readingModeFor(Sharing sharing) {
  return sharing == Sharing::shared ? kOpenReadShared : kOpenReadCompatibility;
}

// Releases the handle even when the platform refuses the close: DOS lets go
// of a handle whose closing failed, so it is never closed twice.
void closeHandle(LineFile& file) {
  const int handle = file.handle;
  file.handle = -1;
  const DosError error = file.files->closeFile(handle);
  if (error != DosError::none) raiseFailure(transferFailure(error));
}

// The failure path's release: the file is closed without writing anything
// more, and what was written goes with the temporary file, so that the
// target keeps its old content.
void abandonLineFile(LineFile& file) {
  returnTransferBuffer(file.buffer);
  Files& files = *file.files;
  DosError closing = DosError::none;
  if (file.handle >= 0) {
    closing = files.closeFile(file.handle);
    file.handle = -1;
  }
  if (file.replacement >= 0) {
    // Whatever is left here is cleared by the next run that writes the file.
    files.discardReplacement(file.replacement);
    file.replacement = -1;
  }
  if (closing != DosError::none) raiseFailure(transferFailure(closing));
}

void holdLineFile(LineFile& file);

void releaseLineFile(LineFile& file, RunEnd end) {
  file.token = -1;
  if (end == RunEnd::failure) {
    abandonLineFile(file);
    return;
  }
  // Held again while it is closed, so that a failing close abandons it like
  // any other file on the failure path.
  holdLineFile(file);
  closeLineFile(file);
}

void holdLineFile(LineFile& file) {
  file.token = holdResource([&file](RunEnd end) { releaseLineFile(file, end); });
}

// ---------------------------------------------------------------------------
// Opening.

void startFile(Files& files, LineFile& file, Access access, Sharing sharing,
               Durability durability) {
  file.files = &files;
  file.access = access;
  file.sharing = sharing;
  file.durability = durability;
  if (access == Access::write) file.buffer = borrowTransferBuffer();
  file.blocks.reset();
  file.input = nullptr;
  file.transferSize = 0;
  file.fillCount = 0;
  file.position = 0;
  file.lineStart = 0;
  file.lineEnd = 0;
  file.moreData = true;
  file.endReached = false;
  file.targetName.clear();
  file.temporaryName.clear();
  file.targetExisted = false;
  file.replacement = -1;
}

// The window a written file is collected in, made when the file first
// writes: its pages are touched only as bytes are collected, and the run
// lends the same window to every file it writes. A smaller first window,
// taken from the memory the process has from its start, saved the
// mapping and unmapping of this one on a small board and was tried in its
// place: it gained nothing that could be measured, so the window stays
// one mapping, made once.
void takeWriteWindow(LineFile& file) {
  if (file.buffer.size >= kWriteTransfer) return;
  file.buffer =
      TransferBuffer{std::make_unique_for_overwrite<char[]>(kWriteTransfer), kWriteTransfer};
}

void openForReading(LineFile& file, const Text& name) {
  const OpenResult opened = file.files->openFile(name, readingModeFor(file.sharing));
  if (opened.error != DosError::none) raiseFailure(readOpeningFailure(opened.error));
  file.handle = opened.handle;
  file.steerableByOthers = opened.steerableByOthers;
  file.transferSize = std::min(opened.size, kTransferLimit - 1) + 1;
  file.blocks = std::make_shared<FileBlocks>();
}

// The platform checks the target as an opening for writing would, and
// makes the temporary file beside it.
void openForWriting(LineFile& file, const Text& name) {
  file.targetName = name;
  file.temporaryName = temporaryNameFor(name);
  const OpenResult created = file.files->createReplacement(file.targetName, file.temporaryName);
  file.targetExisted = created.targetExisted;
  if (created.error != DosError::none) {
    raiseFailure(writeOpeningFailure(created.error, file.targetExisted));
  }
  file.handle = created.handle;
  file.replacement = created.handle;
}

// ---------------------------------------------------------------------------
// Reading.

// Every transfer goes to a block of its own, so that the lines read from
// the blocks before stay in place. The part of a line read before the
// transfer goes to the new block's start, where the line goes on, and a
// 00h after the data ends the scans for plain bytes there.
void readTransfer(LineFile& file) {
  if (file.endReached) {
    file.moreData = false;
    return;
  }
  const std::size_t carried = file.lineEnd - file.lineStart;
  const std::size_t asked = file.transferSize;
  std::unique_ptr<char[]> block =
      std::make_unique_for_overwrite<char[]>(carried + asked + 1 + kScanOverhang);
  if (carried > 0) std::memcpy(block.get(), file.input + file.lineStart, carried);
  file.input = file.blocks->blocks.emplace_back(std::move(block)).get();
  file.lineStart = 0;
  file.lineEnd = carried;
  file.position = carried;
  file.fillCount = carried;
  const TransferResult read = file.files->readFile(file.handle, file.input + carried, asked);
  if (read.error != DosError::none) raiseFailure(transferFailure(read.error));
  const std::size_t count = std::min(read.count, asked);
  file.fillCount += count;
  // The 00h ends every scan of the data; the bytes after it are only ever
  // looked at by a scan's last group, never taken.
  std::memset(file.input + file.fillCount, kNul, 1 + kScanOverhang);
  file.endReached = count < asked;
  if (count == 0) file.moreData = false;
}

// The next byte of the data, left unread; none at the end of data. A 00h is
// dropped here, before any rule can see it.
std::optional<char> peekByteSlowly(LineFile& file) {
  while (file.moreData) {
    if (file.position == file.fillCount) {
      readTransfer(file);
      continue;
    }
    const char byte = file.input[file.position];
    if (byte == kEndOfDataMark) {
      // Whatever follows the mark is never read.
      file.moreData = false;
    } else if (byte == kNul) {
      ++file.position;
    } else {
      return byte;
    }
  }
  return std::nullopt;
}

// Most bytes are in the buffer already and are neither 00h nor 1Ah: they
// are answered at once, without the loop over transfers and dropped bytes.
std::optional<char> peekByte(LineFile& file) {
  if (file.moreData && file.position < file.fillCount) {
    const char byte = file.input[file.position];
    if (byte != kEndOfDataMark && byte != kNul) return byte;
  }
  return peekByteSlowly(file);
}

std::optional<char> takeByte(LineFile& file) {
  const std::optional<char> byte = peekByte(file);
  if (byte) ++file.position;
  return byte;
}

bool nextByteIs(LineFile& file, char wanted) {
  const std::optional<char> byte = peekByte(file);
  return byte && *byte == wanted;
}

void skipSpaces(LineFile& file) {
  while (nextByteIs(file, kSpace)) ++file.position;
}

// No text is longer than the text limit, a line read included.
void appendByte(Text& text, char byte) {
  if (text.size() == kTextLimit) raiseFailure(Failure::outOfStringSpace);
  text.push_back(byte);
}

// A byte of the line being read, put where the line goes on: the line's
// end never passes the byte just read, so the move goes over bytes already
// read.
void gatherByte(LineFile& file, char byte) {
  if (file.lineEnd - file.lineStart == kTextLimit) raiseFailure(Failure::outOfStringSpace);
  file.input[file.lineEnd++] = byte;
}

// The bytes a reading rule treats specially: CR, LF, 1Ah and 00h.
bool isRuleByte(char byte) {
  return byte == kCarriageReturn || byte == kLineFeed || byte == kEndOfDataMark || byte == kNul;
}

// How many plain bytes follow `start`: bytes no reading rule treats
// specially. The data of a block ends in a 00h (readTransfer), itself a
// rule byte, so the scan stops at the end of the data at the latest.
//
// Eight bytes are looked at a time: a group with no byte below 1Bh holds
// no rule byte, and that is nearly every group of a name or a date. The
// lowest byte below 1Bh of a group is found exactly (the borrows of the
// subtraction only run upwards), and only that one is checked against the
// rules.
std::size_t plainRunLength(const char* start) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  constexpr std::uint64_t kBelowLowestPlain = kOnes * 0x1B;
  const char* at = start;
  for (;;) {
    std::uint64_t group = 0;
    std::memcpy(&group, at, sizeof group);
    const std::uint64_t low = (group - kBelowLowestPlain) & ~group & kHighBits;
    if (low == 0) {
      at += sizeof group;
      continue;
    }
    // The lowest byte is the first in the file's order on the usual
    // machines; where the highest is, a borrow may mark a plain byte before
    // the first byte below 1Bh, which is then passed over like any other.
    at += (std::endian::native == std::endian::little ? std::countr_zero(low)
                                                      : std::countl_zero(low)) /
          8;
    if (isRuleByte(*at)) return static_cast<std::size_t>(at - start);
    ++at;
  }
}

// Gathers the plain bytes that follow in the block in one step, so that a
// line costs a scan rather than a rule check for every byte; they move only
// when a dropped byte came before them in the line. Returns whether it
// gathered any.
bool gatherPlainRun(LineFile& file) {
  const char* const start = file.input + file.position;
  const std::size_t count = plainRunLength(start);
  if (count == 0) return false;
  if (file.lineEnd - file.lineStart + count > kTextLimit) raiseFailure(Failure::outOfStringSpace);
  if (file.lineEnd != file.position) std::memmove(file.input + file.lineEnd, start, count);
  file.lineEnd += count;
  file.position += count;
  return true;
}

// The usual end of a line, CR LF with both bytes in the buffer: taken in
// one step. Anything else is left to the byte rules.
bool takeLineEndInInput(LineFile& file) {
  const std::size_t at = file.position;
  if (at + 1 >= file.fillCount) return false;
  if (file.input[at] != kCarriageReturn || file.input[at + 1] != kLineFeed) return false;
  file.position = at + 2;
  return true;
}

// A CR ends a line or a field unless it directly follows a LF.
Text gatherField(LineFile& file) {
  Text field;
  bool afterLineFeed = false;
  for (std::optional<char> byte = peekByte(file); byte; byte = peekByte(file)) {
    if (*byte == kSpace || *byte == kComma || (*byte == kCarriageReturn && !afterLineFeed)) break;
    ++file.position;
    afterLineFeed = *byte == kLineFeed;
    if (*byte != kCarriageReturn) appendByte(field, *byte);
  }
  return field;
}

// After a field: a comma, or spaces and then a comma or a line end, go with
// it; anything else begins the next read.
void consumeFieldDelimiter(LineFile& file) {
  if (nextByteIs(file, kComma)) {
    ++file.position;
    return;
  }
  skipSpaces(file);
  if (nextByteIs(file, kComma)) {
    ++file.position;
  } else if (nextByteIs(file, kCarriageReturn)) {
    ++file.position;
    if (nextByteIs(file, kLineFeed)) ++file.position;
  }
}

bool isDigitOrMinus(char byte) { return (byte >= '0' && byte <= '9') || byte == '-'; }

// The form every count is written in, blanks, the digits, blanks and CR LF,
// all of it in the buffer: read in one step, with the field and its
// delimiter exactly as the byte rules would take them. Anything else is
// left to those rules.
std::optional<float> takePlainNumberLine(LineFile& file) {
  if (!file.moreData) return std::nullopt;
  const char* const bytes = file.input;
  const std::size_t end = file.fillCount;
  std::size_t at = file.position;
  while (at < end && bytes[at] == kSpace) ++at;
  const std::size_t fieldStart = at;
  // A field of digits alone, as a count nearly always is, is added up as
  // it is passed, so that it needs no second look; its value counts only
  // when no minus came among them.
  std::uint32_t value = 0;
  bool digitsAlone = true;
  while (at < end && isDigitOrMinus(bytes[at])) {
    digitsAlone = digitsAlone && bytes[at] != '-';
    value = value * 10 + static_cast<std::uint32_t>(bytes[at] - '0');
    ++at;
  }
  const std::size_t fieldEnd = at;
  while (at < end && bytes[at] == kSpace) ++at;
  if (fieldEnd == fieldStart || at + 1 >= end) return std::nullopt;
  if (bytes[at] != kCarriageReturn || bytes[at + 1] != kLineFeed) return std::nullopt;
  file.position = at + 2;
  // Up to seven digits are exact in single precision, as parseNumber reads
  // them; anything longer, or with a minus, is read by its rules.
  if (digitsAlone && fieldEnd - fieldStart <= static_cast<std::size_t>(kShownDigits)) {
    return static_cast<float>(value);
  }
  return parseNumber(std::string_view(bytes + fieldStart, fieldEnd - fieldStart));
}

// ---------------------------------------------------------------------------
// Writing.

// The bytes count as written whatever the answer, so that bytes whose
// writing failed are never written again.
void writeOutput(LineFile& file) {
  const std::size_t size = file.fillCount;
  file.fillCount = 0;
  const TransferResult written = file.files->writeFile(file.handle, file.buffer.bytes.get(), size);
  if (written.error != DosError::none) raiseFailure(transferFailure(written.error));
  if (written.count < size) raiseFailure(Failure::diskFull);
}

// Room for `size` more bytes, up to the whole window: the bytes collected
// go out when they leave too little.
void makeWriteRoom(LineFile& file, std::size_t size) {
  if (size <= file.buffer.size - file.fillCount) return;
  takeWriteWindow(file);
  if (size > file.buffer.size - file.fillCount && file.fillCount > 0) writeOutput(file);
}

void syncWritten(LineFile& file) {
  const DosError error = file.files->syncFile(file.handle);
  if (error != DosError::none) raiseFailure(transferFailure(error));
}

void replaceTarget(LineFile& file, const std::function<void()>& onceInPlace = {}) {
  Files& files = *file.files;
  const int replacement = file.replacement;
  const DosError replacing = files.commitReplacement(replacement);
  if (replacing != DosError::none) raiseFailure(writeOpeningFailure(replacing, file.targetExisted));
  file.replacement = -1;
  if (onceInPlace) onceInPlace();
  if (file.durability == Durability::durable) {
    const DosError syncing = files.syncDirectoryOf(replacement);
    if (syncing != DosError::none) raiseFailure(transferFailure(syncing));
  }
}

// Writes out what is collected and closes the temporary; the target stays
// as it was. A file closed so already has nothing more to write.
void finishTemporary(LineFile& file) {
  if (file.handle < 0) return;
  if (file.fillCount > 0) writeOutput(file);
  if (file.durability == Durability::durable) syncWritten(file);
  closeHandle(file);
}

// The usual line, plain bytes and CR LF with all of it in the block: taken
// at once as a view of the bytes where they are. Anything else, a line too
// long among it, is left to the byte rules.
std::optional<std::string_view> takePlainLine(LineFile& file) {
  if (!file.moreData || file.position == file.fillCount) return std::nullopt;
  const char* const start = file.input + file.position;
  const char* const end = file.input + file.fillCount;
  const char* const stop = start + plainRunLength(start);
  if (end - stop < 2 || stop[0] != kCarriageReturn || stop[1] != kLineFeed) return std::nullopt;
  const auto length = static_cast<std::size_t>(stop - start);
  if (length > kTextLimit) return std::nullopt;
  file.position += length + 2;
  return std::string_view(start, length);
}

// The line is gathered where it lies: a dropped 00h moves the bytes after
// it down, over bytes already read, so a line is always one run of a
// block's bytes.
// Apart from the usual line, so that it takes none of their set-up.
[[gnu::noinline]] std::string_view readLineByTheRules(LineFile& file) {
  if (!peekByte(file)) raiseFailure(Failure::inputPastEndOfFile);
  file.lineStart = file.position;
  file.lineEnd = file.position;
  bool afterLineFeed = false;
  for (;;) {
    if (gatherPlainRun(file)) afterLineFeed = false;
    if (!afterLineFeed && takeLineEndInInput(file)) break;
    const std::optional<char> byte = takeByte(file);
    if (!byte) break;
    if (*byte == kCarriageReturn && !afterLineFeed) {
      if (nextByteIs(file, kLineFeed)) ++file.position;
      break;
    }
    gatherByte(file, *byte);
    afterLineFeed = *byte == kLineFeed;
  }
  const std::string_view line(file.input + file.lineStart, file.lineEnd - file.lineStart);
  file.lineStart = 0;
  file.lineEnd = 0;
  return line;
}

// Apart from the usual count line, as the line rules are.
[[gnu::noinline]] float readNumberFieldByTheRules(LineFile& file) {
  skipSpaces(file);
  if (!peekByte(file)) raiseFailure(Failure::inputPastEndOfFile);
  const Text field = gatherField(file);
  consumeFieldDelimiter(file);
  return parseNumber(field);
}

}  // namespace

// ---------------------------------------------------------------------------

void openLineFile(Files& files, LineFile& file, const Text& name, Access access, Sharing sharing,
                  Durability durability) {
  if (sharing == Sharing::shared && runDosVersion().major < 3) {
    raiseFailure(Failure::advancedFeatureUnavailable);
  }
  checkName(files, name);
  startFile(files, file, access, sharing, durability);
  if (access == Access::read) {
    openForReading(file, name);
  } else {
    openForWriting(file, name);
  }
  holdLineFile(file);
}

void openHostLineFile(Files& files, LineFile& file, const Text& path) {
  if (runDosVersion().major < 3) raiseFailure(Failure::advancedFeatureUnavailable);
  if (path.empty()) raiseFailure(Failure::badFileNameOrNumber);
  startFile(files, file, Access::read, Sharing::shared, Durability::plain);
  openForReading(file, path);
  holdLineFile(file);
}

std::string_view readLine(LineFile& file) {
  if (const std::optional<std::string_view> plain = takePlainLine(file)) return *plain;
  return readLineByTheRules(file);
}

float readNumberField(LineFile& file) {
  if (const std::optional<float> plain = takePlainNumberLine(file)) return *plain;
  return readNumberFieldByTheRules(file);
}

bool atEndOfData(LineFile& file) { return !peekByte(file); }

void writeText(LineFile& file, std::string_view text) {
  if (text.empty()) return;
  makeWriteRoom(file, text.size());
  // A text larger than the window fills it, goes out and fills it again.
  while (text.size() > file.buffer.size - file.fillCount) {
    const std::size_t part = file.buffer.size - file.fillCount;
    std::memcpy(file.buffer.bytes.get() + file.fillCount, text.data(), part);
    file.fillCount += part;
    text.remove_prefix(part);
    writeOutput(file);
  }
  std::memcpy(file.buffer.bytes.get() + file.fillCount, text.data(), text.size());
  file.fillCount += text.size();
}

void writeLine(LineFile& file, std::string_view text) { writeLineOfPieces(file, {text}); }

void writeLineOfPieces(LineFile& file, std::initializer_list<std::string_view> pieces) {
  std::size_t size = kLineEnd.size();
  for (const std::string_view piece : pieces) size += piece.size();
  makeWriteRoom(file, size);
  if (size > file.buffer.size - file.fillCount) {
    // Longer than the window: piece by piece, as the window fills.
    for (const std::string_view piece : pieces) writeText(file, piece);
    writeText(file, kLineEnd);
    return;
  }
  char* next = file.buffer.bytes.get() + file.fillCount;
  for (const std::string_view piece : pieces) {
    // An empty view may have no bytes to point at.
    if (piece.empty()) continue;
    std::memcpy(next, piece.data(), piece.size());
    next += piece.size();
  }
  std::memcpy(next, kLineEnd.data(), kLineEnd.size());
  file.fillCount += size;
}

char* lineRoomAfterWriteOut(LineFile& file, std::size_t size) {
  makeWriteRoom(file, size + kLineEnd.size());
  return file.buffer.bytes.get() + file.fillCount;
}

void writeNumber(LineFile& file, float value) {
  const PrintedNumber printed = printedNumberBytes(value);
  writeText(file, std::string_view(printed.bytes.data(), printed.size));
}

void writeNumberLine(LineFile& file, float value) {
  const PrintedNumber printed = printedNumberBytes(value);
  writeLine(file, std::string_view(printed.bytes.data(), printed.size));
}

LineFile::~LineFile() {
  if (token < 0 || !dropResource(token)) return;
  // Nothing can be reported from here: the file goes as on the failure
  // path, and its target keeps its old content.
  returnTransferBuffer(buffer);
  if (handle >= 0) files->closeFile(handle);
  if (replacement >= 0) files->discardReplacement(replacement);
}

void closeLineFile(LineFile& file) {
  if (file.access == Access::read) {
    closeHandle(file);
  } else {
    finishTemporary(file);
    replaceTarget(file);
  }
  returnTransferBuffer(file.buffer);
  dropResource(file.token);
  file.token = -1;
}

FileBytes takeFileBytes(LineFile& file) {
  file.input = nullptr;
  return std::move(file.blocks);
}

void closeLineFileUncommitted(LineFile& file) {
  finishTemporary(file);
  returnTransferBuffer(file.buffer);
}

void commitLineFile(LineFile& file, const std::function<void()>& onceInPlace) {
  replaceTarget(file, onceInPlace);
  dropResource(file.token);
  file.token = -1;
}
