// An in-memory platform for tests: a small DOS-like file system, a settable
// version, console answers and date, captured console output, and errors
// scripted onto any call.
//
// Entries are kept as a Linux file system keeps them: by their spelling,
// absolute, with backslashes and without a drive prefix
// ("\HOST\DISP\DOORS.BBS"), so that the fake may hold entries that differ only in case
// ("ZALTO.STA" beside "zalto.sta.bak"). Set-up (addDirectory, addFile)
// names entries exactly as written. Every other name, whether from a test
// or from the code under test, is found as the Linux platform finds it, by
// the DOS-name rules of platform/dosname.h: each part by its own spelling,
// else ignoring case, else by its 8.3 form; a new file gets the form DOS
// shows. Names may be relative to the fake's working directory, use either
// separator, any case and a "C:" prefix.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

// Thrown by endProcess, so that a test sees how a run ended.
struct FakeProcessEnd {
  int status = 0;
};

// The platform calls a test can count and script errors onto.
enum class FakeCall {
  openFile,
  readFile,
  writeFile,
  syncFile,
  closeFile,
  createReplacement,
  commitReplacement,
  syncDirectoryOf,
  openLockFile,
  tryLock,
  openForAppending,
  truncateFile,
  seekFile,
};

const char* fakeCallName(FakeCall call);

struct FakeCallRecord {
  FakeCall call;
  // The stored name of the file concerned (see dosName): for handle calls
  // the name the handle was opened with ("" for a handle that is not open),
  // for the calls of a replacement the temporary file.
  std::string name;
  // Whether the run held back the signals that end it at the call.
  bool endingSignalsHeld = false;
};

class FakePlatform : public Platform {
 public:
  FakePlatform();

  // --- Set-up --------------------------------------------------------------
  DosVersion version;         // 6.22
  bool consoleInput = true;   // false: standard input redirected
  bool consoleOutput = true;  // false: standard output redirected
  std::string commandTail;    // raw tail
  CalendarDate date;          // 1995-04-01
  LocalTime timeOfDay;        // 12:00:00 UTC; its date is `date`
  // Plays the Linux working directory: spelled as its entries are, "" is
  // the root; currentDirectory gives it in the form DOS shows.
  std::string workingDirectory = "";

  // Creates the directory and all above it, spelled as written.
  void addDirectory(const std::string& name);
  // Creates or replaces the file spelled as written (its directory is
  // created too).
  void addFile(const std::string& name, const std::string& bytes);
  void setReadOnly(const std::string& name, bool readOnly = true);
  // Opening the file says that someone other than root may have chosen
  // what it says, as the Linux platform does in a run of root.
  void setSteerableByOthers(const std::string& name);
  // Takes a file away; false when there was none.
  bool removeFile(const std::string& name);
  // Bytes that may still be written in all; a write beyond stops short.
  // Negative: unlimited.
  long long freeSpace = -1;

  // Makes the nth call (1-based, counting only scripted-relevant calls of
  // every kind, see calls()) fail with the error. Calls that can't report an
  // error (releaseLock) are not counted.
  void failCallNumber(std::size_t number, DosError error);
  // Makes the next `times` calls of this kind fail (for names containing
  // `nameFragment`, when given; compared in DOS form). A negative `times`
  // makes every such call fail. A numbered error takes precedence and
  // leaves these for a later call.
  void failCall(FakeCall call, DosError error, int times = 1, const std::string& nameFragment = "");
  // The next `times` tryLock calls answer busy.
  int lockBusyAttempts = 0;

  // --- Observation ---------------------------------------------------------
  // The files publishFile wrote, by their Linux paths, kept apart from the
  // tree of DOS names: they are no files of the system.
  std::map<std::string, std::string> publishedFiles;
  bool fileExists(const std::string& name) const;
  bool directoryExists(const std::string& name) const;
  std::string fileBytes(const std::string& name) const;  // "" when missing
  std::vector<std::string> fileNames() const;            // every file, stored name
  const std::vector<FakeCallRecord>& calls() const { return callLog_; }
  std::string console;         // everything written to standard output
  int keyWaits = 0;            // waitForKey calls
  bool breakDisabled = false;  // between disableBreak and restoreBreak
  int breakRestores = 0;
  bool endingSignalsHeld = false;  // between holdEndingSignals and releaseEndingSignals
  int endingSignalReleases = 0;
  int sleptMilliseconds = 0;
  bool lockHeld = false;
  std::size_t openHandles() const;  // files and lock still open

