// The platform on Linux.
//
// DOS 6.22 is reported. Drive C: is the root "/", and its current directory
// is the working directory, each directory in the form DOS shows for it
// (platform/dosname.h). A name is found as written (platform/linux_names.h):
// made absolute against the working directory, "\" and "/" both
// separators, walked one part at a time by handle; a component that does
// not exist with that spelling resolves to the one entry of its directory
// equal to it ignoring case or, when there is none, to its 8.3 form. An
// entry's own name is never cut, so "ZALTO.STA.bak" never stands in for
// "ZALTO.STA". Linux errors are answered with the DOS error codes the
// programs expect.
//
// The working directory is read once, at the first need, and each
// directory is found once and held open: the object serves one run, and a
// run never changes its working directory.
#pragma once

#include <signal.h>
#include <termios.h>

#include <map>
#include <optional>
#include <string>

#include "platform/linux_names.h"
#include "platform/platform.h"

class LinuxPlatform : public Platform {
 public:
  LinuxPlatform(int argc, char** argv);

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
  // A replacement between its creation and its commit, by its handle: the
  // directory both names are in, held by the name cache.
  struct Replacement {
    int directory = -1;
    std::string temporary;
    std::string replaced;
    bool closed = false;  // closeFile was called
    // Forced to the disk with nothing written since: the forcing reported
    // whatever a close could, so closing asks nothing more, and the handle
    // stays open until the commit or the discard.
    bool forced = false;
    // Closed unforced: the handle itself is gone, and its number names the
    // replacement alone.
    bool released = false;
  };

  // A write or a truncation undoes what a forcing reported.
  void unmarkForced(int handle);
  // An opening whose handle is moved to another number when the kernel
  // gave it the number of a replacement closed but not yet committed or
  // given up; refused, its handle closed, when it cannot be moved.
  OpenResult apartFromReplacements(OpenResult opened);

  std::string commandTail_;
  NameCache names_;
  // The current directory in its DOS form, made at the first need: every
  // name a run checks asks for it, and the working directory never changes.
  std::optional<std::string> currentDirectory_;
  std::map<int, Replacement> replacements_;
  // The directory of each replacement committed, by its handle, until it
  // is forced to the disk.
  std::map<int, int> committed_;
  struct sigaction savedInterrupt_ {};
  bool breakSaved_ = false;
  sigset_t savedSignalMask_{};
  bool endingSignalsHeld_ = false;
};
