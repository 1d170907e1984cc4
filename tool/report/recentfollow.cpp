#include "tool/report/recentfollow.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/journal.h"
#include "tool/base/errorline.h"
#include "tool/base/processes.h"
#include "tool/report/recentformats.h"

namespace {

constexpr int kFailedStatus = 1;
constexpr std::size_t kReadBlock = std::size_t{64} * 1024;
// How long the tool waits between two looks at the journal.
constexpr std::time_t kSecondsBetweenLooks = 1;
// The most of a line not yet ended, where following begins, that is read
// back to take it whole.
constexpr std::size_t kLongestUnendedLine = 4096;

// The journal followed: its handle, how far it has been read, and the
// start of a line not yet ended.
struct FollowedFile {
  int handle = -1;
  std::size_t read = 0;
  std::string unended;

  FollowedFile() = default;
  FollowedFile(const FollowedFile&) = delete;
  FollowedFile& operator=(const FollowedFile&) = delete;
  ~FollowedFile() {
    if (handle >= 0) close(handle);
  }
};

// The journal opened as every reader opens it; -1 when it cannot be.
int openJournal(ToolPlatform& platform) {
  const OpenResult opened = platform.files.openFile(kJournalFileName, kOpenReadShared);
  return opened.error == DosError::none ? opened.handle : -1;
}

bool sameFile(int one, int other) {
  struct stat first {};
  struct stat second {};
  return fstat(one, &first) == 0 && fstat(other, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::size_t sizeOf(int handle) {
  struct stat status {};
  return fstat(handle, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

// Reading goes on from the end: what the file held before is not shown.
void followFromEnd(FollowedFile& file) {
  file.read = sizeOf(file.handle);
  lseek(file.handle, static_cast<off_t>(file.read), SEEK_SET);
  file.unended.clear();
}

// The file at the journal's name now: the one followed, or another put in
// its place, which is followed from its end. A name that leads nowhere
// for the moment (a journal being moved) keeps the one followed.
void takeReplacement(ToolPlatform& platform, FollowedFile& file) {
  const int current = openJournal(platform);
  if (current < 0) return;
  if (sameFile(current, file.handle)) {
    close(current);
    return;
  }
  close(file.handle);
  file.handle = current;
  followFromEnd(file);
}

// The whole lines written since the last look; the start of one not yet
// ended is kept for the next.
std::string newLines(ToolPlatform& platform, FollowedFile& file) {
  takeReplacement(platform, file);
  if (sizeOf(file.handle) < file.read) followFromEnd(file);
  std::string text = std::move(file.unended);
  file.unended.clear();
  std::array<char, kReadBlock> block{};
  for (;;) {
    const TransferResult transfer =
        platform.files.readFile(file.handle, block.data(), block.size());
    if (transfer.error != DosError::none || transfer.count == 0) break;
    text.append(block.data(), transfer.count);
    file.read += transfer.count;
  }
  const std::size_t lineEnd = text.rfind('\n');
  const std::size_t whole = lineEnd == std::string::npos ? 0 : lineEnd + 1;
  file.unended = text.substr(whole);
  text.resize(whole);
  return text;
}

// Following begins after the last line end of what the first view read:
// a line not yet ended there, which that view left out, is read again
// whole once it is. A line longer than any the programs write is not.
void startAfterLastLineEnd(FollowedFile& file, std::size_t read) {
  const std::size_t back = std::min(read, kLongestUnendedLine);
  std::string tail(back, '\0');
  const ssize_t got = pread(file.handle, tail.data(), back, static_cast<off_t>(read - back));
  tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  const std::size_t lineEnd = tail.rfind('\n');
  file.read = read;
  if (tail.size() == back && lineEnd != std::string::npos) {
    file.unended = tail.substr(lineEnd + 1);
  } else if (tail.size() == back && back == read) {
    file.unended = tail;
  }
  lseek(file.handle, static_cast<off_t>(file.read), SEEK_SET);
}

void writeNow(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Held signals that end the following, and the wait for one.
sigset_t endingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Whether one came within the time between two looks.
bool endingSignalCame(const sigset_t& signals) {
  const timespec wait{kSecondsBetweenLooks, 0};
  return sigtimedwait(&signals, nullptr, &wait) > 0;
}

}  // namespace

void markPlaying(std::vector<RecentLaunch>& launches) {
  for (RecentLaunch& launch : launches) {
    launch.playing = !launch.seconds && launch.process.id > 0 && isRunning(launch.process);
  }
}

int followJournal(ToolPlatform& platform, FollowFrom from, bool colours) {
  const sigset_t signals = endingSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  FollowedFile file;
  file.handle = openJournal(platform);
  if (file.handle < 0) {
    writeError(fmt::format("{}: cannot be opened again to follow it", kJournalFileName));
    return kFailedStatus;
  }
  startAfterLastLineEnd(file, from.journalRead);

  markPlaying(from.start.launches);
  std::vector<std::size_t> widths;
  writeNow(followedTableText(from.start.launches, colours, widths));
  RecentFollowing& following = from.start.following;
  while (!endingSignalCame(signals)) {
    std::vector<RecentLaunch> shown = followedLaunches(following, newLines(platform, file));
    markPlaying(shown);
    std::string rows;
    for (const RecentLaunch& launch : shown) rows += followedRowText(launch, widths);
    writeNow(rows);
  }
  return 0;
}
