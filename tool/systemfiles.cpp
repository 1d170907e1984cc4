/*
 * Reads whole files, and tests whether a file or directory can be written, before any change is
 * made. The files go through the platform of the current run, while the directory check asks the
 * kernel directly; both turn a refusal into raiseFailure. The line-end count works on bytes
 * already read and touches no file.
 */
#include "tool/systemfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/failuremap.h"
#include "common/runframe.h"
#include "platform/linux_errors.h"

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfDataMark = '\x1A';
constexpr std::size_t kChunkSize = 4096;

void closeOpened(Platform& platform, int handle) {
  const DosError closing = platform.closeFile(handle);
  if (closing != DosError::none) raiseFailure(transferFailure(closing));
}

}  // namespace

std::string readFileBytes(const Text& name) {
  Platform& platform = runPlatform();
  const OpenResult opened = platform.openFile(name, kOpenReadShared);
  if (opened.error != DosError::none) raiseFailure(readOpeningFailure(opened.error));
  std::string bytes;
  std::array<char, kChunkSize> chunk{};
  for (;;) {
    const TransferResult read = platform.readFile(opened.handle, chunk.data(), chunk.size());
    if (read.error != DosError::none) {
      // Closed before the raise, with the close's own error dropped, so that the read's error is
      // the one reported.
      platform.closeFile(opened.handle);
      raiseFailure(transferFailure(read.error));
    }
    bytes.append(chunk.data(), read.count);
    // A read shorter than the chunk is the end; a file of exactly 4096 bytes takes a second read,
    // which brings 0.
    if (read.count < chunk.size()) break;
  }
  closeOpened(platform, opened.handle);
  return bytes;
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

// Opens for writing and closes again without writing a byte; only a missing file gives false.
bool checkFileMayBeReplaced(const Text& name) {
  Platform& platform = runPlatform();
  const OpenResult opened = platform.openFile(name, kOpenWriteShared);
  if (opened.error == DosError::fileNotFound) return false;
  if (opened.error != DosError::none) raiseFailure(writeOpeningFailure(opened.error, true));
  closeOpened(platform, opened.handle);
  return true;
}

void checkDirectoryTakesEntries(const std::string& directory, bool targetExists) {
  // The effective user decides, as for the run's own creation; the kernel
  // also refuses root here for a read-only or immutable directory.
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return;
  raiseFailure(writeOpeningFailure(dosErrorOf(errno, Action::creatingEntry), targetExists));
}
