#include "tests/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

const Program kTestProgram{"TESTRUN ", 0};

int runOnFake(FakePlatform& fake, const std::function<void()>& body, const Program& program) {
  try {
    startRun(fake, program);
    body();
    endRun();
  } catch (const FakeProcessEnd& end) {
    return end.status;
  }
}

const std::vector<FailureRow> kFailureRows = {
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {25, "Device fault"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

std::string failureMessageOf(int number) {
  for (const FailureRow& row : kFailureRows) {
    if (row.number == number) return row.message;
  }
  throw std::out_of_range("no failure " + std::to_string(number));
}

// Sharing conflicts and what a critical error reports are the same for
// every call; the rest depends on what the call was doing.
const std::vector<RefusalRow> kRefusalRows = {
    // The error, then the failure of: reading opening, new entry, beside target, transfer.
    {DosError::fileNotFound, 53, 75, 75, 75},
    {DosError::pathNotFound, 76, 76, 76, 75},
    {DosError::tooManyOpenFiles, 53, 67, 67, 75},
    {DosError::accessDenied, 75, 75, 75, 75},
    {DosError::invalidHandle, 53, 75, 75, 75},
    {DosError::writeProtected, 70, 70, 70, 70},
    {DosError::unknownUnit, 68, 68, 68, 68},
    {DosError::driveNotReady, 71, 71, 71, 71},
    {static_cast<DosError>(0x16), 57, 57, 57, 57},
    {DosError::crcError, 57, 57, 57, 57},
    {DosError::seekError, 57, 57, 57, 57},
    {DosError::unknownMedia, 72, 72, 72, 72},
    {DosError::sectorNotFound, 57, 57, 57, 57},
    {DosError::writeFault, 25, 25, 25, 25},
    {DosError::readFault, 57, 57, 57, 57},
    {DosError::generalFailure, 57, 57, 57, 57},
    {DosError::sharingViolation, 70, 70, 70, 70},
    {DosError::lockViolation, 70, 70, 70, 70},
    {DosError::diskFull, 53, 61, 61, 61},
    // No room for a new entry: for a new file that is the entry itself,
    // beside an existing one only the temporary needed it.
    {DosError::cannotMakeEntry, 53, 67, 61, 75},
};

int refusalFailure(DosError error, Refusal refusal) {
  for (const RefusalRow& row : kRefusalRows) {
    if (row.error != error) continue;
    switch (refusal) {
      case Refusal::readOpening:
        return row.readOpening;
      case Refusal::newEntry:
        return row.newEntry;
      case Refusal::besideTarget:
        return row.besideTarget;
      case Refusal::transfer:
        return row.transfer;
    }
  }
  throw std::out_of_range("no refusal row for error " + std::to_string(static_cast<int>(error)));
}

std::string failureConsole(int number) {
  return reportBytes(failureMessageOf(number), kTestProgram.moduleName, "0000:0000") +
         "\r\nHit any key to return to system\r\n";
}

std::string reportBytes(const std::string& message, const std::string& moduleName,
                        const std::string& location) {
  return "\r\n" + message + " in module " + moduleName + " at address " + location + "\r\n";
}

const char* const kSceneInput = "\\IN.TXT";
const char* const kSceneTarget = "\\DISP\\DOORS.BBS";
const char* const kSceneTemporary = "\\DISP\\DOORS.BB$";
const char* const kSceneOldContent = "OLD MENU\r\n";

RewriteScene::RewriteScene() {
  fake.addFile(kSceneInput, "1\r\n");
  fake.addFile(kSceneTarget, kSceneOldContent);
}

int RewriteScene::run() {
  return runOnFake(fake, [&] {
    LineFile input;
    openLineFile(fake, input, kSceneInput, Access::read, Sharing::shared);
    readLine(input);
    closeLineFile(input);
    LineFile output;
    openLineFile(fake, output, kSceneTarget, Access::write, Sharing::shared, Durability::durable);
    writeThirteenLines(output);
    closeLineFile(output);
  });
}

std::string RewriteScene::targetChanges() const {
  std::string changes;
  if (fake.fileBytes(kSceneTarget) != kSceneOldContent) changes += "the target changed; ";
  if (fake.fileExists(kSceneTemporary)) changes += "the temporary is left; ";
  if (fake.openHandles() != 0) changes += "a handle is open; ";
  return changes;
}

void writeThirteenLines(LineFile& file) {
  for (int line = 0; line < 13; ++line)
    writeLine(file, std::string(98, static_cast<char>('A' + line)));
}

std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (start != bytes.size()) lines.push_back("<cut>" + bytes.substr(start));
  return lines;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.good()) throw std::runtime_error("cannot write " + path);
}

const char* const kNoRegularFile = "<no regular file>";

