/* The least process that does the file work of one recorder run: it reads
 * the settings, the drop file and the statistics whole, then writes the
 * statistics and both menus, each with one write into a temporary file put
 * in place by a rename. Like the recorder it forces the statistics file
 * and, after its rename, the directory to the disk; the menus are not
 * forced. When the board keeps the journal ZALTO.LOG, one line is appended
 * to it and forced before the statistics are written, as the recorder
 * appends a counted launch. It computes nothing, so its time is the price
 * of the files alone.
 *
 *   zalto_floor DROP-FILE DISP-DIRECTORY BBS-BYTES RIP-BYTES
 *
 * run in the board's directory; the byte counts are those of the menus one
 * recorder run writes. The statistics go back as they were read, so that
 * the board stays fit for the recorder whichever of the two runs next.
 * Plain C, so that only the C library is loaded. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Larger than any file of a 16,383-door board, so that one read takes a
 * whole file; pages never touched cost nothing. */
#define CAPACITY (8u << 20)
static char input[CAPACITY];
static char output[CAPACITY];

/* Built with BLOCK_SIZE, every read and write moves at most that many
 * bytes, as the recorder's 512-byte blocks do: the floor within that rule.
 * Without it each file takes one read and one write. */
#ifdef BLOCK_SIZE
#define WHOLE_FILES 0
#else
#define WHOLE_FILES 1
#define BLOCK_SIZE CAPACITY
#endif

static void fail(const char *what) {
  perror(what);
  exit(1);
}

static size_t readWhole(const char *name) {
  const int handle = open(name, O_RDONLY | O_CLOEXEC);
  if (handle < 0) fail(name);
  size_t total = 0;
  for (;;) {
    const size_t room = CAPACITY - total;
    const ssize_t count = read(handle, input + total, room < BLOCK_SIZE ? room : BLOCK_SIZE);
    /* The file must leave room in the buffer, or it was not read whole. */
    if (count < 0 || (size_t)count == room) fail(name);
    total += (size_t)count;
    /* A read that asked for more than the file holds has taken it all. */
    if (count == 0 || WHOLE_FILES) break;
  }
  close(handle);
  return total;
}

static void writeWhole(int handle, size_t size, const char *name) {
  for (size_t done = 0; done < size;) {
    const size_t part = size - done < BLOCK_SIZE ? size - done : BLOCK_SIZE;
    if (write(handle, output + done, part) != (ssize_t)part) fail(name);
    done += part;
  }
}

static void syncDirectory(const char *directory) {
  const int handle = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0 || fsync(handle) != 0) fail(directory);
  close(handle);
}

/* NAME ends in the character the temporary name replaces by "$". */
static void replaceWith(const char *directory, const char *name, size_t size, int durable) {
  char target[4096];
  char temporary[4096];
  snprintf(target, sizeof target, "%s/%s", directory, name);
  snprintf(temporary, sizeof temporary, "%s", target);
  temporary[strlen(temporary) - 1] = '$';
  const int handle = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) fail(temporary);
  writeWhole(handle, size, temporary);
  if (durable && fsync(handle) != 0) fail(temporary);
  if (close(handle) != 0) fail(temporary);
  if (rename(temporary, target) != 0) fail(target);
  if (durable) syncDirectory(directory);
}

/* A launch line of the journal's usual length. */
static const char journalLine[] =
    "2026-12-24T16:07:35+01:00\tlaunch\t1\t5\tGalactic Merchants Deluxe\tCALLER OF NODE 1\n";

/* Appends the line when the journal exists, looking at its last byte
 * first as the recorder does to know that the line starts a line of its
 * own; without the file there is no journal, and nothing to do. */
static void appendJournalLine(void) {
  const int handle = open("ZALTO.LOG", O_RDWR | O_APPEND | O_CLOEXEC);
  if (handle < 0) return;
  const off_t size = lseek(handle, 0, SEEK_END);
  char last = '\n';
  if (size > 0 && pread(handle, &last, 1, size - 1) != 1) fail("ZALTO.LOG");
  const size_t length = sizeof journalLine - 1;
  if (write(handle, journalLine, length) != (ssize_t)length) fail("ZALTO.LOG");
  if (fdatasync(handle) != 0) fail("ZALTO.LOG");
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
  readWhole("ZALTOM.CFG");
  readWhole(argv[1]);
  const size_t statisticsSize = readWhole("ZALTO.STA");
  const size_t textMenuSize = sizeArgument(argv[3]);
  const size_t ripMenuSize = sizeArgument(argv[4]);
  /* The menus begin with the statistics' bytes and go on with blanks:
   * their content costs nothing to make, and only bytes written are touched. */
  const size_t menuBytes = largest(textMenuSize, ripMenuSize);
  memcpy(output, input, statisticsSize);
  if (menuBytes > statisticsSize) memset(output + statisticsSize, ' ', menuBytes - statisticsSize);
  appendJournalLine();
  replaceWith(".", "ZALTO.STA", statisticsSize, 1);
  replaceWith(argv[2], "DOORS.BBS", textMenuSize, 0);
  replaceWith(argv[2], "DOORS.RIP", ripMenuSize, 0);
  return 0;
}
