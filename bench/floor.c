/* The least process that does the work every correct recorder run must do,
 * and nothing beyond it, so that its time is the price of that work alone:
 *
 *  - the run lock: an open-file-description lock on ZALTO.LCK, waited for;
 *  - each file opened without following a last link and looked at on its
 *    handle (a regular file, and its size, owner and mode);
 *  - the settings, the drop file and the statistics read whole, one read
 *    each;
 *  - the statistics and both menus written at their real sizes, each into
 *    a temporary made exclusively and private, which takes the owner, the
 *    access list and the mode of the file it replaces on its descriptor,
 *    with one write, then renamed over the file;
 *  - the statistics forced to the disk before their rename and the
 *    directory after it; the menus not forced, as the recorder's are not;
 *  - the local time zone read for the time of the journal's line, and the
 *    line appended to ZALTO.LOG and forced between the statistics' forcing
 *    and their rename, as a counted launch is.
 *
 * What it leaves out is what only makes the recorder's answers right: no
 * part of a path is walked one at a time, no link or folder is judged,
 * nothing checks whether a file could be written before it is, and nothing
 * is computed (the menus are the statistics' bytes and blanks).
 *
 *   zalto_floor DROP-FILE DISP-DIRECTORY BBS-BYTES RIP-BYTES
 *
 * run in the board's directory; the byte counts are those of the menus one
 * recorder run writes. The statistics go back as they were read, so that
 * the board stays fit for the recorder whichever of the two runs next.
 * Plain C, so that only the C library is loaded. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

/* Larger than any file of a 16,383-door board, so that one read takes a
 * whole file; pages never touched cost nothing. */
#define CAPACITY (8u << 20)
static char input[CAPACITY];
static char output[CAPACITY];

/* The largest access list the kernel keeps. */
#define ACL_CAPACITY 65536
static char acl[ACL_CAPACITY];

static const char accessAcl[] = "system.posix_acl_access";

static void fail(const char *what) {
  perror(what);
  exit(1);
}

/* Opens a file that must be regular, never through a last link, and looks
 * at it on the handle: the name may have changed since anything saw it. */
static int openRegular(const char *name, int flags, mode_t mode, struct stat *status) {
  const int handle = open(name, flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode);
  if (handle < 0) fail(name);
  if (fstat(handle, status) != 0 || !S_ISREG(status->st_mode)) fail(name);
  return handle;
}

/* One read of the size the handle gives and a byte more, whose short
 * answer shows the end, as the recorder reads. */
static size_t readWhole(const char *name) {
  struct stat status;
  const int handle = openRegular(name, O_RDONLY, 0, &status);
  const size_t room = (size_t)status.st_size + 1;
  if (room >= CAPACITY) fail(name);
  const ssize_t count = read(handle, input, room);
  if (count < 0 || (size_t)count == room) fail(name);
  close(handle);
  return (size_t)count;
}

/* The run lock, held to the end of the process. */
static void takeRunLock(void) {
  struct stat status;
  const int handle = openRegular("ZALTO.LCK", O_WRONLY | O_CREAT, 0600, &status);
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(handle, F_OFD_SETLKW, &lock) != 0) fail("ZALTO.LCK");
}

/* What the replaced file carries beyond its bytes. */
struct Carried {
  uid_t owner;
  gid_t group;
  mode_t mode;
  ssize_t aclSize; /* 0 when the file has no list */
};

/* The replaced file's owner, mode and list, read on a handle of its own.
 * The list's size is asked first, so that the kernel fills no buffer
 * larger than it. */
static struct Carried carriedBy(const char *name) {
  struct stat status;
  const int handle = openRegular(name, O_RDONLY, 0, &status);
  struct Carried carried = {status.st_uid, status.st_gid, status.st_mode & 01777, 0};
  const ssize_t size = fgetxattr(handle, accessAcl, NULL, 0);
  if (size > 0) {
    carried.aclSize = fgetxattr(handle, accessAcl, acl, sizeof acl);
    if (carried.aclSize < 0) fail(name);
  }
  close(handle);
  return carried;
}

static void syncDirectory(const char *directory) {
  const int handle = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0 || fsync(handle) != 0) fail(directory);
  close(handle);
}

/* A temporary for NAME in DIRECTORY, written whole and closed, with what
 * the file it replaces carries; NAME ends in the character the temporary's
 * name replaces by "$", which is written to TEMPORARY. */
