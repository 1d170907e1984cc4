// Every platform call of a whole run made to fail in turn, with every error
// that call can report: the run must end with the failure the error tables
// give for that call, release the lock and every handle, and leave each file
// it writes either exactly as it was or exactly as a good run leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/journal.h"
#include "common/linefile.h"
#include "common/recording.h"
#include "initializer/initialization.h"
#include "tests/test_support.h"

namespace {

// --- The host tree -------------------------------------------------------------

constexpr const char* kSettings = "\\BBS\\ZALTOM.CFG";
constexpr const char* kStatistics = "\\BBS\\ZALTO.STA";
constexpr const char* kLock = "\\BBS\\ZALTO.LCK";
constexpr const char* kDropFile = "\\HOST\\WCWORK\\NODE1\\DOOR.SYS";
constexpr const char* kTextMenu = "\\HOST\\DISP\\DOORS.BBS";
constexpr const char* kRipMenu = "\\HOST\\DISP\\DOORS.RIP";
constexpr const char* kJournal = "\\BBS\\ZALTO.LOG";
// A DOOR32.SYS a Linux host names by its path, and the same name as the
// fake's calls show it.
constexpr const char* kNamedDropFile = "/var/spool/board/node1/door32.sys";
constexpr const char* kNamedDropFileCalled = "\\var\\spool\\board\\node1\\door32.sys";

// Enough doors that the statistics and the menus are a few thousand bytes,
// each a disk can fill up in the middle of.
std::string settingsFile() {
  std::string file = "Zalto doors\r\nC:\\HOST\r\n 16 \r\n";
  for (int door = 1; door <= 16; ++door) file += "Door number " + std::to_string(door) + "\r\n";
  return file;
}

std::string statisticsFile() {
  std::string file;
  for (int door = 1; door <= 16; ++door) {
    file += "Door number " + std::to_string(door) + "\r\nANN LEE\r\n03-30-1995\r\n " +
            std::to_string(door * 3) + " \r\n";
  }
  return file;
}

constexpr const char* kDropFileBytes =
    "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\nSPRINGFIELD, IL\r\n";
constexpr const char* kNamedDropFileBytes =
    "2\r\n5\r\n38400\r\nZalto BBS\r\n7\r\nJohn Doe\r\nJOHNNY\r\n30\r\n60\r\n1\r\n1\r\n";
constexpr const char* kOldTextMenu = "An old text menu\r\n";
constexpr const char* kOldRipMenu = "An old RIPscrip menu\r\n";

// A recorder launch of door 2 from node 1: the statistics and the text menu
// exist, the RIPscrip menu is still to be made.
void recorderHost(FakePlatform& fake) {
  fake.workingDirectory = "\\BBS";
  fake.commandTail = "01 2";
  fake.addFile(kSettings, settingsFile());
  fake.addFile(kStatistics, statisticsFile());
  fake.addFile(kDropFile, kDropFileBytes);
  fake.addFile(kTextMenu, kOldTextMenu);
  fake.addFile(kJournal, std::string(kJournalHeader) +
                             "1995-03-31T09:00:00+00:00\tlaunch\t2\t1\tDoor number 1\tANN LEE\n");
}

// The same launch with the caller in a DOOR32.SYS the host names, and no
// DOOR.SYS in the node's folder.
void namedDropFileHost(FakePlatform& fake) {
  recorderHost(fake);
  fake.removeFile(kDropFile);
  fake.addFile(kNamedDropFile, kNamedDropFileBytes);
}

// The initializer's first run: only the settings and the menu folder.
void firstInitializerHost(FakePlatform& fake) {
  fake.workingDirectory = "\\BBS";
  fake.addFile(kSettings, settingsFile());
  fake.addDirectory("\\HOST\\DISP");
}

// The initializer run again over a used board.
void resetInitializerHost(FakePlatform& fake) {
  firstInitializerHost(fake);
  fake.addFile(kStatistics, statisticsFile());
  fake.addFile(kTextMenu, kOldTextMenu);
  fake.addFile(kRipMenu, kOldRipMenu);
}

// --- What a call does in the run ------------------------------------------------

// One opening of the run, in run order, and the step of the main run that
// makes it (the second group of the failure location).
struct Opening {
  std::string name;
  Access access;
  int step;
};

struct RunUnderTest {
  const Program& program;
  std::function<void(const RunFaces&)> run;
  std::vector<Opening> openings;
  int lockStep;
  bool makesJournal;  // the initializer makes a missing journal, a launch never
};

// A launch's openings, the caller read from `dropFile`. The journal is
// appended to, which counts as writing it here.
std::vector<Opening> launchOpenings(const std::string& dropFile) {
  return {{kSettings, Access::read, 2},   {dropFile, Access::read, 3},
          {kStatistics, Access::read, 4}, {kStatistics, Access::write, 6},
          {kJournal, Access::write, 6},   {kTextMenu, Access::write, 7},
          {kRipMenu, Access::write, 8}};
}

const RunUnderTest kRecorder{kRecorderProgram, recordingRun, launchOpenings(kDropFile), 4, false};

const RunUnderTest kNamedDropFileRecorder{
    kRecorderProgram,
    [](const RunFaces& faces) {
      RecordingProgress progress;
      recordingRunFrom(faces, CallerSource{kNamedDropFile, DropFormat::door32}, progress);
    },
    launchOpenings(kNamedDropFileCalled), 4, false};

const RunUnderTest kInitializer{kInitializerProgram,
                                initializationRun,
                                {{kSettings, Access::read, 2},
                                 {kStatistics, Access::write, 3},
                                 {kTextMenu, Access::write, 4},
                                 {kJournal, Access::write, 3}},
                                3,
                                true};

// The files the programs write, in the order they write them.
const std::vector<std::string> kWrittenFiles = {kStatistics, kTextMenu, kRipMenu, kJournal};

enum class Role {
  readOpening,      // opening a file for reading
  temporaryMaking,  // checking the target, clearing a leftover, creating the temporary file
  wholeRead,
  wholeWrite,
  flush,        // forcing the written file to the disk
  closing,      // closing a file read, a checked target or the written file
  replacement,  // putting the temporary file in the target's place
  entryFlush,   // forcing the replacement to the disk
  lockOpening,
  lockAttempt,
  journalOpening,  // opening the journal to append to it
};

struct CallRole {
  Role role;
  int step;
  bool targetExisted = false;
};

// The temporary file is the target's name with "$" for its last character.
std::string temporaryOf(const std::string& name) { return name.substr(0, name.size() - 1) + "$"; }

Role roleOf(FakeCall call) {
  switch (call) {
    case FakeCall::openFile:
      return Role::readOpening;
    case FakeCall::createReplacement:
      return Role::temporaryMaking;
    case FakeCall::readFile:
      return Role::wholeRead;
    case FakeCall::writeFile:
      return Role::wholeWrite;
    case FakeCall::syncFile:
      return Role::flush;
    case FakeCall::commitReplacement:
      return Role::replacement;
    case FakeCall::syncDirectoryOf:
      return Role::entryFlush;
    case FakeCall::openLockFile:
      return Role::lockOpening;
    case FakeCall::tryLock:
      return Role::lockAttempt;
    case FakeCall::openForAppending:
      return Role::journalOpening;
    case FakeCall::closeFile:
    case FakeCall::truncateFile:
    case FakeCall::seekFile:
      break;
  }
  return Role::closing;
}

// A reading begins with the opening of the file, a writing with the
// creation of its temporary file.
bool opens(const FakeCallRecord& call, const Opening& opening) {
  if (opening.name == kJournal) {
    return call.call == FakeCall::openForAppending && call.name == kJournal;
  }
  if (opening.access == Access::read) {
    return call.call == FakeCall::openFile && call.name == opening.name;
  }
  return call.call == FakeCall::createReplacement && call.name == temporaryOf(opening.name);
}

bool belongsTo(const FakeCallRecord& call, const Opening& opening) {
  return call.name == opening.name || call.name == temporaryOf(opening.name);
}

// Which opening each call of a good run belongs to, and what it does there:
// the latest opening made of the file the call names, as a file written in
// two steps is committed after a later file is opened.
std::vector<CallRole> rolesOf(const std::vector<FakeCallRecord>& calls, const RunUnderTest& program,
                              const std::function<void(FakePlatform&)>& host) {
  FakePlatform before;
  host(before);
  std::vector<CallRole> roles;
  std::size_t next = 0;
  for (const FakeCallRecord& call : calls) {
    if (call.call == FakeCall::openLockFile || call.call == FakeCall::tryLock) {
      EXPECT_EQ(call.name, kLock);
      roles.push_back({roleOf(call.call), program.lockStep});
      continue;
    }
    if (next < program.openings.size() && opens(call, program.openings[next])) ++next;
    const Opening* owner = nullptr;
    for (std::size_t k = next; k > 0 && owner == nullptr; --k) {
      if (belongsTo(call, program.openings[k - 1])) owner = &program.openings[k - 1];
    }
    if (owner == nullptr) {
      ADD_FAILURE() << "a call outside every opening: " << fakeCallName(call.call) << " on "
                    << call.name;
      return roles;
    }
    roles.push_back({roleOf(call.call), owner->step, before.fileExists(owner->name)});
  }
  EXPECT_EQ(next, program.openings.size()) << "every opening of the run was made";
  return roles;
}

// --- What each call can report, and the failure it becomes ----------------------

// The errors a call of each kind can report, on DOS or through the Linux
// platform's translation of errno.
const std::map<FakeCall, std::vector<DosError>> kErrorsOfCall = {
    {FakeCall::openFile,
     {DosError::fileNotFound, DosError::pathNotFound, DosError::tooManyOpenFiles,
      DosError::accessDenied, DosError::sharingViolation, DosError::lockViolation,
      DosError::writeProtected, DosError::unknownUnit, DosError::driveNotReady,
      DosError::unknownMedia, DosError::generalFailure}},
    {FakeCall::createReplacement,
     {DosError::fileNotFound, DosError::pathNotFound, DosError::tooManyOpenFiles,
      DosError::accessDenied, DosError::cannotMakeEntry, DosError::diskFull,
      DosError::sharingViolation, DosError::writeProtected, DosError::unknownUnit,
      DosError::driveNotReady, DosError::unknownMedia, DosError::generalFailure}},
    {FakeCall::readFile,
     {DosError::accessDenied, DosError::invalidHandle, DosError::sharingViolation,
      DosError::lockViolation, DosError::unknownUnit, DosError::driveNotReady, DosError::crcError,
      DosError::seekError, DosError::unknownMedia, DosError::sectorNotFound, DosError::readFault,
      DosError::generalFailure}},
    {FakeCall::writeFile,
     {DosError::accessDenied, DosError::invalidHandle, DosError::sharingViolation,
      DosError::lockViolation, DosError::writeProtected, DosError::unknownUnit,
      DosError::driveNotReady, DosError::crcError, DosError::seekError, DosError::unknownMedia,
      DosError::sectorNotFound, DosError::writeFault, DosError::generalFailure}},
    {FakeCall::syncFile,
     {DosError::accessDenied, DosError::invalidHandle, DosError::diskFull, DosError::writeProtected,
      DosError::unknownUnit, DosError::driveNotReady, DosError::unknownMedia, DosError::writeFault,
      DosError::generalFailure}},
    {FakeCall::closeFile,
     {DosError::accessDenied, DosError::invalidHandle, DosError::sharingViolation,
      DosError::lockViolation, DosError::unknownUnit, DosError::driveNotReady,
      DosError::unknownMedia, DosError::writeFault, DosError::generalFailure}},
    {FakeCall::commitReplacement,
     {DosError::fileNotFound, DosError::pathNotFound, DosError::accessDenied,
      DosError::cannotMakeEntry, DosError::diskFull, DosError::sharingViolation,
      DosError::writeProtected, DosError::unknownUnit, DosError::driveNotReady,
      DosError::unknownMedia, DosError::generalFailure}},
    {FakeCall::syncDirectoryOf,
     {DosError::pathNotFound, DosError::tooManyOpenFiles, DosError::accessDenied,
      DosError::diskFull, DosError::unknownUnit, DosError::driveNotReady, DosError::unknownMedia,
      DosError::writeFault, DosError::generalFailure}},
    {FakeCall::openLockFile,
     {DosError::fileNotFound, DosError::pathNotFound, DosError::tooManyOpenFiles,
      DosError::accessDenied, DosError::cannotMakeEntry, DosError::diskFull,
      DosError::sharingViolation, DosError::writeProtected, DosError::unknownUnit,
      DosError::driveNotReady, DosError::unknownMedia, DosError::generalFailure}},
    {FakeCall::tryLock,
     {DosError::accessDenied, DosError::invalidHandle, DosError::sharingViolation,
      DosError::lockViolation, DosError::generalFailure}},
    {FakeCall::openForAppending,
     {DosError::fileNotFound, DosError::pathNotFound, DosError::tooManyOpenFiles,
      DosError::accessDenied, DosError::cannotMakeEntry, DosError::diskFull,
      DosError::sharingViolation, DosError::writeProtected, DosError::unknownUnit,
      DosError::driveNotReady, DosError::unknownMedia, DosError::generalFailure}},
};

constexpr int kNoFailure = 0;

// What a call of the run was doing, as the failure tables tell it apart.
Refusal refusalOf(const CallRole& call) {
  switch (call.role) {
    case Role::readOpening:
      return Refusal::readOpening;
    case Role::lockOpening:
      return Refusal::newEntry;
    case Role::temporaryMaking:
    case Role::replacement:
    case Role::journalOpening:
      return call.targetExisted ? Refusal::besideTarget : Refusal::newEntry;
    default:  // reads and writes, flushes, closings
      return Refusal::transfer;
  }
}

// A journal that is not there is no journal, for a launch, which never
// makes one: the launch goes on without it.
bool isMissingJournal(const RunUnderTest& program, const CallRole& call, DosError error) {
  return call.role == Role::journalOpening && error == DosError::fileNotFound &&
         !program.makesJournal;
}

int expectedFailure(const RunUnderTest& program, const CallRole& call, DosError error) {
  // Any refusal of a lock attempt is a lock that cannot be had.
  if (call.role == Role::lockAttempt) return 70;
  if (isMissingJournal(program, call, error)) return 0;
  return refusalFailure(error, refusalOf(call));
}

// The report, then the key prompt: the fake's console is not redirected.
std::string failureConsole(const RunUnderTest& program, int failure, int step) {
  char location[10];
  std::snprintf(location, sizeof location, "%04X:%04X", static_cast<unsigned>(program.program.area),
                static_cast<unsigned>(step));
  return reportBytes(failureMessageOf(failure), program.program.moduleName, location) +
         "\r\nHit any key to return to system\r\n";
}

// --- Runs -------------------------------------------------------------------------

// Notes the size of every write and of every read, so that a full disk can
// be placed at any byte of any write, and what the run still holds when it
// reports and when it waits for a key: a failed run whose console is slow
// or stopped at one node must not block the others.
class WatchedFake : public FakePlatform {
 public:
  std::vector<std::size_t> writeSizes;
  std::vector<std::size_t> readSizes;
  bool reported = false;
  bool lockHeldAtReport = false;
  std::size_t handlesAtReport = 0;
  bool lockHeldAtKeyWait = false;
  std::size_t handlesAtKeyWait = 0;

