#include "tool/base/systemfiles.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "common/cp437.h"
#include "common/failuremap.h"
#include "common/runframe.h"

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfDataMark = '\x1A';
constexpr std::size_t kChunkSize = 4096;

// --- How large the system's files can be ------------------------------------

// The largest board: a door table of at most 16384 entries, 0 to 16383.
constexpr std::size_t kMostDoors = 16383;
constexpr std::size_t kLineEndLength = 2;  // CR LF
// A door name may be any text, so a name line is as long as a text can be.
constexpr std::size_t kLongestLine = kTextLimit + kLineEndLength;
// The last caller as the recorder cuts it (17 bytes, as long as the
// default user), the date MM-DD-YYYY, and a count as a printed number: a
// sign, seven digits, a point and an exponent, and the blank after it.
constexpr std::size_t kCallerLineLength = 17 + kLineEndLength;
constexpr std::size_t kDateLineLength = 10 + kLineEndLength;
constexpr std::size_t kCountLineLength = 14 + kLineEndLength;
// One record of ZALTO.STA: the name, the last caller, the date, the count.
constexpr std::size_t kLongestRecord =
    kLongestLine + kCallerLineLength + kDateLineLength + kCountLineLength;
// Room for a file edited by hand that is still what the programs read: an
// eighth more than the programs write.
constexpr std::size_t withMargin(std::size_t size) { return size + size / 8; }
constexpr std::size_t kLargestStatistics = withMargin(kMostDoors * kLongestRecord);
// ZALTOM.CFG: the note, the host root and the door count, then the names.
constexpr std::size_t kLargestSettings = withMargin((3 + kMostDoors) * kLongestLine);
// A host writes DOOR.SYS as some fifty short lines, a few hundred bytes in
// all, and a launch reads no further than line 10; 64 KiB is room for any
// host's additions many times over and still nothing to read.
constexpr std::size_t kLargestDropFile = std::size_t{64} << 10;
// A menu row of the programs takes some 130 bytes; 256 a row, for the doors
// and the frame's few lines, leaves room for a hand-made menu of the host.
constexpr std::size_t kLongestMenuRow = 256;
constexpr std::size_t kMenuFrameRows = 16;
constexpr std::size_t kLargestMenu = (kMostDoors + kMenuFrameRows) * kLongestMenuRow;
// The journal grows by some 140 bytes a launch, its line and the end's
// line of some 70 bytes each: 4 GiB holds the history of some 30 million
// launches, decades of a busy board. The views read it a block at a time,
// so its size costs time alone, some seconds at this bound; beyond that
// is a journal that was never moved aside, or no journal.
constexpr std::size_t kLargestJournal = std::size_t{4} << 30;
// ZALTO.BRD holds a handful of short settings and their notes.
constexpr std::size_t kLargestBoardSettings = std::size_t{16} << 10;

struct SizeBound {
  const char* lastPart;
  std::size_t largest;
  const char* reason;
};

const SizeBound kSizeBounds[] = {
    {"ZALTO.STA", kLargestStatistics,
     "more than the programs write for the largest board (16,383 doors with the longest names)"},
    {"ZALTOM.CFG", kLargestSettings,
     "more than the settings of the largest board take (16,383 doors with the longest names)"},
    {"DOOR.SYS", kLargestDropFile, "more than a host writes"},
    {"DOOR32.SYS", kLargestDropFile, "more than a host writes"},
    {"ZALTO.LOG", kLargestJournal, "more than the tool reads of a launch journal"},
    {"ZALTO.BRD", kLargestBoardSettings, "more than the board's few settings take"},
};
// A drop file named by its path, whatever its name.
const SizeBound kDropFileBound{"", kLargestDropFile, "more than a host writes"};
const SizeBound kMenuBound{"", kLargestMenu,
                           "more than the programs write as the menu of the largest board "
                           "(16,383 doors)"};

// The part after the last separator, letters upper-cased, as the DOS-name
// rules compare names.
Text lastPartOf(const Text& name) {
  const std::size_t separator = name.find_last_of("\\/");
  return upperCased(separator == Text::npos ? name : name.substr(separator + 1));
}

const SizeBound& sizeBoundOf(const Text& name) {
  const Text last = lastPartOf(name);
  for (const SizeBound& bound : kSizeBounds) {
    if (last == bound.lastPart) return bound;
  }
  return kMenuBound;
}

void closeOpened(Files& files, int handle) {
  const DosError closing = files.closeFile(handle);
  if (closing != DosError::none) raiseFailure(transferFailure(closing));
}

// Closes the file and throws when `size` is beyond the file's bound.
void refuseIfOversized(Files& files, const Text& name, int handle, std::size_t size) {
  const SizeBound& bound = sizeBoundOf(name);
  if (size <= bound.largest) return;
  closeOpened(files, handle);
  throw OversizedFile{utf8FromCp437(name), fmt::format("{} bytes, {}: at most {} bytes", size,
                                                       bound.reason, bound.largest)};
}

// Opens the file for reading; an oversized one is closed again at once.
OpenResult openWithinBound(Files& files, const Text& name) {
  const OpenResult opened = files.openFile(name, kOpenReadShared);
  if (opened.error != DosError::none) raiseFailure(readOpeningFailure(opened.error));
  refuseIfOversized(files, name, opened.handle, opened.size);
  return opened;
}

}  // namespace

void refuseOversizedFile(Files& files, const Text& name) {
  const OpenResult opened = openWithinBound(files, name);
  closeOpened(files, opened.handle);
}

