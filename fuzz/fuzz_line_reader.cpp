// The line reader over arbitrary bytes: readLine, readNumberField and
// atEndOfData on a file holding the input, and texts written with
// writeLine read back with readLine.
#include <cstdint>
#include <string>
#include <vector>

#include "common/linefile.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char* kFileName = "\\DATA.TXT";
constexpr const char* kWrittenName = "\\WRITTEN.TXT";
// An input that starts with this byte is also read beside a line of 32766,
// 32767 or 32768 bytes, one on either side of the text limit: first, with
// its line end, or last, ending in a LF at the end of the data, so that a
// byte with a rule of its own stands at the limit. That reading is too
// slow for every input.
constexpr char kLongLineMark = '\xFF';

// The data as the reader sees it: everything before the first 1Ah, with
// every 00h dropped.
Text dataOf(const Text& bytes) {
  Text data;
  for (char byte : bytes) {
    if (byte == '\x1A') break;
    if (byte != '\0') data.push_back(byte);
  }
  return data;
}

// Where the line that starts at `start` ends: at the first CR that does not
// directly follow a LF, or at the end of the data.
std::size_t lineEndIn(const Text& data, std::size_t start) {
  bool afterLineFeed = false;
  std::size_t at = start;
  for (; at < data.size(); ++at) {
    if (data[at] == '\r' && !afterLineFeed) break;
    afterLineFeed = data[at] == '\n';
  }
  return at;
}

// Reading every line until atEndOfData gives the data cut into lines, each
// without its line end (CR, or CR LF), none longer than the text limit; one
// more readLine is input past end of file.
void checkLines(const Text& bytes) {
  FakePlatform fake;
  fake.addFile(kFileName, bytes);
  std::vector<Text> lines;
  bool allRead = false;
  const int status = runFuzzed(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kFileName, Access::read, Sharing::shared);
    for (;;) {
      const bool atEnd = atEndOfData(file);
      require(atEndOfData(file) == atEnd, "atEndOfData consumes nothing");
      if (atEnd) break;
      lines.emplace_back(readLine(file));
    }
    allRead = true;
    readLine(file);
  });
  require(fake.openHandles() == 0, "the failure path closes the file");

  const Text data = dataOf(bytes);
  std::size_t at = 0;
  for (const Text& line : lines) {
    require(line.size() <= kTextLimit, "no line is longer than the text limit");
    const std::size_t end = lineEndIn(data, at);
    require(line == data.substr(at, end - at), "each line is the data up to its line end");
    at = end;
    if (at < data.size()) ++at;  // the CR
    if (at < data.size() && data[at] == '\n') ++at;
  }
  if (allRead) {
    require(status == 62, "a readLine at the end of data is input past end of file");
    require(at == data.size(), "the lines hold all the data");
  } else {
    requireFailureAmong(status, {14}, fake);
    require(lineEndIn(data, at) - at > kTextLimit,
            "only a line beyond the text limit fails with 14");
  }
}

// Number fields one after the other: each read takes at least one byte, so
// the reading always comes to an end.
void checkNumberFields(const Text& bytes) {
  FakePlatform fake;
  fake.addFile(kFileName, bytes);
  const int status = runFuzzed(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kFileName, Access::read, Sharing::shared);
    for (std::size_t reads = 0; !atEndOfData(file); ++reads) {
      require(reads <= bytes.size(), "every number field takes at least one byte");
      const float value = readNumberField(file);
      require(value == value, "a number field is a number");
    }
    closeLineFile(file);
  });
  if (status != 0) requireFailureAmong(status, {6, 13, 14, 62}, fake);
  require(fake.openHandles() == 0, "no file stays open");
}

