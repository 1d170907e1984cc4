#include "tool/base/processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <string>

namespace {

// After the name's closing parenthesis: the state is field 3 and the start
// field 22 of the line.
constexpr std::size_t kStartAfterState = 19;
// A stat line is a few hundred bytes; the name in it at most 16.
constexpr std::size_t kLongestStatLine = 4096;

// The text up to the next blank, and the text after that blank.
std::string_view nextField(std::string_view& text) {
  const std::size_t blank = text.find(' ');
  const std::string_view field = text.substr(0, blank);
  text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
  return field;
}

std::string statLineOf(int id) {
  const std::string path = "/proc/" + std::to_string(id) + "/stat";
  const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (handle < 0) return "";
  std::array<char, kLongestStatLine> buffer{};
  const ssize_t read = ::read(handle, buffer.data(), buffer.size());
  close(handle);
  return read > 0 ? std::string(buffer.data(), static_cast<std::size_t>(read)) : "";
}

}  // namespace

std::optional<long long> runningStartOf(std::string_view statLine) {
  const std::size_t nameEnd = statLine.rfind(')');
  if (nameEnd == std::string_view::npos || nameEnd + 2 > statLine.size()) return std::nullopt;
  std::string_view rest = statLine.substr(nameEnd + 2);
  const std::string_view state = nextField(rest);
  if (state.empty() || state == "Z" || state == "X") return std::nullopt;
  for (std::size_t k = 0; k + 1 < kStartAfterState; ++k) nextField(rest);
  std::string_view start = nextField(rest);
  if (!start.empty() && start.back() == '\n') start.remove_suffix(1);
  long long ticks = 0;
  const char* end = start.data() + start.size();
  const auto [stop, error] = std::from_chars(start.data(), end, ticks);
  if (start.empty() || error != std::errc{} || stop != end || ticks < 0) return std::nullopt;
  return ticks;
}

std::optional<DoorProcess> runningProcess(int id) {
  if (id <= 0) return std::nullopt;
  const std::optional<long long> start = runningStartOf(statLineOf(id));
  if (!start) return std::nullopt;
  return DoorProcess{id, *start};
}

bool isRunning(const DoorProcess& process) {
  const std::optional<DoorProcess> running = runningProcess(process.id);
  return running && running->startTicks == process.startTicks;
}
