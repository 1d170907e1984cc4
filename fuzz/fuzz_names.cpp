// The name check over arbitrary names, from one of a few current
// directories, and the temporary name that stands in for a file while it is
// written.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/filenames.h"
#include "fuzz/fuzz_support.h"

namespace {

// The last one leaves little room below the 129-character limit.
const std::vector<std::string> kWorkingDirectories = {
    "", "\\BBS", "\\HOST\\WCWORK\\NODE12",
    "\\AAAAAAAA.AAA\\BBBBBBBB.BBB\\CCCCCCCC.CCC\\DDDDDDDD.DDD\\EEEEEEEE.EEE\\FFFFFFFF."
    "FFF\\GGGGGGGG.GGG"
    "\\HHHHHHHH.HHH"};

constexpr const char* kRefusedBytes = "\"+,:;<=>[]|*?";

// The status of the name check: 0 for a name that passes.
int checkedStatus(const Text& name, const std::string& workingDirectory) {
  FakePlatform fake;
  fake.workingDirectory = workingDirectory;
  const int status = runFuzzed(fake, [&] { checkName(fake, name); });
  if (status != 0) requireFailureAmong(status, {52, 64, 68}, fake);
  require(fake.calls().empty(), "checking a name touches no file");
  return status;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool hasDrivePrefix(const Text& name) {
  return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

bool isRefused(char c) {
  return static_cast<unsigned char>(c) < 0x20 || Text(kRefusedBytes).find(c) != Text::npos;
}

Text replaced(Text text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

Text lowerCased(Text text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool startsAtTheRoot(const Text& name) {
  return !name.empty() && !hasDrivePrefix(name) && (name[0] == '\\' || name[0] == '/');
}

void checkNameProperties(const Text& name, const std::string& workingDirectory) {
  const int status = checkedStatus(name, workingDirectory);

  // The checks in their order: an empty name, another drive, then the bytes.
  const Text path = hasDrivePrefix(name) ? name.substr(2) : name;
  if (name.empty()) {
    require(status == 52, "an empty name is failure 52");
  } else if (hasDrivePrefix(name) && name[0] != 'C' && name[0] != 'c') {
    require(status == 68, "another drive is failure 68");
  } else if (std::any_of(path.begin(), path.end(), isRefused)) {
    require(status == 64, "a refused byte is failure 64");
  }

  // Neither letter case nor the kind of separator makes a difference, a
  // relative name is the same as the current directory followed by it, and
  // a part followed by ".." stands for nothing: the limit counts the name
  // DOS would hold, not the name as written.
  require(status == checkedStatus(lowerCased(name), workingDirectory),
          "letter case makes no difference");
  require(status == checkedStatus(replaced(name, '/', '\\'), workingDirectory),
          "slash and backslash are alike");
  if (!name.empty() && !hasDrivePrefix(name) && !startsAtTheRoot(name)) {
    require(status == checkedStatus(workingDirectory + "\\" + name, workingDirectory),
            "a relative name is taken from the current directory");
  }
  if (startsAtTheRoot(name)) {
    require(status == checkedStatus("\\PART\\.." + name, workingDirectory),
            "a part and its \"..\" cancel out");
  }
  if (status != 0) return;

  // The temporary file's name differs from its target's in the final part
  // alone: it may be refused as a name (too long, or a final part of a dot
  // and the mark alone), never for a drive or an empty name.
  const int temporary = checkedStatus(temporaryNameFor(name), workingDirectory);
  require(temporary == 0 || temporary == 64, "a temporary name is refused as a bad name only");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    checkNameProperties("", kWorkingDirectories[0]);
    return 0;
  }
  const std::string& workingDirectory = kWorkingDirectories[data[0] % kWorkingDirectories.size()];
  checkNameProperties(inputText(data + 1, size - 1), workingDirectory);
  return 0;
}
