#include "tool/check/nametrace.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/cp437.h"
#include "common/failures.h"
#include "tool/base/owners.h"

namespace {

// The working directory itself, as a name the programs could write.
const std::string kThisDirectory = ".";

}  // namespace

const TracedPart* missingPartOf(const NameTrace& trace) {
  if (trace.parts.empty() || foundEntry(trace.parts.back().rule)) return nullptr;
  return &trace.parts.back();
}

std::string workingDirectoryOf(Files& files) { return files.traceName(kThisDirectory).path; }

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

namespace {

// The folder that holds the link at a Linux path.
std::string folderOfLink(const std::string& link) {
  const std::size_t slash = link.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : link.substr(0, slash);
}

// Who besides a folder's owner may write in it, "its group", "others" or
// both, and who of them could therefore have put an entry there.
std::string otherWritersOf(mode_t mode) {
  if ((mode & S_IWGRP) != 0 && (mode & S_IWOTH) != 0) return "its group and others";
  return (mode & S_IWGRP) != 0 ? "its group" : "others";
}

std::string possiblePlacerOf(mode_t mode) {
  return (mode & S_IWOTH) != 0 ? "anybody" : "any member of its group";
}

// What the link is and why no run of the user follows it, after "leads
// through <link>, ".
std::string refusalText(const LinkLook& look, const std::string& folder) {
  switch (look.seen ? look.refusal : LinkRefusal::none) {
    case LinkRefusal::anotherUsersLink:
      return fmt::format("a symbolic link of another user, {}, in {}", userText(look.linkOwner),
                         folder);
    case LinkRefusal::secondName:
      return fmt::format(
          "a second name of a symbolic link of root's, in {}, which sits where whoever made "
          "that name chose",
          folder);
    case LinkRefusal::folderOfAnotherUser:
      return fmt::format(
          "a symbolic link of root's in {}, a folder of {}, who could have put it there", folder,
          userText(look.folderOwner));
    case LinkRefusal::folderOthersMayWrite:
      return fmt::format(
          "a symbolic link of root's in {}, which {} may write in (mode {:o}), so that {} could "
          "have put it there",
          folder, otherWritersOf(look.folderMode), look.folderMode,
          possiblePlacerOf(look.folderMode));
    case LinkRefusal::folderUnseen:
      return fmt::format("a symbolic link of root's in {}, a folder that cannot be looked at",
                         folder);
    case LinkRefusal::none:
      break;
  }
  // Changed since the walk refused it.
  return "a symbolic link of another user, or one of root's that somebody else could have put "
         "there";
}

std::string refusalAdvice(const LinkLook& look, const std::string& folder) {
  if (!look.seen || (look.refusal != LinkRefusal::folderOfAnotherUser &&
                     look.refusal != LinkRefusal::folderOthersMayWrite)) {
    return "Put the folder itself there, or a link of the user who runs the programs";
  }
  std::string advice =
      "See where it leads first: somebody else may have put it there. Then put the file or "
      "folder itself there, or a link of the user who runs the programs";
  if (look.refusal == LinkRefusal::folderOthersMayWrite) {
    advice += ", or keep root's link in a folder neither group nor others may write (chmod go-w " +
              shellWord(folder) + ")";
  }
  return advice;
}

}  // namespace

// The trace says why its way refused the link, as the walk saw it.
Finding refusedLinkFinding(const std::string& subject, const std::string& written,
                           const NameTrace& trace) {
  const LinkLook& look = trace.refusedLinkLook;
  const std::string folder = folderOfLink(trace.refusedLink);
  return Finding{
      Severity::problem, subject,
      fmt::format("\"{}\" leads through {}, {}; no run of {} follows it, and every "
                  "launch fails",
                  written, trace.refusedLink, refusalText(look, folder), userText(geteuid())),
      static_cast<int>(Failure::pathFileAccessError), refusalAdvice(look, folder)};
}
