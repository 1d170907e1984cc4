#include "common/runframe.h"
#include "platform/linux_platform.h"
#include "recorder/recording.h"

int main(int argc, char** argv) {
  LinuxPlatform platform(argc, argv);
  startRun(platform, kRecorderProgram);
  recordingRun();  // ends the run, and the process with it
}
