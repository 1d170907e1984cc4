// zalto as the tests build it: the installed tool in every way but one,
// the machine's setting file, which here is the file the variable
// ZALTO_TEST_SYSTEM_SETTINGS names, or none when it is unset. A test
// plays /etc/zalto.conf in a folder of its own so, and no file of the
// machine's steers a test's run. This program is never installed: the
// installed zalto reads /etc/zalto.conf alone, and no variable moves it.
#include <cstdlib>

#include "platform/linux_platform.h"
#include "tool/commandline.h"
#include "tool/subcommands.h"

int main(int argc, char** argv) {
  const ParsedCommandLine parsed = parseCommandLine(argc, argv);
  if (!parsed.options) return parsed.exitStatus;
  const char* settings = std::getenv("ZALTO_TEST_SYSTEM_SETTINGS");
  LinuxPlatform system(0, nullptr);
  return runSubcommand(*parsed.options, system, settings == nullptr ? "" : settings);
}
