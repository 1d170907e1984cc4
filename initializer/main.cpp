#include "common/runframe.h"
#include "initializer/initialization.h"
#include "platform/linux_platform.h"
#include "platform/linux_programcode.h"

// Anything on the command line is ignored.
int main(int argc, char** argv) {
  mapProgramCodeAtOnce();
  LinuxPlatform platform(argc, argv);
  startRun(platform, kInitializerProgram);
  initializationRun(facesOf(platform));  // ends the run, and the process with it
}
