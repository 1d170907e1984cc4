// Whether the run lock reaches every machine that shares a folder. The
// lock keeps the nodes of several machines apart only where the file
// system carries it to the server (NFS with its lock service, NFSv4, SMB
// with byte-range locks); where locks stay on each machine, each machine's
// runs take the lock alone, the machines race, and launches are lost while
// every run reports success. What carries locks is seen in the mount's
// type and options (/proc/self/mountinfo).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "tool/base/findings.h"
#include "tool/base/toolplatform.h"

// One line of /proc/self/mountinfo, what the check needs of it.
struct MountEntry {
  std::string mountPoint;
  std::string type;     // "nfs", "cifs", "fuse.sshfs", "ext4"
  std::string source;   // "server:/export", "//server/share"
  std::string options;  // the mount's and the file system's, comma-separated
};

// The mounts of a mountinfo text, in its order; lines it cannot read are
// left out.
std::vector<MountEntry> mountsOf(const std::string& mountinfo);

// The mount a path lies on: the last of those whose mount point is the
// path or a folder above it, the longest first (a later mount on the same
// point hides an earlier one); none when no line covers it.
std::optional<MountEntry> mountHolding(const std::vector<MountEntry>& mounts,
                                       const std::string& path);

// Why the mount's locks stay on this machine ("mounted nolock", "a FUSE
// file system"); none when they reach the server or there is none.
std::optional<std::string> localLockReason(const MountEntry& mount);

// A warning for the statistics folder and for the host root when their
// mount keeps its locks on this machine.
void checkSharedMounts(ToolPlatform& platform, const std::optional<Settings>& settings,
                       std::vector<Finding>& findings);