// Lines, fields and end tests mixed as the input's own bytes choose them.
void checkMixedReads(const Text& bytes) {
  FakePlatform fake;
  fake.addFile(kFileName, bytes);
  bool endMet = false;
  bool fieldRead = false;
  const int status = runFuzzed(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kFileName, Access::read, Sharing::shared);
    for (std::size_t reads = 0;; ++reads) {
      require(reads <= bytes.size() + 1, "every read takes at least one byte");
      endMet = atEndOfData(file);
      const auto choice = static_cast<unsigned char>(bytes[reads % bytes.size()]);
      fieldRead = choice % 2 != 0;
      if (fieldRead) {
        readNumberField(file);
      } else {
        require(readLine(file).size() <= kTextLimit, "no line is longer than the text limit");
      }
      require(!endMet, "a read at the end of data fails");
    }
  });
  if (endMet) {
    require(status == 62, "a read at the end of data is input past end of file");
  } else if (status == 62) {
    // Spaces before the end of the data are skipped in search of a field.
    require(fieldRead, "only a number field fails with 62 before the end of data");
  } else {
    requireFailureAmong(status, {6, 13, 14}, fake);
  }
}

// A text written with writeLine reads back with readLine as the same bytes
// when it holds no CR, no 00h (dropped on reading) and no 1Ah (the end of
// the data), and does not end with a LF (the CR of its line end would then
// follow a LF and become data). A LF anywhere else is data both ways.
bool readsBackWhole(const Text& text) {
  return text.find_first_of(std::string("\r\0\x1A", 3)) == Text::npos &&
         (text.empty() || text.back() != '\n');
}

void checkWrittenLines(const Text& bytes) {
  std::vector<Text> texts(1);
  for (char byte : bytes) {
    if (byte == '\r') {
      texts.emplace_back();
    } else {
      texts.back().push_back(byte);
    }
  }
  FakePlatform fake;
  const int written = runFuzzed(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kWrittenName, Access::write, Sharing::compatibility);
    for (const Text& text : texts) writeLine(file, text);
    closeLineFile(file);
  });
  require(written == 0, "writing lines succeeds");
  Text expected;
  for (const Text& text : texts) expected += text + "\r\n";
  require(fake.fileBytes(kWrittenName) == expected,
          "each line is written with CR LF and nothing else");
  require(fake.fileNames() == std::vector<std::string>{kWrittenName},
          "only the written file is left");

  std::size_t faithful = 0;
  while (faithful < texts.size() && readsBackWhole(texts[faithful])) ++faithful;
  std::vector<Text> lines;
  const int read = runFuzzed(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kWrittenName, Access::read, Sharing::shared);
    while (lines.size() < faithful) lines.emplace_back(readLine(file));
    if (faithful == texts.size()) require(atEndOfData(file), "nothing follows the last line");
    closeLineFile(file);
  });
  require(read == 0, "reading the written lines succeeds");
  for (std::size_t index = 0; index < faithful; ++index) {
    require(lines[index] == texts[index], "a written line reads back as the same bytes");
  }
}

// A line made of the input's own bytes (those that neither end a line nor
// vanish on reading), as long as the input's second byte chooses, and the
// input itself.
Text besideLongLine(const Text& bytes) {
  Text filling;
  for (char byte : bytes) {
    if (byte != '\r' && byte != '\0' && byte != '\x1A') filling.push_back(byte);
  }
  if (filling.empty()) filling = "x";
  const unsigned choice = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
  const std::size_t length = kTextLimit - 1 + choice % 3;
  Text line;
  line.reserve(length + 2);
  while (line.size() < length) line += filling;
  line.resize(length);
  if (choice % 2 == 0) return line + "\r\n" + bytes;
  line.back() = '\n';
  return bytes + "\r\n" + line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text bytes = inputText(data, size);
  checkLines(bytes);
  checkNumberFields(bytes);
  checkWrittenLines(bytes);
  if (!bytes.empty()) checkMixedReads(bytes);
  if (!bytes.empty() && bytes.front() == kLongLineMark) checkLines(besideLongLine(bytes));
  return 0;
}
