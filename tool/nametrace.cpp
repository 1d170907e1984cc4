#include "tool/nametrace.h"

#include <fmt/format.h>

#include "common/cp437.h"
#include "common/failures.h"

namespace {

// The working directory itself, as a name the programs could write.
const std::string kThisDirectory = ".";

}  // namespace

const TracedPart* missingPartOf(const NameTrace& trace) {
  if (trace.parts.empty() || foundEntry(trace.parts.back().rule)) return nullptr;
  return &trace.parts.back();
}

std::string workingDirectoryOf(Platform& platform) {
  return platform.traceName(kThisDirectory).path;
}

std::string matchDescription(const TracedPart& part) {
  switch (part.rule) {
    case EntryRule::asSpelled:
    case EntryRule::notFound:
    case EntryRule::ambiguous:
      return "";
    case EntryRule::ignoringCase:
      return utf8FromCp437(part.written) + " found " + part.entry + " ignoring letter case";
    case EntryRule::byShortForm:
      return utf8FromCp437(part.written) + " found " + part.entry + " by its 8.3 form";
  }
  return "";
}

Finding refusedLinkFinding(const std::string& subject, const std::string& written,
                           const NameTrace& trace) {
  return Finding{Severity::problem, subject,
                 fmt::format("\"{}\" leads through {}, a symbolic link of another user (or a "
                             "second name of one of root's) that no run follows; every launch "
                             "fails",
                             written, trace.refusedLink),
                 static_cast<int>(Failure::pathFileAccessError),
                 "Put the folder itself there, or a link of the user who runs the programs"};
}
