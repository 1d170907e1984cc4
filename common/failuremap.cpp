#include "common/failuremap.h"

#include <cstdint>

#include "common/runframe.h"

namespace {

// Below DOS 3.0 the platform gives no extended error information, so a
// sharing or lock refusal cannot be told from any other refusal.
bool isSharingConflict(DosError error) {
  const bool sharing = error == DosError::sharingViolation || error == DosError::lockViolation;
  return sharing && runDosVersion().major >= 3;
}

// The codes a critical error reports.
bool isHardwareLevel(DosError error) {
  const auto code = static_cast<std::uint16_t>(error);
  return code >= static_cast<std::uint16_t>(DosError::writeProtected) &&
         code <= static_cast<std::uint16_t>(DosError::generalFailure);
}

// The answer to a critical error; a sharing conflict has been taken first.
Failure hardwareFailure(DosError error) {
  switch (error) {
    case DosError::writeProtected:
      return Failure::permissionDenied;
    case DosError::unknownUnit:
      return Failure::deviceUnavailable;
    case DosError::writeFault:
      return Failure::deviceFault;
    case DosError::driveNotReady:
      return Failure::diskNotReady;
    case DosError::unknownMedia:
      return Failure::diskMediaError;
    default:
      return Failure::deviceIoError;
  }
}

}  // namespace

Failure readOpeningFailure(DosError error) {
  if (isSharingConflict(error)) return Failure::permissionDenied;
  if (isHardwareLevel(error)) return hardwareFailure(error);
  switch (error) {
    case DosError::pathNotFound:
      return Failure::pathNotFound;
    case DosError::accessDenied:
    case DosError::sharingViolation:
    case DosError::lockViolation:
      return Failure::pathFileAccessError;
    default:
      // A missing file and a lack of file handles alike.
      return Failure::fileNotFound;
  }
}

Failure transferFailure(DosError error) {
  if (isSharingConflict(error)) return Failure::permissionDenied;
  if (isHardwareLevel(error)) return hardwareFailure(error);
  // A write the full disk refuses outright is a short write of nothing.
  if (error == DosError::diskFull) return Failure::diskFull;
  return Failure::pathFileAccessError;
}

Failure writeOpeningFailure(DosError error, bool targetExisted) {
  if (isSharingConflict(error)) return Failure::permissionDenied;
  if (isHardwareLevel(error)) return hardwareFailure(error);
  switch (error) {
    case DosError::pathNotFound:
      return Failure::pathNotFound;
    case DosError::tooManyOpenFiles:
      return Failure::tooManyFiles;
    case DosError::diskFull:
      return Failure::diskFull;
    case DosError::cannotMakeEntry:
      // For a new target the directory has no room for it; beside an
      // existing one, only the temporary file needed the room.
      return targetExisted ? Failure::diskFull : Failure::tooManyFiles;
    default:
      break;
  }
  if (targetExisted) return Failure::pathFileAccessError;
  // Below DOS 3.0 a refused creation is reported as a lack of handles.
  return runDosVersion().major >= 3 ? Failure::pathFileAccessError : Failure::tooManyFiles;
}
