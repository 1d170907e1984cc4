#include "common/recording.h"
#include "common/runframe.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
  LinuxPlatform platform(argc, argv);
  startRun(platform, kRecorderProgram);
  recordingRun(facesOf(platform));  // ends the run, and the process with it
}
