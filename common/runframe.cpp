#include "common/runframe.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "common/datetext.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kKeyPrompt = "Hit any key to return to system";
constexpr const char* kRequiresDos210 = "Requires DOS 2.10 or later";

// A start-up failure exits with 1; a failed run with its first failure's
// number, which is never 0, so the host can tell a failed run from a good one.
constexpr int kStartupFailureStatus = 1;

enum class RunState {
  idle,     // no run started
  running,  // between startRun and the end of the run
  failing,  // on the failure path, releasing what the run held
};

struct HeldResource {
  ResourceToken token;
  std::function<void(RunEnd)> release;
};

struct RunFrame {
  Console* console = nullptr;
  DosVersion dosVersion;
  Program program;
  std::uint16_t step = 0;
  RunState state = RunState::idle;
  std::vector<HeldResource> held;
  ResourceToken nextToken = 1;
  Failure memoryFailure = Failure::outOfStringSpace;
  TransferBuffer transferBuffer;
  // What the run's RunTexts look at; each text on its own, so that a
  // text kept later never moves one kept before.
  std::vector<FileBytes> keptFiles;
  std::vector<std::unique_ptr<const std::string>> keptTexts;
  // The last date text kept by todayForRun; null before the first.
  const std::string* today = nullptr;
  // The failures met while the failure path released the run's resources,
  // reported after the failure that started the path.
  std::vector<std::uint8_t> laterFailures;
};

RunFrame frame;

// Thrown by a failure raised while the failure path releases the run's
// resources: its report is noted for later, that release is abandoned, and
// the path goes on with the next resource.
struct ReleaseAbandoned {};

// Room for the failures of releases, taken at the start of the run so that
// noting one on the failure path never needs memory: a run holds a few
// resources at most.
constexpr std::size_t kLaterFailureRoom = 8;

std::string hexGroup(std::uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  return digits;
}

void writeReport(std::uint8_t number) {
  frame.console->writeConsole(std::string(kLineEnd) + failureMessage(number) + " in " + "module " +
                              frame.program.moduleName + " at address " + failureLocation() +
                              kLineEnd);
}

void releaseHeld(RunEnd end) {
  while (!frame.held.empty()) {
    HeldResource resource = std::move(frame.held.back());
    frame.held.pop_back();
    if (end == RunEnd::normal) {
      resource.release(end);
      continue;
    }
    try {
      resource.release(end);
    } catch (const ReleaseAbandoned&) {
      // Reported already; the remaining resources are still released.
    }
  }
}

void showKeyPrompt() {
  Console& console = *frame.console;
  console.writeConsole(std::string(kLineEnd) + kKeyPrompt);
  console.waitForKey();
  console.writeConsole(kLineEnd);
}

// Gives back what startRun took over and ends the process.
[[noreturn]] void finishRun(int status) {
  Console& console = *frame.console;
  console.restoreBreak();
  std::set_new_handler(nullptr);
  frame.state = RunState::idle;
  console.endProcess(status);
  std::abort();  // endProcess never returns
}

[[noreturn]] void startupFailure(const char* text) {
  Console& console = *frame.console;
  if (text != nullptr) console.writeConsole(std::string(kLineEnd) + text + kLineEnd);
  frame.state = RunState::idle;
  console.endProcess(kStartupFailureStatus);
  std::abort();  // endProcess never returns
}

// Installed as the allocation handler for the run: memory that cannot be
// had ends the run with the system's failure instead of an exception.
void runOutOfMemory() {
  std::set_new_handler(nullptr);
  raiseFailure(frame.memoryFailure);
}

}  // namespace

void startRun(Console& console, const Program& program) {
  frame = RunFrame{};
  frame.console = &console;
  frame.program = program;
  frame.laterFailures.reserve(kLaterFailureRoom);

  const DosVersion version = console.dosVersion();
  frame.dosVersion = version;
  if (version.major < 2) startupFailure(nullptr);
  if (version.major == 2 && version.minor < 10) startupFailure(kRequiresDos210);

  console.disableBreak();
  std::set_new_handler(runOutOfMemory);
  frame.state = RunState::running;
}

DosVersion runDosVersion() { return frame.dosVersion; }

void enterStep(std::uint16_t step) { frame.step = step; }

std::string failureLocation() { return hexGroup(frame.program.area) + ":" + hexGroup(frame.step); }

void raiseFailure(Failure failure) {
  const auto number = static_cast<std::uint8_t>(failure);
  if (frame.state == RunState::idle) {
    std::fprintf(stderr, "internal error: failure %u raised outside a run\n", number);
    std::abort();
  }
  if (frame.state == RunState::failing) {
    if (frame.laterFailures.size() < kLaterFailureRoom) frame.laterFailures.push_back(number);
    throw ReleaseAbandoned{};
  }

  // Everything is let go before the report is written: a console that
  // takes the report slowly, or not at all while the caller holds it
  // stopped, must not keep the run lock from every other node. The
  // resources go in the reverse order of holding, so each line file opened
  // under the lock is closed and its temporary removed before the lock goes:
  // the temporary is removed by its name, which the next run's temporary
  // has too, so that name must not be touched once another run may hold the
  // lock. Nothing this run wrote is put in place after the lock is gone.
  frame.state = RunState::failing;
  releaseHeld(RunEnd::failure);
  writeReport(number);
  for (const std::uint8_t later : frame.laterFailures) writeReport(later);
  // Whether a person may be at the console is asked here, where it
  // decides something: the standard handles stay what they were at the
  // start, and a run that ends well never needs to know.
  Console& console = *frame.console;
  if (console.isConsoleInput() && console.isConsoleOutput()) showKeyPrompt();
  finishRun(number);
}

void endRun() {
  // A release that fails here takes the failure path, which releases the rest.
  releaseHeld(RunEnd::normal);
  finishRun(0);
}

ResourceToken holdResource(std::function<void(RunEnd)> release) {
  const ResourceToken token = frame.nextToken++;
  frame.held.push_back(HeldResource{token, std::move(release)});
  return token;
}

bool dropResource(ResourceToken token) {
  for (auto it = frame.held.begin(); it != frame.held.end(); ++it) {
    if (it->token == token) {
      frame.held.erase(it);
      return true;
    }
  }
  return false;
}

TransferBuffer borrowTransferBuffer() {
  TransferBuffer buffer;
  std::swap(buffer, frame.transferBuffer);
  return buffer;
}

void returnTransferBuffer(TransferBuffer& buffer) {
  if (buffer.size > frame.transferBuffer.size) std::swap(buffer, frame.transferBuffer);
  buffer = TransferBuffer{};
}

void keepForRun(FileBytes bytes) { frame.keptFiles.push_back(std::move(bytes)); }

namespace {

const std::string& keptText(std::string text) {
  return *frame.keptTexts.emplace_back(std::make_unique<const std::string>(std::move(text)));
}

}  // namespace

RunText keepTextForRun(std::string_view text) { return keptText(std::string(text)); }

RunText todayForRun(Clock& clock) {
  std::string date = dateTextOf(clock.today());
  if (frame.today == nullptr || *frame.today != date) frame.today = &keptText(std::move(date));
  return *frame.today;
}

TableAllocation::TableAllocation() { frame.memoryFailure = Failure::outOfMemory; }

TableAllocation::~TableAllocation() { frame.memoryFailure = Failure::outOfStringSpace; }