std::optional<std::string> fileBytes(const std::string& path) {
  const int handle = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return std::nullopt;
  struct stat status {};
  if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(handle);
    return kNoRegularFile;
  }
  std::string bytes;
  char buffer[4096];
  for (ssize_t count; (count = read(handle, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  close(handle);
  return bytes;
}

std::string crLfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string statisticsRecord(const std::string& name, const std::string& user,
                             const std::string& date, const std::string& count) {
  return crLfLines({name, user, date, count});
}

std::string dropFile(const std::string& callerName) {
  return crLfLines({"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", callerName,
                    "SPRINGFIELD, IL", "555 123-4567", "555 765-4321", "SECRET"});
}

HostFolders makeHostFolders(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no folder " + pattern);
  HostFolders folders{pattern, pattern + "/HOST", pattern + "/HOST/DISP"};
  std::filesystem::create_directories(folders.display);
  return folders;
}

void writeSettingsFile(const HostFolders& folders, const std::string& hostRoot,
                       const std::string& doorCount, const std::vector<std::string>& names) {
  std::vector<std::string> lines = {"Door statistics of the sample board", hostRoot, doorCount};
  lines.insert(lines.end(), names.begin(), names.end());
  writeFile(folders.root + "/ZALTOM.CFG", crLfLines(lines));
}

std::string nodeFolderOf(const HostFolders& folders, std::size_t node) {
  return folders.host + "/WCWORK/NODE" + std::to_string(node);
}

void writeDropFile(const HostFolders& folders, std::size_t node, const std::string& bytes) {
  std::filesystem::create_directories(nodeFolderOf(folders, node));
  writeFile(nodeFolderOf(folders, node) + "/DOOR.SYS", bytes);
}

int exitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  return 128 + WTERMSIG(waitStatus);
}

std::string goldenBytes(const std::string& name) {
  std::ifstream in(std::string(ZALTO_GOLDEN_DIR) + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("no golden file " + name);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

OpenResult LockWatchingFake::openFile(const std::string& name, std::uint8_t openMode) {
  uses.emplace_back(dosName(name), lockHeld);
  return FakePlatform::openFile(name, openMode);
}

OpenResult LockWatchingFake::createReplacement(const std::string& target,
                                               const std::string& temporary) {
  uses.emplace_back(dosName(target), lockHeld);
  const OpenResult created = FakePlatform::createReplacement(target, temporary);
  if (created.error == DosError::none) targets_[created.handle] = dosName(target);
  return created;
}

DosError LockWatchingFake::commitReplacement(int handle) {
  uses.emplace_back(targets_[handle], lockHeld);
  return FakePlatform::commitReplacement(handle);
}

CalendarDate TickingDatePlatform::today() {
  const CalendarDate now = date;
  ++date.day;
  return now;
}

std::string todayAs(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

Settings settingsOfDoors(const std::vector<Text>& names, const Text& hostRoot) {
  Settings settings;
  settings.hostRoot = hostRoot;
  settings.doorCount = static_cast<float>(names.size());
  settings.tableSize = static_cast<std::int16_t>(names.size());
  std::size_t size = 0;
  for (const Text& name : names) size += name.size();
  auto blocks = std::make_shared<FileBlocks>();
  char* next = blocks->blocks.emplace_back(std::make_unique<char[]>(size + 1)).get();
  settings.doorNames.emplace_back();
  for (const Text& name : names) {
    name.copy(next, name.size());
    settings.doorNames.emplace_back(next, name.size());
    next += name.size();
  }
  settings.file = std::move(blocks);
  return settings;
}

bool setImmutable(const std::string& path) {
  return std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
}

bool clearImmutable(const std::string& path) {
  return std::system(("chattr -i '" + path + "' 2>/dev/null").c_str()) == 0;
}

namespace {

// CAP_LINUX_IMMUTABLE among the effective capabilities of this process, as
// /proc tells them: root in a container may lack it.
bool mayChangeImmutableFlag() {
  constexpr int kLinuxImmutable = 9;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    const unsigned long long capabilities = std::stoull(line.substr(7), nullptr, 16);
    return ((capabilities >> kLinuxImmutable) & 1U) != 0;
  }
  return false;
}

// What a command wrote to its two outputs, the last line end dropped.
std::string commandAnswer(const std::string& command) {
  std::string answer;
  FILE* output = popen((command + " 2>&1").c_str(), "r");
  if (output == nullptr) return answer;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, output) != nullptr) answer += buffer;
  pclose(output);
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

}  // namespace

std::string immutableFlagRefusal(const std::string& path) {
  if (geteuid() != 0) {
    return "only root, with CAP_LINUX_IMMUTABLE, may set the immutable flag (chattr +i), and "
           "this test runs as uid " +
           std::to_string(geteuid());
  }
  if (!mayChangeImmutableFlag()) {
    return "this run of root lacks CAP_LINUX_IMMUTABLE, which setting the immutable flag takes";
  }
  const std::string answer = commandAnswer("chattr +i '" + path + "'");
  // Asked once more only to hear the answer: a flag it set this time stays
  // on no test's file.
  clearImmutable(path);
  return "the file system of " + path + " refused chattr +i" +
         (answer.empty() ? std::string() : ": " + answer);
}

JournalEndSource endSourceOf(const std::string& bytes) {
  return [&bytes, before = bytes.size()](char* into, std::size_t room) mutable {
    const std::size_t count = std::min(room, before);
    before -= count;
    std::copy_n(bytes.data() + before, count, into);
    return count;
  };
}

std::function<void(const BackwardTake&)> readingFromEnd(const std::string& bytes,
                                                        std::size_t blockSize) {
  return [&bytes, blockSize](const BackwardTake& take) {
    scanJournalFromEnd(endSourceOf(bytes), take, blockSize);
  };
}
