// What the platform's trace of a name says, in the operator's words: where
// a name as the programs write it leads, part by part, and by which of the
// name rules each part found its entry. The trace is the file services'
// own walk (Files::traceName), so it never disagrees with a launch.
#pragma once

#include <string>

#include "platform/platform.h"
#include "tool/base/findings.h"

// The trace ended at a part that found no entry (none, or two at the step
// that decides); null when it did not.
const TracedPart* missingPartOf(const NameTrace& trace);

// The Linux path the working directory of the programs is, as the
// platform walks it.
std::string workingDirectoryOf(Files& files);

// "LongHostDirectory found LONGHOST.DIR by its 8.3 form", the written part
// in UTF-8 and the entry as Linux names it; empty for a part found as
// written.
std::string matchDescription(const TracedPart& part);

// The finding on a way that meets a symbolic link no run follows (the
// trace has a refusedLink): the link, its folder and why, as the platform
// judges the link afresh; `written` is the name as the operator wrote it,
// in UTF-8.
Finding refusedLinkFinding(const std::string& subject, const std::string& written,
                           const NameTrace& trace);