void refuseOversizedDropFile(Files& files, const Text& path) {
  const OpenResult opened = files.openFile(path, kOpenReadShared);
  if (opened.error != DosError::none) raiseFailure(readOpeningFailure(opened.error));
  const SizeBound& bound = kDropFileBound;
  if (opened.size > bound.largest) {
    closeOpened(files, opened.handle);
    throw OversizedFile{utf8FromCp437(path), fmt::format("{} bytes, {}: at most {} bytes",
                                                         opened.size, bound.reason, bound.largest)};
  }
  closeOpened(files, opened.handle);
}

namespace {

// Which files a run of root takes from what someone else may have chosen.
enum class Trust { anyWriter, othersRefused };

std::string readBytesWithin(Files& files, const Text& name, Trust trust) {
  const OpenResult opened = openWithinBound(files, name);
  if (trust == Trust::othersRefused && opened.steerableByOthers) {
    closeOpened(files, opened.handle);
    raiseFailure(Failure::pathFileAccessError);
  }
  std::string bytes;
  bytes.reserve(opened.size);
  std::array<char, kChunkSize> chunk{};
  for (;;) {
    const TransferResult read = files.readFile(opened.handle, chunk.data(), chunk.size());
    if (read.error != DosError::none) {
      files.closeFile(opened.handle);
      raiseFailure(transferFailure(read.error));
    }
    bytes.append(chunk.data(), read.count);
    // A file that grows while it is read is held to its bound too.
    refuseIfOversized(files, name, opened.handle, bytes.size());
    if (read.count < chunk.size()) break;
  }
  closeOpened(files, opened.handle);
  return bytes;
}

}  // namespace

std::string readFileBytes(Files& files, const Text& name) {
  return readBytesWithin(files, name, Trust::anyWriter);
}

namespace {

// A handle of the run's, closed when it goes out of scope unless closed
// before: a failure raised while the file is read closes it too.
struct ReadHandle {
  Files* files = nullptr;
  int handle = -1;
  ReadHandle() = default;
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  ~ReadHandle() {
    if (handle >= 0) static_cast<void>(files->closeFile(handle));
  }
};

}  // namespace

std::size_t readFileInBlocks(Files& files, const Text& name, std::size_t most,
                             const std::function<void(const JournalSource&)>& scan) {
  ReadHandle file;
  file.files = &files;
  file.handle = openWithinBound(files, name).handle;
  const SizeBound& bound = sizeBoundOf(name);
  std::size_t given = 0;
  const JournalSource source = [&](char* into, std::size_t room) -> std::size_t {
    const std::size_t wanted = std::min(room, most - given);
    if (wanted == 0) return 0;
    const TransferResult read = files.readFile(file.handle, into, wanted);
    if (read.error != DosError::none) raiseFailure(transferFailure(read.error));
    given += read.count;
    // A file that grows while it is read is held to its bound too.
    if (given > bound.largest) {
      throw OversizedFile{utf8FromCp437(name), fmt::format("{} bytes, {}: at most {} bytes", given,
                                                           bound.reason, bound.largest)};
    }
    return read.count;
  };
  scan(source);
  const int handle = file.handle;
  file.handle = -1;
  closeOpened(files, handle);
  return given;
}

void readFileFromEnd(Files& files, const Text& name,
                     const std::function<void(const JournalEndSource&)>& scan) {
  ReadHandle file;
  file.files = &files;
  const OpenResult opened = openWithinBound(files, name);
  file.handle = opened.handle;
  std::size_t before = opened.size;
  bool last = true;  // the block at the file's end, read first
  const JournalEndSource source = [&](char* into, std::size_t room) -> std::size_t {
    const std::size_t wanted = std::min(room, before);
    if (wanted == 0) return 0;
    const DosError sought = files.seekFile(file.handle, before - wanted);
    if (sought != DosError::none) raiseFailure(transferFailure(sought));
    std::size_t count = 0;
    while (count < wanted) {
      const TransferResult read = files.readFile(file.handle, into + count, wanted - count);
      if (read.error != DosError::none) raiseFailure(transferFailure(read.error));
      if (read.count == 0) break;
      count += read.count;
    }
    // A run that takes its line back cuts the file's end while it is
    // read: what is left of the last block is the file's end. A file cut
    // further back is no journal a run leaves.
    if (count < wanted && !last) raiseFailure(Failure::inputPastEndOfFile);
    last = false;
    before -= wanted;
    return count;
  };
  scan(source);
  const int handle = file.handle;
  file.handle = -1;
  closeOpened(files, handle);
}

std::string readTrustedFileBytes(Files& files, const Text& name) {
  return readBytesWithin(files, name, Trust::othersRefused);
}

LineEnds lineEndsOf(const std::string& bytes) {
  LineEnds ends;
  std::size_t line = 1;
  char previous = '\0';
  for (const char byte : bytes) {
    if (byte == kEndOfDataMark) break;
    if (byte == kLineFeed) {
      if (previous == kCarriageReturn) {
        ++ends.carriageReturnLineFeeds;
      } else {
        ++ends.bareLineFeeds;
        if (ends.firstBareLineFeedLine == 0) ends.firstBareLineFeedLine = line;
      }
      ++line;
    }
    previous = byte;
  }
  return ends;
}

bool hasOnlyLinuxLineEnds(const LineEnds& ends) {
  return ends.bareLineFeeds > 0 && ends.carriageReturnLineFeeds == 0;
}

void checkFileMayBeReplaced(Files& files, const Text& name) {
  const ReplacementCheck check = files.checkReplacement(name);
  if (check.error != DosError::none && !check.byDirectory) {
    raiseFailure(writeOpeningFailure(check.error, check.targetExisted));
  }
}

void checkDirectoryTakesEntries(Files& files, const Text& name) {
  const ReplacementCheck check = files.checkReplacement(name);
  if (check.byDirectory) raiseFailure(writeOpeningFailure(check.error, check.targetExisted));
}
