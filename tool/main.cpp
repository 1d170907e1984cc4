#include "tool/commandline.h"
#include "tool/subcommands.h"

int main(int argc, char** argv) {
  const ParsedCommandLine parsed = parseCommandLine(argc, argv);
  if (!parsed.options) return parsed.exitStatus;
  return runSubcommand(*parsed.options);
}
