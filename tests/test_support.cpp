#include "tests/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

std::string reportBytes(const std::string& message, const std::string& moduleName,
                        const std::string& location) {
  return "\r\n" + message + " in module " + moduleName + " at address " + location + "\r\n";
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
