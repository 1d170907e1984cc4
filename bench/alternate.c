/* Times two programs run by run in turn, A B, B A, A B, ..., so that what
 * the machine does meanwhile (the disk's writeback above all, which comes
 * in bursts of seconds) weighs on both alike, where timing all the runs
 * of one and then all of the other would lay a burst on one of them.
 *
 *   zalto_alternate RUNS WARMUP OUTPUT.csv NAME-A NAME-B -- A... -- B...
 *
 * run in the directory the programs work in. OUTPUT.csv has a line for
 * each program in the columns hyperfine exports (command, mean, stddev,
 * median, user, system, min, max; seconds); user and system are means. */
#define _GNU_SOURCE
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

struct Timing {
  double *wall;
  double user;
  double system;
};

static void fail(const char *what) {
  perror(what);
  exit(1);
}

static double seconds(struct timespec at) { return (double)at.tv_sec + (double)at.tv_nsec / 1e9; }

static double timevalSeconds(struct timeval at) {
  return (double)at.tv_sec + (double)at.tv_usec / 1e6;
}

/* One run: its wall time, and its processor time added to the timing's. */
static void runOnce(char **argv, struct Timing *timing, int index) {
  struct timespec start;
  struct timespec end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    /* Quiet, as hyperfine runs them. */
    if (freopen("/dev/null", "w", stdout) == NULL) _exit(127);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) fail("wait4");
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "zalto_alternate: %s failed\n", argv[0]);
    exit(1);
  }
  if (index < 0) return;
  timing->wall[index] = seconds(end) - seconds(start);
  timing->user += timevalSeconds(usage.ru_utime);
  timing->system += timevalSeconds(usage.ru_stime);
}

static int ascending(const void *a, const void *b) {
  const double x = *(const double *)a;
  const double y = *(const double *)b;
  return (x > y) - (x < y);
}

static void writeLine(FILE *out, const char *name, struct Timing *timing, int runs) {
  double sum = 0;
  for (int k = 0; k < runs; ++k) sum += timing->wall[k];
  const double mean = sum / runs;
  double squares = 0;
  for (int k = 0; k < runs; ++k) squares += (timing->wall[k] - mean) * (timing->wall[k] - mean);
  qsort(timing->wall, (size_t)runs, sizeof timing->wall[0], ascending);
  const double median = runs % 2 ? timing->wall[runs / 2]
                                 : (timing->wall[runs / 2 - 1] + timing->wall[runs / 2]) / 2;
  fprintf(out, "%s,%.9f,%.9f,%.9f,%.9f,%.9f,%.9f,%.9f\n", name, mean,
          runs > 1 ? sqrt(squares / (runs - 1)) : 0.0, median, timing->user / runs,
          timing->system / runs, timing->wall[0], timing->wall[runs - 1]);
}

int main(int argc, char **argv) {
  if (argc < 9 || strcmp(argv[6], "--") != 0) {
    fprintf(stderr, "usage: zalto_alternate RUNS WARMUP OUTPUT.csv NAME-A NAME-B -- A... -- B...\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  const int warmup = atoi(argv[2]);
  if (runs < 1 || warmup < 0) fail("RUNS");
  char **programA = argv + 7;
  char **programB = NULL;
  for (int k = 7; k < argc; ++k) {
    if (strcmp(argv[k], "--") == 0) {
      argv[k] = NULL;
      programB = argv + k + 1;
      break;
    }
  }
  if (programB == NULL || programB[0] == NULL || programA[0] == NULL) fail("--");
  struct Timing a = {calloc((size_t)runs, sizeof(double)), 0, 0};
  struct Timing b = {calloc((size_t)runs, sizeof(double)), 0, 0};
  if (a.wall == NULL || b.wall == NULL) fail("calloc");
  for (int k = -warmup; k < runs; ++k) {
    /* Each goes first in every other pair. */
    const int index = k < 0 ? -1 : k;
    if (k % 2 == 0) {
      runOnce(programA, &a, index);
      runOnce(programB, &b, index);
    } else {
      runOnce(programB, &b, index);
      runOnce(programA, &a, index);
    }
  }
  FILE *out = fopen(argv[3], "w");
  if (out == NULL) fail(argv[3]);
  fprintf(out, "command,mean,stddev,median,user,system,min,max\n");
  writeLine(out, argv[4], &a, runs);
  writeLine(out, argv[5], &b, runs);
  if (fclose(out) != 0) fail(argv[3]);
  return 0;
}