  void writeConsole(const std::string& bytes) override {
    if (!reported) {
      reported = true;
      lockHeldAtReport = lockHeld;
      handlesAtReport = openHandles();
    }
    FakePlatform::writeConsole(bytes);
  }

  TransferResult writeFile(int handle, const char* data, std::size_t size) override {
    writeSizes.push_back(size);
    return FakePlatform::writeFile(handle, data, size);
  }

  TransferResult readFile(int handle, char* buffer, std::size_t size) override {
    const TransferResult read = FakePlatform::readFile(handle, buffer, size);
    readSizes.push_back(read.count);
    return read;
  }

  void waitForKey() override {
    lockHeldAtKeyWait = lockHeld;
    handlesAtKeyWait = openHandles();
    FakePlatform::waitForKey();
  }
};

// A file's content, or its absence.
struct FileState {
  bool exists = false;
  std::string bytes;

  bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& state, std::ostream* out) {
  if (!state.exists) {
    *out << "(no file)";
  } else {
    *out << ::testing::PrintToString(state.bytes);
  }
}

FileState stateOf(const FakePlatform& fake, const std::string& name) {
  return FileState{fake.fileExists(name), fake.fileBytes(name)};
}

struct GoodRun {
  std::vector<FakeCallRecord> calls;
  std::vector<CallRole> roles;
  std::vector<std::size_t> writeSizes;
  std::vector<std::size_t> readSizes;
  std::map<std::string, FileState> before;
  std::map<std::string, FileState> after;
};

GoodRun goodRun(const RunUnderTest& program, const std::function<void(FakePlatform&)>& host) {
  WatchedFake fake;
  host(fake);
  GoodRun good;
  for (const std::string& name : fake.fileNames()) good.before[name] = stateOf(fake, name);
  for (const std::string& name : kWrittenFiles) good.before[name] = stateOf(fake, name);
  EXPECT_EQ(runOnFake(
                fake, [&] { program.run(facesOf(fake)); }, program.program),
            0);
  EXPECT_EQ(fake.console, "");
  good.calls = fake.calls();
  good.roles = rolesOf(good.calls, program, host);
  good.writeSizes = fake.writeSizes;
  good.readSizes = fake.readSizes;
  for (const std::string& name : fake.fileNames()) good.after[name] = stateOf(fake, name);
  for (const std::string& name : kWrittenFiles) good.after[name] = stateOf(fake, name);
  return good;
}

// Faults are placed on the calls of a good run; without one there is
// nothing to compare with.
bool usable(const GoodRun& good) {
  return !::testing::Test::HasFailure() && good.roles.size() == good.calls.size();
}

// The index in the good run's calls of the replacement that completes the
// file; none when the run does not write it.
std::size_t replacementOf(const GoodRun& good, const std::string& name) {
  for (std::size_t index = 0; index < good.calls.size(); ++index) {
    if (good.calls[index].call == FakeCall::commitReplacement &&
        good.calls[index].name == temporaryOf(name)) {
      return index;
    }
  }
  return good.calls.size();
}

bool isWrittenFile(const std::string& name) {
  return std::find(kWrittenFiles.begin(), kWrittenFiles.end(), name) != kWrittenFiles.end();
}

// What a run that a fault at call `index` (0-based) ended with `failure`
// must have left: the lock and every handle released before the key wait,
// every file that was completed before the fault new, every other file old,
// every file nobody writes as it was, and no temporary file anywhere.
void checkRunEnd(const WatchedFake& fake, const GoodRun& good, const RunUnderTest& program,
                 std::size_t index, int status, int failure, bool journalSkipped = false) {
  EXPECT_EQ(status, failure);
  EXPECT_FALSE(fake.lockHeld);
  EXPECT_EQ(fake.openHandles(), 0u);
  EXPECT_FALSE(fake.breakDisabled);
  if (failure == kNoFailure) {
    EXPECT_EQ(fake.console, "");
  } else {
    EXPECT_EQ(fake.console, failureConsole(program, failure, good.roles[index].step));
    EXPECT_EQ(fake.keyWaits, 1);
    EXPECT_FALSE(fake.lockHeldAtReport);
    EXPECT_EQ(fake.handlesAtReport, 0u);
    EXPECT_FALSE(fake.lockHeldAtKeyWait);
    EXPECT_EQ(fake.handlesAtKeyWait, 0u);
  }
  for (const std::string& name : kWrittenFiles) {
    if (name == kJournal) continue;
    const bool completed = failure == kNoFailure || replacementOf(good, name) < index;
    EXPECT_EQ(stateOf(fake, name), completed ? good.after.at(name) : good.before.at(name)) << name;
  }
  // The journal's line stays once the statistics count the launch, and
  // goes when they do not; a journal the initializer made and then took
  // back may stay, empty, as a journal without a line.
  const bool counted =
      (failure == kNoFailure && !journalSkipped) || replacementOf(good, kStatistics) < index;
  const FileState journal = stateOf(fake, kJournal);
  if (counted) {
    EXPECT_EQ(journal, good.after.at(kJournal));
  } else if (good.before.at(kJournal).exists || journal.exists) {
    EXPECT_EQ(journal.bytes, good.before.at(kJournal).bytes);
  }
  for (const std::string& name : fake.fileNames()) {
    EXPECT_NE(name.back(), '$') << "a temporary file is left: " << name;
    if (name == kLock || isWrittenFile(name)) continue;
    ASSERT_EQ(good.before.count(name), 1u) << "a file nobody asked for: " << name;
    EXPECT_EQ(stateOf(fake, name), good.before.at(name)) << name;
  }
}

std::string describe(const GoodRun& good, std::size_t index) {
  return "call " + std::to_string(index + 1) + " of " + std::to_string(good.calls.size()) + ": " +
         fakeCallName(good.calls[index].call) + " " + good.calls[index].name;
}

// Returns the number of faulty runs made.
std::size_t everyCallFailingInTurn(const RunUnderTest& program,
                                   const std::function<void(FakePlatform&)>& host) {
  const GoodRun good = goodRun(program, host);
  if (!usable(good)) return 0;
  std::size_t runs = 0;
  for (std::size_t index = 0; index < good.calls.size(); ++index) {
    for (DosError error : kErrorsOfCall.at(good.calls[index].call)) {
      SCOPED_TRACE(describe(good, index) + " fails with error " +
                   std::to_string(static_cast<int>(error)));
      WatchedFake fake;
      host(fake);
      fake.failCallNumber(index + 1, error);
      const int status = runOnFake(
          fake, [&] { program.run(facesOf(fake)); }, program.program);
      checkRunEnd(fake, good, program, index, status,
                  expectedFailure(program, good.roles[index], error),
                  isMissingJournal(program, good.roles[index], error));
      ++runs;
    }
  }
  return runs;
}

// A full disk at every byte of every write in turn: the write takes what
// fits, from nothing at all to all but its last byte. Returns the number of
// runs made.
std::size_t diskFullAtEveryWrite(const RunUnderTest& program,
                                 const std::function<void(FakePlatform&)>& host) {
  const GoodRun good = goodRun(program, host);
  if (!usable(good)) return 0;
  std::size_t runs = 0;
  std::size_t written = 0;
  std::size_t write = 0;
  for (std::size_t index = 0; index < good.calls.size(); ++index) {
    if (good.calls[index].call != FakeCall::writeFile) continue;
    const std::size_t size = good.writeSizes.at(write++);
    for (std::size_t room = written; room < written + size; ++room) {
      SCOPED_TRACE(describe(good, index) + " with room for " + std::to_string(room - written) +
                   " of its " + std::to_string(size) + " bytes");
      WatchedFake fake;
      host(fake);
      fake.freeSpace = static_cast<long long>(room);
      const int status = runOnFake(
          fake, [&] { program.run(facesOf(fake)); }, program.program);
      checkRunEnd(fake, good, program, index, status, 61);
      ++runs;
      if (::testing::Test::HasFailure()) return runs;
    }
    written += size;
  }
  return runs;
}

// --- Tests ------------------------------------------------------------------------

// Bytes of the files that a good run reads, in the order it reads them.
std::vector<std::size_t> sizesOf(const GoodRun& good, const std::vector<Opening>& openings,
                                 Access access) {
  std::vector<std::size_t> sizes;
  for (const Opening& opening : openings) {
    if (opening.access != access) continue;
    const std::map<std::string, FileState>& state =
        access == Access::read ? good.before : good.after;
    // The journal is appended to: what goes is what it grows by.
    const std::size_t kept = opening.name == kJournal ? good.before.at(kJournal).bytes.size() : 0;
    sizes.push_back(state.at(opening.name).bytes.size() - kept);
  }
  return sizes;
}

TEST(Faults, GoodRunsMoveEveryFileInOneTransfer) {
  // The fault runs below mean something only if the good runs change every
  // file they write. Each file goes in one write of its whole size and
  // comes in one read, whose shortness shows the end of the file, so that
  // a full disk at every byte of every write is a full disk anywhere.
  const GoodRun recorder = goodRun(kRecorder, recorderHost);
  for (const std::string& name : kWrittenFiles) {
    EXPECT_NE(recorder.after.at(name), recorder.before.at(name)) << name;
  }
  EXPECT_EQ(recorder.writeSizes, sizesOf(recorder, kRecorder.openings, Access::write));
  EXPECT_EQ(recorder.readSizes, sizesOf(recorder, kRecorder.openings, Access::read));
  // The statistics first, on the disk before the journal's line is.
  EXPECT_GT(recorder.writeSizes.at(0), 512u);

  const GoodRun reset = goodRun(kInitializer, resetInitializerHost);
  EXPECT_NE(reset.after.at(kStatistics), reset.before.at(kStatistics));
  EXPECT_NE(reset.after.at(kTextMenu), reset.before.at(kTextMenu));
  EXPECT_EQ(reset.after.at(kRipMenu), reset.before.at(kRipMenu));
  // Both files are written before either takes its place, the menu first,
  // and then the journal made with its first line and the reset.
  EXPECT_EQ(reset.writeSizes, (std::vector<std::size_t>{reset.after.at(kTextMenu).bytes.size(),
                                                        reset.after.at(kStatistics).bytes.size(),
                                                        reset.after.at(kJournal).bytes.size()}));
}

TEST(Faults, EveryCallOfARecordingRun) {
  const std::size_t runs = everyCallFailingInTurn(kRecorder, recorderHost);
  RecordProperty("faulty_runs", static_cast<int>(runs));
  EXPECT_GT(runs, 0u);
}

TEST(Faults, EveryCallOfARecordingRunFromANamedDropFile) {
  const std::size_t runs = everyCallFailingInTurn(kNamedDropFileRecorder, namedDropFileHost);
  RecordProperty("faulty_runs", static_cast<int>(runs));
  EXPECT_GT(runs, 0u);
}

TEST(Faults, EveryCallOfAFirstInitialization) {
  const std::size_t runs = everyCallFailingInTurn(kInitializer, firstInitializerHost);
  RecordProperty("faulty_runs", static_cast<int>(runs));
  EXPECT_GT(runs, 0u);
}

TEST(Faults, EveryCallOfAReset) {
  const std::size_t runs = everyCallFailingInTurn(kInitializer, resetInitializerHost);
  RecordProperty("faulty_runs", static_cast<int>(runs));
  EXPECT_GT(runs, 0u);
}

TEST(Faults, DiskFullAtEveryByteOfEveryWrite) {
  EXPECT_GT(diskFullAtEveryWrite(kRecorder, recorderHost), 0u);
  EXPECT_GT(diskFullAtEveryWrite(kInitializer, firstInitializerHost), 0u);
  EXPECT_GT(diskFullAtEveryWrite(kInitializer, resetInitializerHost), 0u);
}

}  // namespace

namespace {

// Found by fuzzing name preparation: a final part whose extension already
// had three characters ending in "$" was its own temporary name, so the
// writing removed the target before it wrote and a failure lost it.
TEST(Faults, AFailedWritingKeepsATargetNamedLikeATemporaryFile) {
  FakePlatform fake;
  fake.consoleInput = false;
  fake.addFile("\\DATA\\REPORT.OL$", "old content\r\n");
  fake.failCall(FakeCall::writeFile, DosError::writeFault);
  const int status = runOnFake(fake, [&] {
    LineFile file;
    openLineFile(fake, file, "\\DATA\\REPORT.OL$", Access::write, Sharing::shared);
    writeLine(file, "new content");
    closeLineFile(file);
  });
  EXPECT_EQ(status, 25);
  EXPECT_EQ(fake.fileBytes("\\DATA\\REPORT.OL$"), "old content\r\n");
}

}  // namespace
