// Where zalto takes the statistics folder from, the first of these that
// names one:
// 1. -d/--dir on the command line;
// 2. the environment variable ZALTO_DIR, which a host or a service unit
//    may pass;
// 3. the machine's setting file, /etc/zalto.conf: one line "dir = PATH",
//    with blank lines and lines that begin with "#" besides;
// 4. the current directory, as the programs themselves have it.
// A host's command line then needs no --dir, so that it fits within the
// length a host allows it.
//
// The folder of ZALTO_DIR and of the setting file must be an absolute
// path. The setting file is read as the programs read ZALTOM.CFG: only a
// regular file, links followed only when trusted, and in a run of root
// only a file that nobody but root could have written (it and its folder
// root's, writable by neither group nor others), since it decides where
// every run writes. A setting that cannot be used is refused with one
// line for the operator, never passed over for the next source.
#pragma once

#include <string>

#include "platform/platform.h"

constexpr const char* kFolderVariable = "ZALTO_DIR";
// The setting file of an installed zalto. A build of the tool for tests
// names a file of its own instead (see tests/zalto_standin_main.cpp).
constexpr const char* kSystemSettingsPath = "/etc/zalto.conf";

struct FolderSetting {
  std::string folder;  // empty: the current directory
  // Where it was named when neither --dir nor the current directory:
  // "ZALTO_DIR" or the setting file's path; empty otherwise.
  std::string namedBy;
};

// A folder setting that cannot be used, in one line.
struct FolderSettingRefusal {
  std::string text;
};

// The folder chosen from `option` (--dir, empty when not given), the
// value of ZALTO_DIR (null when unset; an empty value counts as unset)
// and the setting file at `settingsPath` (empty for none), read through
// the platform's file services. Throws FolderSettingRefusal.
FolderSetting chosenFolderSetting(Files& files, const std::string& option, const char* variable,
                                  const std::string& settingsPath);

// Enters the folder of the setting (none to enter for an empty one); why
// it cannot be entered, "" when it is.
std::string statisticsFolderRefusal(const FolderSetting& setting);
