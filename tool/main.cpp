#include "platform/linux_platform.h"
#include "tool/base/foldersetting.h"
#include "tool/commandline.h"
#include "tool/subcommands.h"

int main(int argc, char** argv) {
  const ParsedCommandLine parsed = parseCommandLine(argc, argv);
  if (!parsed.options) return parsed.exitStatus;
  // The tool has no command tail of its own: its arguments are its options.
  // The platform reads the working directory at its first need, after the
  // sub-command has entered the statistics folder.
  LinuxPlatform system(0, nullptr);
  return runSubcommand(*parsed.options, system, kSystemSettingsPath);
}
