#include "common/linefile.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/dosname.h"

namespace {

constexpr char kCarriageReturn = '\x0D';
constexpr char kLineFeed = '\x0A';
constexpr char kEndOfDataMark = '\x1A';
constexpr char kNul = '\x00';
constexpr char kSpace = ' ';
constexpr char kComma = ',';
constexpr const char* kLineEnd = "\r\n";

// Names.
constexpr char kBackslash = '\\';
constexpr char kDriveColon = ':';
constexpr char kDot = '.';
constexpr std::size_t kLongestName = 129;
constexpr std::size_t kExtensionLength = 3;
constexpr char kTemporaryMark = '$';
// Marks the temporary file of a name whose extension already ends in the
// usual mark, which would otherwise be its own temporary file.
constexpr char kOtherTemporaryMark = '~';

// ---------------------------------------------------------------------------
// Failure tables: one function for each situation a platform error can meet.

// Below DOS 3.0 the platform gives no extended error information, so a
// sharing or lock refusal cannot be told from any other refusal.
bool isSharingConflict(DosError error) {
  const bool sharing = error == DosError::sharingViolation || error == DosError::lockViolation;
  return sharing && runPlatform().dosVersion().major >= 3;
}

// The codes a critical error reports.
bool isHardwareLevel(DosError error) {
  const auto code = static_cast<std::uint16_t>(error);
  return code >= static_cast<std::uint16_t>(DosError::writeProtected) &&
         code <= static_cast<std::uint16_t>(DosError::generalFailure);
}

// The answer to a critical error; a sharing conflict has been taken first.
Failure hardwareFailure(DosError error) {
  switch (error) {
    case DosError::writeProtected:
      return Failure::permissionDenied;
    case DosError::unknownUnit:
      return Failure::deviceUnavailable;
    case DosError::writeFault:
      return Failure::deviceFault;
    case DosError::driveNotReady:
      return Failure::diskNotReady;
    case DosError::unknownMedia:
      return Failure::diskMediaError;
    default:
      return Failure::deviceIoError;
  }
}

Failure readOpeningFailure(DosError error) {
  if (isSharingConflict(error)) return Failure::permissionDenied;
  if (isHardwareLevel(error)) return hardwareFailure(error);
  switch (error) {
    case DosError::pathNotFound:
      return Failure::pathNotFound;
    case DosError::accessDenied:
    case DosError::sharingViolation:
    case DosError::lockViolation:
      return Failure::pathFileAccessError;
    default:
      // A missing file and a lack of file handles alike.
      return Failure::fileNotFound;
  }
}

// A block read, a block write, a flush to the disk or a close.
Failure transferFailure(DosError error) {
  if (isSharingConflict(error)) return Failure::permissionDenied;
  if (isHardwareLevel(error)) return hardwareFailure(error);
  // A write the full disk refuses outright is a short write of nothing.
  if (error == DosError::diskFull) return Failure::diskFull;
  return Failure::pathFileAccessError;
}

// ---------------------------------------------------------------------------
// Name preparation.

// Every part between separators, empty ones included.
std::vector<Text> splitParts(const Text& path) {
  std::vector<Text> parts(1);
  for (char byte : path) {
    if (isNameSeparator(byte)) {
      parts.emplace_back();
    } else {
      parts.back().push_back(byte);
    }
  }
  return parts;
}

[[noreturn]] void refuseName() { raiseFailure(Failure::badFileName); }

// The 8.3 form of a part, which DOS must be able to name.
Text checkedShortFormOf(const Text& part) {
  const std::optional<Text> form = shortFormOf(part);
  if (!form) refuseName();
  return *form;
}

// Adds one part the program supplied to the parts gathered so far.
void addGivenPart(std::vector<Text>& parts, const Text& given) {
  // An empty part is what two separators in a row leave, as a directory
  // name ending in a backslash gives when a file name is put behind it.
  if (given.empty() || isThisDirectory(given)) return;
  if (isParentDirectory(given)) {
    if (parts.empty()) refuseName();
    parts.pop_back();
    return;
  }
  parts.push_back(checkedShortFormOf(given));
}

Text joinedAbsolute(char drive, const std::vector<Text>& parts) {
  Text absolute{drive, kDriveColon, kBackslash};
  for (std::size_t index = 0; index < parts.size(); ++index) {
    if (index > 0) absolute.push_back(kBackslash);
    absolute += parts[index];
  }
  return absolute;
}

// The final part of a name as written, and what comes before it.
std::size_t finalPartStart(const Text& name) {
  const std::size_t separator = name.find_last_of("\\/");
  if (separator != Text::npos) return separator + 1;
  return hasDrivePrefix(name) ? 2 : 0;
}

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
  file.fillCount = 0;
  file.position = 0;
  file.moreData = true;
  file.targetName.clear();
  file.temporaryName.clear();
  file.targetExisted = false;
  file.replacement = -1;
}

