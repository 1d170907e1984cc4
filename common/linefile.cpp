#include "common/linefile.h"

#include <algorithm>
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
constexpr const char* kLineEnd = "\r\n";

// ---------------------------------------------------------------------------
// Holding files in the run frame.

std::uint8_t openModeFor(Access access, Sharing sharing) {
  if (sharing == Sharing::shared) {
    return access == Access::read ? kOpenReadShared : kOpenWriteShared;
  }
  return access == Access::read ? kOpenReadCompatibility : kOpenWriteCompatibility;
}

// Releases the handle even when the platform refuses the close: DOS lets go
// of a handle whose closing failed, so it is never closed twice.
void closeHandle(LineFile& file) {
  const int handle = file.handle;
  file.handle = -1;
  const DosError error = runPlatform().closeFile(handle);
  if (error != DosError::none) raiseFailure(transferFailure(error));
}

// The failure path's release: the file is closed without writing anything
// more, and what was written goes with the temporary file, so that the
// target keeps its old content.
void abandonLineFile(LineFile& file) {
  Platform& platform = runPlatform();
  DosError closing = DosError::none;
  if (file.handle >= 0) {
    closing = platform.closeFile(file.handle);
    file.handle = -1;
  }
  if (file.replacement >= 0) {
    // Whatever is left here is cleared by the next run that writes the file.
    platform.discardReplacement(file.replacement);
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

void startFile(LineFile& file, Access access, Sharing sharing, Durability durability) {
  file.access = access;
  file.sharing = sharing;
  file.durability = durability;
  file.input.reset();
  file.inputSize = 0;
  file.fillCount = 0;
  file.position = 0;
  file.moreData = true;
  file.endReached = false;
  file.output.clear();
  file.targetName.clear();
  file.temporaryName.clear();
  file.targetExisted = false;
  file.replacement = -1;
}

void openForReading(LineFile& file, const Text& name) {
  const OpenResult opened = runPlatform().openFile(name, openModeFor(Access::read, file.sharing));
  if (opened.error != DosError::none) raiseFailure(readOpeningFailure(opened.error));
  file.handle = opened.handle;
  file.inputSize = std::min(opened.size, kTransferLimit - 1) + 1;
  file.input = std::make_unique_for_overwrite<char[]>(file.inputSize);
}

// The platform checks the target as an opening for writing would, and
// makes the temporary file beside it.
void openForWriting(LineFile& file, const Text& name) {
  file.targetName = name;
  file.temporaryName = temporaryNameFor(name);
  const OpenResult created = runPlatform().createReplacement(file.targetName, file.temporaryName);
  file.targetExisted = created.targetExisted;
  if (created.error != DosError::none) {
    raiseFailure(writeOpeningFailure(created.error, file.targetExisted));
  }
  file.handle = created.handle;
  file.replacement = created.handle;
}

// ---------------------------------------------------------------------------
// Reading.

void readTransfer(LineFile& file) {
  file.fillCount = 0;
  file.position = 0;
  if (file.endReached) {
    file.moreData = false;
    return;
  }
  const TransferResult read = runPlatform().readFile(file.handle, file.input.get(), file.inputSize);
  if (read.error != DosError::none) raiseFailure(transferFailure(read.error));
  file.fillCount = std::min(read.count, file.inputSize);
  file.endReached = file.fillCount < file.inputSize;
  if (file.fillCount == 0) file.moreData = false;
}

// The next byte of the data, left unread; none at the end of data. A 00h is
// dropped here, before any rule can see it.
std::optional<char> peekByte(LineFile& file) {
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

// Bytes that no reading rule treats specially.
bool isPlainByte(char byte) {
  return byte != kCarriageReturn && byte != kLineFeed && byte != kNul && byte != kEndOfDataMark;
}

// Appends the plain bytes that follow in the input in one step, so that a
// line costs a scan rather than a rule check for every byte. Returns
// whether it appended any.
bool appendPlainRun(LineFile& file, Text& text) {
  const char* const start = file.input.get() + file.position;
  const char* const end = file.input.get() + file.fillCount;
  const std::size_t count =
      static_cast<std::size_t>(std::find_if_not(start, end, isPlainByte) - start);
  if (count == 0) return false;
  if (text.size() + count > kTextLimit) raiseFailure(Failure::outOfStringSpace);
  text.append(start, count);
  file.position += count;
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

// ---------------------------------------------------------------------------
// Writing.

// The output counts as written before the write, so that bytes whose
// writing failed are never written again.
void writeOutput(LineFile& file) {
  Text output;
  output.swap(file.output);
  const TransferResult written = runPlatform().writeFile(file.handle, output.data(), output.size());
  if (written.error != DosError::none) raiseFailure(transferFailure(written.error));
  if (written.count < output.size()) raiseFailure(Failure::diskFull);
}

void syncWritten(LineFile& file) {
  const DosError error = runPlatform().syncFile(file.handle);
  if (error != DosError::none) raiseFailure(transferFailure(error));
}

void replaceTarget(LineFile& file) {
  Platform& platform = runPlatform();
  const int replacement = file.replacement;
  const DosError replacing = platform.commitReplacement(replacement);
  if (replacing != DosError::none) raiseFailure(writeOpeningFailure(replacing, file.targetExisted));
  file.replacement = -1;
  if (file.durability == Durability::durable) {
    const DosError syncing = platform.syncDirectoryOf(replacement);
    if (syncing != DosError::none) raiseFailure(transferFailure(syncing));
  }
}

void finishWriting(LineFile& file) {
  if (!file.output.empty()) writeOutput(file);
  if (file.durability == Durability::durable) syncWritten(file);
  closeHandle(file);
  replaceTarget(file);
}

}  // namespace

// ---------------------------------------------------------------------------

void openLineFile(LineFile& file, const Text& name, Access access, Sharing sharing,
                  Durability durability) {
  if (sharing == Sharing::shared && runPlatform().dosVersion().major < 3) {
    raiseFailure(Failure::advancedFeatureUnavailable);
  }
  prepareName(name);
  startFile(file, access, sharing, durability);
  if (access == Access::read) {
    openForReading(file, name);
  } else {
    openForWriting(file, name);
  }
  holdLineFile(file);
}

Text readLine(LineFile& file) {
  if (!peekByte(file)) raiseFailure(Failure::inputPastEndOfFile);
  Text line;
  bool afterLineFeed = false;
  for (;;) {
    if (appendPlainRun(file, line)) afterLineFeed = false;
    const std::optional<char> byte = takeByte(file);
    if (!byte) break;
    if (*byte == kCarriageReturn && !afterLineFeed) {
      if (nextByteIs(file, kLineFeed)) ++file.position;
      break;
    }
    appendByte(line, *byte);
    afterLineFeed = *byte == kLineFeed;
  }
  return line;
}

Number readNumberField(LineFile& file) {
  skipSpaces(file);
  if (!peekByte(file)) raiseFailure(Failure::inputPastEndOfFile);
  const Text field = gatherField(file);
  consumeFieldDelimiter(file);
  return parseNumber(field);
}

bool atEndOfData(LineFile& file) { return !peekByte(file); }

void writeText(LineFile& file, const Text& text) {
  file.output += text;
  if (file.output.size() >= kTransferLimit) writeOutput(file);
}

void writeLine(LineFile& file, const Text& text) {
  writeText(file, text);
  writeText(file, kLineEnd);
}

void writeNumber(LineFile& file, Number value) { writeText(file, printedNumber(value)); }

void writeNumberLine(LineFile& file, Number value) { writeLine(file, printedNumber(value)); }

LineFile::~LineFile() {
  if (token < 0 || !dropResource(token)) return;
  // Nothing can be reported from here: the file goes as on the failure
  // path, and its target keeps its old content.
  Platform& platform = runPlatform();
  if (handle >= 0) platform.closeFile(handle);
  if (replacement >= 0) platform.discardReplacement(replacement);
}

void closeLineFile(LineFile& file) {
  if (file.access == Access::read) {
    closeHandle(file);
  } else {
    finishWriting(file);
  }
  dropResource(file.token);
  file.token = -1;
}
