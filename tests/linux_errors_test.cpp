// Which DOS error each errno stands for, by what the Linux call was doing:
// every pair the translation knows, written out, so that a row mapped to
// the wrong error shows. Each row says what the run then reports.
#include "platform/linux_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/failuremap.h"
#include "tests/test_support.h"

namespace {

const std::vector<Action> kActions = {
    Action::openingFile, Action::creatingEntry, Action::findingDirectory, Action::reading,
    Action::writing,     Action::syncing,       Action::closingWritten,   Action::other,
};

// The DOS error for each action, in the order of kActions.
struct ErrnoRow {
  int error;
  const char* name;
  std::vector<DosError> errors;
};

constexpr DosError kNotFound = DosError::fileNotFound;
constexpr DosError kNoPath = DosError::pathNotFound;
constexpr DosError kDenied = DosError::accessDenied;
constexpr DosError kNoEntry = DosError::cannotMakeEntry;
constexpr DosError kFull = DosError::diskFull;
constexpr DosError kUnit = DosError::unknownUnit;
constexpr DosError kShared = DosError::sharingViolation;

// clang-format off
const std::vector<ErrnoRow> kErrnoRows = {
    // A missing file is "file not found" (53 when read); a missing
    // directory on the way is "path not found" (76).
    {ENOENT, "ENOENT", {kNotFound, kNotFound, kNoPath, kNotFound, kNotFound, kNotFound, kNotFound, kNotFound}},
    // A path that crosses a plain file has no such directory: 76 whatever
    // the call was doing.
    {ENOTDIR, "ENOTDIR", {kNoPath, kNoPath, kNoPath, kNoPath, kNoPath, kNoPath, kNoPath, kNoPath}},
    // Refusals of the file system itself: 75.
    {EACCES, "EACCES", {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
    {EPERM, "EPERM", {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
    {EISDIR, "EISDIR", {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
    {ELOOP, "ELOOP", {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
    {EINVAL, "EINVAL", {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
    // A read-only file system is a write-protected disk: 70.
    {EROFS, "EROFS", std::vector<DosError>(8, DosError::writeProtected)},
    // No handle left: 53 when reading, 67 when making an entry.
    {EMFILE, "EMFILE", std::vector<DosError>(8, DosError::tooManyOpenFiles)},
    {ENFILE, "ENFILE", std::vector<DosError>(8, DosError::tooManyOpenFiles)},
    // No room: for a new entry, no room in the directory (67, or 61 beside
    // an existing file); when forcing to the disk, a full disk (61).
    // A write that meets it stops short, which is 61 too, before any
    // translation.
    {ENOSPC, "ENOSPC", {kDenied, kNoEntry, kDenied, kDenied, kDenied, kFull, kDenied, kDenied}},
    {EDQUOT, "EDQUOT", {kDenied, kFull, kDenied, kDenied, kDenied, kFull, kDenied, kDenied}},
    // The disk failing: a read fault when reading, a write fault when
    // putting data on it (25), a general failure otherwise (57).
    {EIO, "EIO", {DosError::generalFailure, DosError::generalFailure, DosError::generalFailure,
                  DosError::readFault, DosError::writeFault, DosError::writeFault,
                  DosError::writeFault, DosError::generalFailure}},
    // Opening, only what is no regular file answers so (75); elsewhere the
    // device is gone (68).
    {ENXIO, "ENXIO", {kDenied, kUnit, kUnit, kUnit, kUnit, kUnit, kUnit, kUnit}},
    {ENODEV, "ENODEV", {kDenied, kUnit, kUnit, kUnit, kUnit, kUnit, kUnit, kUnit}},
    {ENOMEDIUM, "ENOMEDIUM", std::vector<DosError>(8, DosError::driveNotReady)},
    {EMEDIUMTYPE, "EMEDIUMTYPE", std::vector<DosError>(8, DosError::unknownMedia)},
    // Someone else has the file: a sharing conflict (70).
    {EAGAIN, "EAGAIN", {kShared, kShared, kShared, kShared, kShared, kShared, kShared, kShared}},
    {EBUSY, "EBUSY", {kShared, kShared, kShared, kShared, kShared, kShared, kShared, kShared}},
    {ETXTBSY, "ETXTBSY", {kShared, kShared, kShared, kShared, kShared, kShared, kShared, kShared}},
};
// clang-format on

TEST(LinuxErrors, EveryErrnoByWhatTheCallWasDoing) {
  for (const ErrnoRow& row : kErrnoRows) {
    ASSERT_EQ(row.errors.size(), kActions.size()) << row.name;
    for (std::size_t action = 0; action < kActions.size(); ++action) {
      EXPECT_EQ(dosErrorOf(row.error, kActions[action]), row.errors[action])
          << row.name << ", action " << action;
    }
  }
}

// What the run then reports, through the failure tables, for the cases an
// operator meets: a path that crosses a plain file, a missing folder, a
// folder the user may not enter.
TEST(LinuxErrors, WhatTheRunReports) {
  FakePlatform fake;
  EXPECT_EQ(
      runOnFake(
          fake,
          [] {
            for (const Action action :
                 {Action::openingFile, Action::findingDirectory, Action::other}) {
              EXPECT_EQ(readOpeningFailure(dosErrorOf(ENOTDIR, action)), Failure::pathNotFound);
            }
            EXPECT_EQ(writeOpeningFailure(dosErrorOf(ENOTDIR, Action::creatingEntry), false),
                      Failure::pathNotFound);
            EXPECT_EQ(readOpeningFailure(dosErrorOf(ENOENT, Action::findingDirectory)),
                      Failure::pathNotFound);
            EXPECT_EQ(readOpeningFailure(dosErrorOf(ENOENT, Action::openingFile)),
                      Failure::fileNotFound);
            EXPECT_EQ(readOpeningFailure(dosErrorOf(EACCES, Action::findingDirectory)),
                      Failure::pathFileAccessError);
            EXPECT_EQ(transferFailure(dosErrorOf(EIO, Action::writing)), Failure::deviceFault);
            EXPECT_EQ(transferFailure(dosErrorOf(ENOSPC, Action::syncing)), Failure::diskFull);
          }),
      0);
}

}  // namespace
