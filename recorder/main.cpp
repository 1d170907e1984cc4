#include "common/recording.h"
#include "common/runframe.h"
#include "platform/linux_platform.h"
#include "platform/linux_programcode.h"

int main(int argc, char** argv) {
  mapProgramCodeAtOnce();
  LinuxPlatform platform(argc, argv);
  startRun(platform, kRecorderProgram);
  recordingRun(facesOf(platform));  // ends the run, and the process with it
}