void openForReading(LineFile& file, const Text& name) {
  const OpenResult opened = runPlatform().openFile(name, openModeFor(Access::read, file.sharing));
  if (opened.error != DosError::none) raiseFailure(readOpeningFailure(opened.error));
  file.handle = opened.handle;
}

// The opening checks on the target itself, which is opened for writing and
// closed again at once, untouched. Returns whether it exists.
bool checkWriteTarget(const Text& name, Sharing sharing) {
  Platform& platform = runPlatform();
  const OpenResult opened = platform.openFile(name, openModeFor(Access::write, sharing));
  if (opened.error == DosError::fileNotFound) return false;
  if (opened.error != DosError::none) raiseFailure(writeOpeningFailure(opened.error, true));
  const DosError closing = platform.closeFile(opened.handle);
  if (closing != DosError::none) raiseFailure(transferFailure(closing));
  return true;
}

void createTemporary(LineFile& file) {
  const OpenResult created =
      runPlatform().createReplacement(file.targetName, file.temporaryName);
  if (created.error != DosError::none) {
    raiseFailure(writeOpeningFailure(created.error, file.targetExisted));
  }
  file.handle = created.handle;
  file.replacement = created.handle;
}

void openForWriting(LineFile& file, const Text& name) {
  file.targetExisted = checkWriteTarget(name, file.sharing);
  file.targetName = name;
  file.temporaryName = temporaryNameFor(name);
  createTemporary(file);
}

// ---------------------------------------------------------------------------
// Reading.

void readBlock(LineFile& file) {
  file.fillCount = 0;
  file.position = 0;
  const TransferResult read = runPlatform().readFile(file.handle, file.buffer.data(), kBlockSize);
  if (read.error != DosError::none) raiseFailure(transferFailure(read.error));
  file.fillCount = std::min(read.count, kBlockSize);
  if (file.fillCount == 0) file.moreData = false;
}

