// Name preparation over arbitrary names, from one of a few current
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

constexpr std::size_t kLongestName = 129;
constexpr const char* kRefusedBytes = "\"+,:;<=>[]|*?";

struct Prepared {
  int status = 0;
  Text name;
};

Prepared prepare(const Text& name, const std::string& workingDirectory) {
  FakePlatform fake;
  fake.workingDirectory = workingDirectory;
  Prepared prepared;
  prepared.status = runFuzzed(fake, [&] { prepared.name = prepareName(name); });
  if (prepared.status != 0) requireFailureAmong(prepared.status, {52, 64, 68}, fake);
  require(fake.calls().empty(), "preparing a name touches no file");
  return prepared;
}

bool samePrepared(const Prepared& a, const Prepared& b) {
  return a.status == b.status && a.name == b.name;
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

std::vector<Text> partsOf(const Text& prepared) {
  std::vector<Text> parts;
  if (prepared.size() == 3) return parts;
  Text part;
  for (char c : prepared.substr(3) + "\\") {
    if (c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  return parts;
}

// A prepared name is absolute on drive C, within the length limit, and each
// part is a DOS name: at most eight characters, a dot and three more, in
// upper case, with none of the refused bytes.
void requireDosForm(const Text& prepared) {
  require(prepared.rfind("C:\\", 0) == 0, "a prepared name starts with the drive and the root");
  require(prepared.size() <= kLongestName, "a prepared name has at most 129 characters");
  for (const Text& part : partsOf(prepared)) {
    require(!part.empty() && part != "." && part != "..", "no part is empty, \".\" or \"..\"");
    require(std::none_of(part.begin(), part.end(), isRefused), "no part holds a refused byte");
    require(std::none_of(part.begin(), part.end(), [](char c) { return c >= 'a' && c <= 'z'; }),
            "parts are upper case");
    require(part.find('/') == Text::npos, "slashes have become separators");
    const std::size_t dot = part.find('.');
    require(dot != 0, "a part has a name before its dot");
    if (dot == Text::npos) {
      require(part.size() <= 8, "a part without a dot has at most 8 characters");
    } else {
      require(dot <= 8 && part.size() - dot - 1 <= 3 && part.find('.', dot + 1) == Text::npos,
              "a part is at most 8 characters, a dot and 3 characters");
    }
  }
}

Text directoryOf(const Text& prepared) { return prepared.substr(0, prepared.rfind('\\')); }

// Name preparation and the platform share one 8.3 rule: a file kept under
// the prepared name, as a tree copied from DOS holds it, is the file that
// the name as written opens.
void requireFoundAsWritten(const Text& name, const Text& prepared,
                           const std::string& workingDirectory) {
  constexpr std::size_t kDriveAndRoot = 3;
  if (prepared.size() == kDriveAndRoot) return;  // the root is no file
  FakePlatform fake;
  fake.workingDirectory = workingDirectory;
  fake.addFile(prepared.substr(2), "found");
  const OpenResult opened = fake.openFile(name, kOpenReadShared);
  require(opened.error == DosError::none, "the name as written finds its file in 8.3 form");
  fake.closeFile(opened.handle);
}

void checkName(const Text& name, const std::string& workingDirectory) {
  const Prepared prepared = prepare(name, workingDirectory);

  // The checks in their order: an empty name, another drive, then the bytes.
  const Text path = hasDrivePrefix(name) ? name.substr(2) : name;
  if (name.empty()) {
    require(prepared.status == 52, "an empty name is failure 52");
  } else if (hasDrivePrefix(name) && name[0] != 'C' && name[0] != 'c') {
    require(prepared.status == 68, "another drive is failure 68");
  } else if (std::any_of(path.begin(), path.end(), isRefused)) {
    require(prepared.status == 64, "a refused byte is failure 64");
  }

  // Neither letter case nor the kind of separator makes a difference, and
  // a relative name is the same as the current directory followed by it.
  require(samePrepared(prepared, prepare(lowerCased(name), workingDirectory)),
          "letter case makes no difference");
  require(samePrepared(prepared, prepare(replaced(name, '/', '\\'), workingDirectory)),
          "slash and backslash are alike");
  if (!name.empty() && !hasDrivePrefix(name) && name[0] != '\\' && name[0] != '/') {
    require(samePrepared(prepared, prepare(workingDirectory + "\\" + name, workingDirectory)),
            "a relative name is taken from the current directory");
  }
  if (prepared.status != 0) return;

  requireDosForm(prepared.name);
  requireFoundAsWritten(name, prepared.name, workingDirectory);
  require(samePrepared(prepared, prepare(prepared.name, "")), "a prepared name prepares to itself");

  // The temporary file lies in the same directory, under another name.
  const Prepared temporary = prepare(temporaryNameFor(name), workingDirectory);
  if (temporary.status == 0) {
    require(temporary.name.back() == '$' || temporary.name.back() == '~',
            "a temporary name ends in \"$\" or \"~\"");
    require(directoryOf(temporary.name) == directoryOf(prepared.name),
            "the temporary file lies beside its target");
    require(temporary.name != prepared.name, "the temporary file is not its target");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    checkName("", kWorkingDirectories[0]);
    return 0;
  }
  const std::string& workingDirectory = kWorkingDirectories[data[0] % kWorkingDirectories.size()];
  checkName(inputText(data + 1, size - 1), workingDirectory);
  return 0;
}