static void writeTemporary(const char *directory, const char *name, size_t size, int durable,
                           char *temporary, size_t room) {
  char target[4096];
  snprintf(target, sizeof target, "%s/%s", directory, name);
  snprintf(temporary, room, "%s", target);
  temporary[strlen(temporary) - 1] = '$';
  const struct Carried carried = carriedBy(target);
  const int handle = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (handle < 0) fail(temporary);
  if (fchown(handle, carried.owner, carried.group) != 0) fail(temporary);
  if (carried.aclSize > 0 && fsetxattr(handle, accessAcl, acl, (size_t)carried.aclSize, 0) != 0) {
    fail(temporary);
  }
  /* Last, as giving a list sets the mode's group bits. */
  if (fchmod(handle, carried.mode) != 0) fail(temporary);
  if (write(handle, output, size) != (ssize_t)size) fail(temporary);
  if (durable && fsync(handle) != 0) fail(temporary);
  if (close(handle) != 0) fail(temporary);
}

static void putInPlace(const char *directory, const char *name, const char *temporary,
                       int durable) {
  char target[4096];
  snprintf(target, sizeof target, "%s/%s", directory, name);
  if (rename(temporary, target) != 0) fail(target);
  if (durable) syncDirectory(directory);
}

static void replaceMenu(const char *directory, const char *name, size_t size) {
  char temporary[4096];
  writeTemporary(directory, name, size, 0, temporary, sizeof temporary);
  putInPlace(directory, name, temporary, 0);
}

/* The launch line with the local time; its texts and count are those of a usual
 * launch. */
static size_t journalLine(char *line, size_t room) {
  const time_t now = time(NULL);
  struct tm local;
  if (localtime_r(&now, &local) == NULL) fail("localtime_r");
  const long offset = local.tm_gmtoff / 60;
  const long hours = (offset < 0 ? -offset : offset) / 60;
  const long minutes = (offset < 0 ? -offset : offset) % 60;
  const int length = snprintf(line, room,
                              "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld\tlaunch\t1\t5\t"
                              "Galactic Merchants Deluxe\tCALLER OF NODE 1\t1234\n",
                              local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', hours, minutes);
  if (length < 0 || (size_t)length >= room) fail("journal line");
  return (size_t)length;
}

/* Appends the line when the journal exists, looking at its last byte
 * first as the recorder does to know that the line starts a line of its
 * own, and forces it as the recorder does; without the file there is no
 * journal, and nothing to do. */
static void appendJournalLine(void) {
  const int handle =
      open("ZALTO.LOG", O_RDWR | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0 && errno == ENOENT) return;
  struct stat status;
  if (handle < 0 || fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) fail("ZALTO.LOG");
  char line[256];
  const size_t length = journalLine(line, sizeof line);
  char last = '\n';
  if (status.st_size > 0 && pread(handle, &last, 1, status.st_size - 1) != 1) fail("ZALTO.LOG");
  if (write(handle, line, length) != (ssize_t)length) fail("ZALTO.LOG");
  if (fsync(handle) != 0) fail("ZALTO.LOG");
  if (close(handle) != 0) fail("ZALTO.LOG");
}

static size_t sizeArgument(const char *text) {
  const size_t size = strtoul(text, NULL, 10);
  if (size >= CAPACITY) fail(text);
  return size;
}

static size_t largest(size_t a, size_t b) { return a > b ? a : b; }

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: zalto_floor DROP-FILE DISP-DIRECTORY BBS-BYTES RIP-BYTES\n");
    return 2;
  }
  tzset();
  readWhole("ZALTOM.CFG");
  readWhole(argv[1]);
  takeRunLock();
  const size_t statisticsSize = readWhole("ZALTO.STA");
  const size_t textMenuSize = sizeArgument(argv[3]);
  const size_t ripMenuSize = sizeArgument(argv[4]);
  /* The menus begin with the statistics' bytes and go on with blanks:
   * their content costs nothing to make, and only bytes written are touched. */
  const size_t menuBytes = largest(textMenuSize, ripMenuSize);
  memcpy(output, input, statisticsSize);
  if (menuBytes > statisticsSize) memset(output + statisticsSize, ' ', menuBytes - statisticsSize);
  char temporary[4096];
  writeTemporary(".", "ZALTO.STA", statisticsSize, 1, temporary, sizeof temporary);
  appendJournalLine();
  putInPlace(".", "ZALTO.STA", temporary, 1);
  replaceMenu(argv[2], "DOORS.BBS", textMenuSize);
  replaceMenu(argv[2], "DOORS.RIP", ripMenuSize);
  return 0;
}