// The next byte of the data, left unread; none at the end of data. A 00h is
// dropped here, before any rule can see it.
std::optional<char> peekByte(LineFile& file) {
  while (file.moreData) {
    if (file.position == file.fillCount) {
      readBlock(file);
      continue;
    }
    const char byte = file.buffer[file.position];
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

// Appends the plain bytes that follow in the buffer in one step, so that a
// line costs a scan rather than a rule check for every byte. Returns
// whether it appended any.
bool appendPlainRun(LineFile& file, Text& text) {
  const char* const start = file.buffer.data() + file.position;
  const char* const end = file.buffer.data() + file.fillCount;
  const std::size_t count = static_cast<std::size_t>(std::find_if_not(start, end, isPlainByte) - start);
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

// The buffer counts as empty before the write, so that a block whose
// writing failed is never written again.
void writeBlock(LineFile& file) {
  const std::size_t size = file.fillCount;
  file.fillCount = 0;
  const TransferResult written = runPlatform().writeFile(file.handle, file.buffer.data(), size);
  if (written.error != DosError::none) raiseFailure(transferFailure(written.error));
  if (written.count < size) raiseFailure(Failure::diskFull);
}

void syncWritten(LineFile& file) {
  const DosError error = runPlatform().syncFile(file.handle);
  if (error != DosError::none) raiseFailure(transferFailure(error));
}

void replaceTarget(LineFile& file) {
  Platform& platform = runPlatform();
  const DosError replacing = platform.commitReplacement(file.replacement);
  if (replacing != DosError::none) raiseFailure(writeOpeningFailure(replacing, file.targetExisted));
  file.replacement = -1;
  if (file.durability == Durability::durable) {
    const DosError syncing = platform.syncDirectoryOf(file.targetName);
    if (syncing != DosError::none) raiseFailure(transferFailure(syncing));
  }
}

void finishWriting(LineFile& file) {
  if (file.fillCount > 0) writeBlock(file);
  if (file.durability == Durability::durable) syncWritten(file);
  closeHandle(file);
  replaceTarget(file);
}

}  // namespace

// ---------------------------------------------------------------------------

Failure writeOpeningFailure(DosError error, bool targetExisted) {
  if (isSharingConflict(error)) return Failure::permissionDenied;
  if (isHardwareLevel(error)) return hardwareFailure(error);
  switch (error) {
    case DosError::pathNotFound:
      return Failure::pathNotFound;
    case DosError::tooManyOpenFiles:
      return Failure::tooManyFiles;
    case DosError::diskFull:
      return Failure::diskFull;
    case DosError::cannotMakeEntry:
      // For a new target the directory has no room for it; beside an
      // existing one, only the temporary file needed the room.
      return targetExisted ? Failure::diskFull : Failure::tooManyFiles;
    default:
      break;
  }
  if (targetExisted) return Failure::pathFileAccessError;
  // Below DOS 3.0 a refused creation is reported as a lack of handles.
  return runPlatform().dosVersion().major >= 3 ? Failure::pathFileAccessError
                                               : Failure::tooManyFiles;
}

Text prepareName(const Text& name) {
  if (name.empty()) raiseFailure(Failure::badFileNameOrNumber);
  Platform& platform = runPlatform();
  const bool prefixed = hasDrivePrefix(name);
  const char drive = prefixed ? upperCased(name[0]) : platform.currentDrive();
  const Text path = prefixed ? name.substr(2) : name;
  const std::optional<std::string> current = platform.currentDirectory(drive);
  if (!current) raiseFailure(Failure::deviceUnavailable);

  // The current directory is valid as the platform gives it; only the parts
  // the program supplies are checked.
  std::vector<Text> parts;
  if (path.empty() || !isNameSeparator(path.front())) {
    for (const Text& part : splitParts(*current)) {
      if (!part.empty()) parts.push_back(part);
    }
  }
  for (const Text& given : splitParts(path)) addGivenPart(parts, given);

  const Text absolute = joinedAbsolute(drive, parts);
  if (absolute.size() > kLongestName) refuseName();
  return absolute;
}

Text temporaryNameFor(const Text& name) {
  const std::size_t start = finalPartStart(name);
  // The final part in its 8.3 form, so that the temporary name can never
  // match the target under the platform's name matching.
  Text finalPart = upperCased(name.substr(start));
  if (!finalPart.empty() && finalPart.front() != kDot) finalPart = checkedShortFormOf(finalPart);
  std::size_t dot = finalPart.find(kDot);
  if (dot == Text::npos) {
    dot = finalPart.size();
    finalPart.push_back(kDot);
  }
  const bool fullExtension = finalPart.size() - dot - 1 == kExtensionLength;
  const bool markedAlready = fullExtension && finalPart.back() == kTemporaryMark;
  if (fullExtension) finalPart.pop_back();
  finalPart.push_back(markedAlready ? kOtherTemporaryMark : kTemporaryMark);
  return name.substr(0, start) + finalPart;
}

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
  std::size_t done = 0;
  while (done < text.size()) {
    // The buffer is written out only when a further byte arrives, so a file
    // of exactly one block is written at the close.
    if (file.fillCount == kBlockSize) writeBlock(file);
    const std::size_t count = std::min(kBlockSize - file.fillCount, text.size() - done);
    std::copy_n(text.data() + done, count, file.buffer.data() + file.fillCount);
    file.fillCount += count;
    done += count;
  }
}

void writeLine(LineFile& file, const Text& text) {
  writeText(file, text);
  writeText(file, kLineEnd);
}

void writeNumber(LineFile& file, Number value) { writeText(file, printedNumber(value)); }

void writeNumberLine(LineFile& file, Number value) { writeLine(file, printedNumber(value)); }

void closeLineFile(LineFile& file) {
  if (file.access == Access::read) {
    closeHandle(file);
  } else {
    finishWriting(file);
  }
  dropResource(file.token);
  file.token = -1;
}
