#include "platform/linux_errors.h"

#include <cerrno>

DosError dosErrorOf(int error, Action action) {
  const bool putsData =
      action == Action::writing || action == Action::syncing || action == Action::closingWritten;
  switch (error) {
    case ENOENT:
      return action == Action::findingDirectory ? DosError::pathNotFound : DosError::fileNotFound;
    case ENOTDIR:
      return DosError::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return DosError::accessDenied;
    case EROFS:
      return DosError::writeProtected;
    case EMFILE:
    case ENFILE:
      return DosError::tooManyOpenFiles;
    case ENOSPC:
      if (action == Action::creatingEntry) return DosError::cannotMakeEntry;
      return action == Action::syncing ? DosError::diskFull : DosError::accessDenied;
    case EDQUOT:
      if (action == Action::creatingEntry || action == Action::syncing) return DosError::diskFull;
      return DosError::accessDenied;
    case EIO:
      if (action == Action::reading) return DosError::readFault;
      return putsData ? DosError::writeFault : DosError::generalFailure;
    case ENXIO:
    case ENODEV:
      // Opening, only what is no regular file answers so: a FIFO without a
      // reader or a device swapped in after the entry was looked at.
      return action == Action::openingFile ? DosError::accessDenied : DosError::unknownUnit;
    case ENOMEDIUM:
      return DosError::driveNotReady;
    case EMEDIUMTYPE:
      return DosError::unknownMedia;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
      return DosError::sharingViolation;
    default:
      return DosError::accessDenied;
  }
}