  // The stored name a name leads to: the entry it finds, or, where it finds
  // none, the name a new entry would be given.
  std::string dosName(const std::string& name) const;

  // --- Console ------------------------------------------------------------
  DosVersion dosVersion() override;
  bool isConsoleInput() override;
  bool isConsoleOutput() override;
  void disableBreak() override;
  void restoreBreak() override;
  void holdEndingSignals() override;
  void releaseEndingSignals() override;
  void writeConsole(const std::string& bytes) override;
  void waitForKey() override;
  std::string rawCommandTail() override;
  [[noreturn]] void endProcess(int status) override;
  // --- Clock --------------------------------------------------------------
  CalendarDate today() override;
  LocalTime localTime() override;
  void sleepMilliseconds(int milliseconds) override;
  // Instant: the clock stands still but for the pauses, so that a wait of
  // ten seconds passes in no time and always takes the same pauses.
  std::int64_t monotonicMilliseconds() override;
  // --- Files --------------------------------------------------------------
  char currentDrive() override;
  std::optional<std::string> currentDirectory(char drive) override;
  NameTrace traceName(const std::string& name) override;
  OpenResult openFile(const std::string& name, std::uint8_t openMode) override;
  TransferResult readFile(int handle, char* buffer, std::size_t size) override;
  DosError seekFile(int handle, std::uint64_t offset) override;
  TransferResult writeFile(int handle, const char* data, std::size_t size) override;
  DosError syncFile(int handle) override;
  DosError closeFile(int handle) override;
  ReplacementCheck checkReplacement(const std::string& target) override;
  OpenResult createReplacement(const std::string& target, const std::string& temporary) override;
  DosError commitReplacement(int handle) override;
  void discardReplacement(int handle) override;
  DosError syncDirectoryOf(int handle) override;
  std::string publishFile(const std::string& path, const std::string& bytes) override;
  AppendOpening openForAppending(const std::string& name, bool create) override;
  DosError truncateFile(int handle, std::size_t size) override;
  // --- Locks --------------------------------------------------------------
  OpenResult openLockFile(const std::string& name) override;
  LockResult tryLock(int handle) override;
  void releaseLock(int handle) override;

 private:
  struct FakeFile {
    std::string bytes;
    bool readOnly = false;
    bool steerableByOthers = false;
  };
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
    bool writing = false;
    bool lock = false;
    bool reading = true;
    bool appending = false;  // every write goes to the end
  };
  struct Replacement {
    std::string temporary;
    std::string target;
  };
  struct ScriptedError {
    FakeCall call;
    DosError error;
    int times;
    std::string nameFragment;
  };
  // Where a name leads in the stored tree.
  struct Place {
    std::string stored;       // the name dosName gives
    bool inDirectory = true;  // each part before the last found a directory
    bool found = true;        // and the last found an entry
    std::string directory;    // where the last part was looked for
  };
  Place placeOf(const std::string& name, std::vector<TracedPart>* trace = nullptr) const;
  void letGoOfLock();
  // Records the call and returns the error scripted for it, if any.
  DosError scripted(FakeCall call, const std::string& name);
  std::string handleName(int handle) const;
  // A name's parts from the root, spelled as written.
  std::vector<std::string> writtenParts(const std::string& name) const;
  std::string spelledName(const std::string& name) const;
  // The names of the files and directories directly in a stored directory.
  std::vector<std::string> entriesOf(const std::string& directory) const;
  // The file behind an open handle; null when the handle is not open or its
  // file is no longer there under the name it was opened with.
  FakeFile* handleFile(int handle);

  std::map<std::string, FakeFile> files_;
  std::set<std::string> directories_;
  std::map<int, OpenFile> open_;
  std::map<int, Replacement> replacements_;
  // The target of each replacement committed, until its directory is synced.
  std::map<int, std::string> committed_;
  int nextHandle_ = 5;
  int lockHolder_ = -1;  // the lock handle that holds the lock while lockHeld
  std::vector<FakeCallRecord> callLog_;
  std::map<std::size_t, DosError> numberedErrors_;
  std::vector<ScriptedError> scriptedErrors_;
};
