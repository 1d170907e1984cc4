#include "common/linefile.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/runlock.h"
#include "tests/test_support.h"

using namespace std::string_literals;

namespace {

constexpr const char* kInput = "\\IN.TXT";
constexpr const char* kTarget = "\\DISP\\DOORS.BBS";
constexpr const char* kTemporary = "\\DISP\\DOORS.BB$";
const std::string kOldContent = "OLD MENU\r\n";

// The lines of a file read until the end of data; the read after the last
// line must fail with 62.
std::vector<Text> linesReadFrom(const std::string& bytes) {
  FakePlatform fake;
  fake.addFile(kInput, bytes);
  std::vector<Text> lines;
  const int status = runOnFake(fake, [&] {
    LineFile file;
    openLineFile(file, kInput, Access::read, Sharing::shared);
    while (!atEndOfData(file)) lines.push_back(readLine(file));
    readLine(file);
  });
  EXPECT_EQ(status, 62);
  return lines;
}

// What a new target holds after `write` has written it.
std::string writtenBytes(const std::function<void(LineFile&)>& write) {
  FakePlatform fake;
  fake.addDirectory("\\DISP");
  const int status = runOnFake(fake, [&] {
    LineFile file;
    openLineFile(file, kTarget, Access::write, Sharing::shared);
    write(file);
    closeLineFile(file);
  });
  EXPECT_EQ(status, 0);
  return fake.fileBytes(kTarget);
}

// Notes the size of every write.
class WriteSizes : public FakePlatform {
 public:
  std::vector<std::size_t> sizes;

  TransferResult writeFile(int handle, const char* data, std::size_t size) override {
    sizes.push_back(size);
    return FakePlatform::writeFile(handle, data, size);
  }
};

std::size_t callCount(const FakePlatform& fake, FakeCall call) {
  std::size_t count = 0;
  for (const FakeCallRecord& record : fake.calls()) count += record.call == call ? 1 : 0;
  return count;
}

// 1300 bytes of thirteen lines.
void writeThirteenLines(LineFile& file) {
  for (int line = 0; line < 13; ++line)
    writeLine(file, std::string(98, static_cast<char>('A' + line)));
}

// A run that reads kInput and then rewrites the existing kTarget durably, so
// that it meets every file call a line file makes.
struct RewriteScene {
  FakePlatform fake;

  RewriteScene() {
    fake.addFile(kInput, "1\r\n");
    fake.addFile(kTarget, kOldContent);
  }

  int run() {
    return runOnFake(fake, [&] {
      LineFile input;
      openLineFile(input, kInput, Access::read, Sharing::shared);
      readLine(input);
      closeLineFile(input);
      LineFile output;
      openLineFile(output, kTarget, Access::write, Sharing::shared, Durability::durable);
      writeThirteenLines(output);
      closeLineFile(output);
    });
  }

  void expectTargetUntouched() const {
    EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
    EXPECT_FALSE(fake.fileExists(kTemporary));
    EXPECT_EQ(fake.openHandles(), 0u);
  }
};

// What the console shows after one failure.
std::string failureConsole(const std::string& message) {
  return reportBytes(message, "TESTRUN ", "0000:0000") + "\r\nHit any key to return to system\r\n";
}

struct Situation {
  FakeCall call;
  const char* nameFragment;
};

// Every platform call of a RewriteScene run that can be refused.
const std::vector<Situation> kEverySituation = {
    {FakeCall::openFile, "IN.TXT"},           {FakeCall::readFile, "IN.TXT"},
    {FakeCall::closeFile, "IN.TXT"},          {FakeCall::createReplacement, "DOORS.BB$"},
    {FakeCall::writeFile, "DOORS.BB$"},       {FakeCall::syncFile, "DOORS.BB$"},
    {FakeCall::closeFile, "DOORS.BB$"},       {FakeCall::commitReplacement, ""},
    {FakeCall::syncDirectoryOf, "DOORS.BBS"},
};

struct ErrorRow {
  DosError error;
  int failure;
};

// The critical-error answers, and the sharing conflicts of DOS 3.0 and later.
const std::vector<ErrorRow> kHardwareRows = {
    {DosError::sharingViolation, 70},  {DosError::lockViolation, 70},
    {DosError::writeProtected, 70},    {DosError::unknownUnit, 68},
    {DosError::writeFault, 25},        {DosError::driveNotReady, 71},
    {DosError::unknownMedia, 72},      {DosError::crcError, 57},
    {DosError::seekError, 57},         {DosError::sectorNotFound, 57},
    {DosError::readFault, 57},         {DosError::generalFailure, 57},
    {static_cast<DosError>(0x16), 57},
};

std::string describe(const Situation& situation, DosError error) {
  return std::string(fakeCallName(situation.call)) + " " + situation.nameFragment + " error " +
         std::to_string(static_cast<int>(error));
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

TEST(LineReading, LineEndsDataEndsAndDroppedBytes) {
  const std::string longLine(1500, 'L');
  const struct {
    std::string bytes;
    std::vector<Text> lines;
  } cases[] = {
      {"", {}},
      {"\x1A", {}},
      {"AB\r\nCD", {"AB", "CD"}},
      {"AB\r\n", {"AB"}},
      {"AB\r\n\r\n", {"AB", ""}},
      {"\r\n\r\n", {"", ""}},
      {"AB\r", {"AB"}},
      {"AB\nCD\r\n", {"AB\nCD"}},
      {"AB\n\rCD\r\n", {"AB\n\rCD"}},
      {"AB\n\n\rCD\r\n", {"AB\n\n\rCD"}},
      {"AB\n\r\rCD\r\n", {"AB\n\r", "CD"}},
      {"\nA\r\n", {"\nA"}},
      {"AB\rCD\r\n", {"AB", "CD"}},
      {"AB\r\rCD", {"AB", "", "CD"}},
      {"X\x1AY\r\n", {"X"}},
      {"AB\r\x1A\n", {"AB"}},
      {"A\0B\r\n"s, {"AB"}},
      {"AB\r\0\nCD"s, {"AB", "CD"}},
      {"AB\n\0\rCD\r\n"s, {"AB\n\rCD"}},
      {"\0"s, {}},
      {"\x84\xC4\xFF\r\n", {"\x84\xC4\xFF"}},
      {std::string(511, 'A') + "\r\nB", {std::string(511, 'A'), "B"}},
      {std::string(510, 'A') + "\r\n\x1A"
                               "B",
       {std::string(510, 'A')}},
      {std::string(1000, 'A') + "\x1A"
                                "B",
       {std::string(1000, 'A')}},
      {longLine + "\r\n" + longLine, {longLine, longLine}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 40)));
    EXPECT_EQ(linesReadFrom(c.bytes), c.lines);
  }
}

TEST(LineReading, EndOfDataConsumesNothing) {
  FakePlatform fake;
  fake.addFile(kInput, "AB\r\n");
  const int status = runOnFake(fake, [&] {
    LineFile file;
    openLineFile(file, kInput, Access::read, Sharing::compatibility);
    EXPECT_FALSE(atEndOfData(file));
    EXPECT_FALSE(atEndOfData(file));
    EXPECT_EQ(readLine(file), "AB");
    EXPECT_TRUE(atEndOfData(file));
    closeLineFile(file);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fake.openHandles(), 0u);
}

TEST(LineReading, LineBeyondTextLimitIsOutOfStringSpace) {
  EXPECT_EQ(linesReadFrom(std::string(kTextLimit, 'A')),
            std::vector<Text>{std::string(kTextLimit, 'A')});

  FakePlatform fake;
  fake.addFile(kInput, std::string(kTextLimit + 1, 'A') + "\r\n");
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile file;
                        openLineFile(file, kInput, Access::read, Sharing::shared);
                        readLine(file);
                      }),
            14);
  EXPECT_EQ(fake.openHandles(), 0u);
}

TEST(LineReading, NumberFieldsAndWhatFollowsThem) {
  // Each case: the file, the numbers read one field after another, and then
  // the lines that remain.
  const struct {
    std::string bytes;
    std::vector<Number> numbers;
    std::vector<Text> rest;
  } cases[] = {
      {" 5 \r\nNEXT\r\n", {5}, {"NEXT"}},
      {"0000\r\n", {0}, {}},
      {"\r\n7\r\n", {0}, {"7"}},
      {"ABC\r\n", {0}, {}},
      {"3 doors\r\n", {3}, {"doors"}},
      {"3,4\r\n", {3}, {"4"}},
      {"3  ,4\r\n", {3}, {"4"}},
      {"1,2, 3\r\n", {1, 2, 3}, {}},
      {"12", {12}, {}},
      {"5\r", {5}, {}},
      {"5\rX", {5}, {"X"}},
      {"5\r\r\n", {5}, {""}},
      {"  -7.5\r\n8\r\n", {-7.5f, 8}, {}},
      {"5\0 6\r\n"s, {5, 6}, {}},
      {"5\n\r\r\nNEXT", {5}, {"NEXT"}},
      {"5\x1A"
       "9\r\n",
       {5},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    FakePlatform fake;
    fake.addFile(kInput, c.bytes);
    std::vector<Number> numbers;
    std::vector<Text> rest;
    const int status = runOnFake(fake, [&] {
      LineFile file;
      openLineFile(file, kInput, Access::read, Sharing::shared);
      for (std::size_t field = 0; field < c.numbers.size(); ++field)
        numbers.push_back(readNumberField(file));
      while (!atEndOfData(file)) rest.push_back(readLine(file));
      closeLineFile(file);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(LineReading, NumberFieldAtEndOfDataIsInputPastEnd) {
  for (const std::string bytes : {"", "   ",
                                  "  \x1A"
                                  "5",
                                  "5\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    FakePlatform fake;
    fake.addFile(kInput, bytes);
    const int status = runOnFake(fake, [&] {
      LineFile file;
      openLineFile(file, kInput, Access::read, Sharing::shared);
      if (bytes == "5\r\n") readNumberField(file);
      readNumberField(file);
    });
    EXPECT_EQ(status, 62);
    EXPECT_EQ(fake.console, failureConsole("Input past end of file"));
  }
}

// ---------------------------------------------------------------------------
// Writing

TEST(LineWriting, ExactBytes) {
  EXPECT_EQ(writtenBytes([](LineFile& file) { writeLine(file, std::string(125, 'x')); }),
            std::string(125, 'x') + "\r\n");
  EXPECT_EQ(writtenBytes([](LineFile& file) {
              writeText(file, "A");
              writeNumber(file, 12);
              writeText(file, "B");
              writeNumberLine(file, -0.5f);
              writeLine(file, "");
              writeLine(file, "\x1A\0\xC4\r"s);
            }),
            "A 12 B-.5 \r\n\r\n\x1A\0\xC4\r\r\n"s);
  EXPECT_EQ(writtenBytes([](LineFile&) {}), "");
}

// A file goes out in one write at its close, whatever its size up to the
// transfer limit; beyond it, a write whenever the next piece would not fit.
TEST(LineWriting, AFileIsWrittenInOneTransferAtTheClose) {
  const std::size_t half = kTransferLimit / 2 + 1;
  const struct {
    std::vector<std::size_t> pieces;
    std::vector<std::size_t> writes;
  } cases[] = {
      {{}, {}},
      {{1}, {1}},
      {{0, 512}, {512}},
      {{400, 113}, {513}},
      {{433, 867}, {1300}},
      // The run's small buffer gives way to a large one inside the file.
      {{kSmallTransfer - 10, 100}, {kSmallTransfer + 90}},
      {{kTransferLimit - 1, 1}, {kTransferLimit}},
      {{kTransferLimit - 1, 2}, {kTransferLimit - 1, 2}},
      {{half, half, half}, {half, half, half}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pieces));
    std::string bytes;
    std::vector<std::string> pieces;
    for (const std::size_t size : c.pieces) {
      std::string piece;
      for (std::size_t index = 0; index < size; ++index)
        piece.push_back(static_cast<char>('0' + (bytes.size() + index) % 43));
      bytes += piece;
      pieces.push_back(piece);
    }
    WriteSizes fake;
    fake.addDirectory("\\DISP");
    const int status = runOnFake(fake, [&] {
      LineFile file;
      openLineFile(file, kTarget, Access::write, Sharing::shared);
      for (const std::string& piece : pieces) writeText(file, piece);
      closeLineFile(file);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fake.fileBytes(kTarget), bytes);
    EXPECT_EQ(fake.sizes, c.writes);
  }
}

// A file is read in one transfer: it asks for a byte more than the file's
// size, so that the shortness of the answer shows the end and no read of
// its own is needed for it. A file beyond the transfer limit takes one
// transfer of the limit after another.
TEST(LineReading, AFileIsReadInOneTransfer) {
  const struct {
    std::size_t size;
    std::size_t reads;
  } cases[] = {{0, 1},
               {1, 1},
               {512, 1},
               {kSmallTransfer, 1},
               {1300, 1},
               {kTransferLimit - 1, 1},
               {kTransferLimit, 2},
               {2 * kTransferLimit + 5, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Lines of 99 bytes and CR LF, so that lines straddle the transfers.
    std::string bytes;
    for (std::size_t index = 0; index < c.size; ++index)
      bytes.push_back(index % 101 == 99 ? '\r' : index % 101 == 100 ? '\n' : 'A');
    FakePlatform fake;
    fake.addFile(kInput, bytes);
    std::string read;
    const int status = runOnFake(fake, [&] {
      LineFile file;
      openLineFile(file, kInput, Access::read, Sharing::shared);
      while (!atEndOfData(file)) read += readLine(file) + "\r\n";
      closeLineFile(file);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read.substr(0, bytes.size()), bytes);
    EXPECT_EQ(callCount(fake, FakeCall::readFile), c.reads);
  }
}

TEST(LineWriting, TargetKeepsOldContentUntilTheClose) {
  FakePlatform fake;
  fake.addFile(kTarget, kOldContent);
  const int status = runOnFake(fake, [&] {
    LineFile file;
    openLineFile(file, kTarget, Access::write, Sharing::compatibility);
    writeThirteenLines(file);
    EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
    EXPECT_TRUE(fake.fileExists(kTemporary));
    closeLineFile(file);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fake.fileBytes(kTarget).size(), 1300u);
  EXPECT_FALSE(fake.fileExists(kTemporary));
  EXPECT_EQ(callCount(fake, FakeCall::createReplacement), 1u);
  for (const FakeCallRecord& record : fake.calls()) {
    if (record.call == FakeCall::createReplacement) {
      EXPECT_EQ(record.name, kTemporary);
    }
  }
}

TEST(LineWriting, OpenAndCloseEmptiesAnExistingFile) {
  FakePlatform fake;
  fake.addFile(kTarget, kOldContent);
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile file;
                        openLineFile(file, kTarget, Access::write, Sharing::shared);
                        closeLineFile(file);
                      }),
            0);
  EXPECT_TRUE(fake.fileExists(kTarget));
  EXPECT_EQ(fake.fileBytes(kTarget), "");
}

TEST(LineWriting, NewTargetAppearsOnlyAtTheClose) {
  FakePlatform fake;
  fake.addDirectory("\\DISP");
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile file;
                        openLineFile(file, kTarget, Access::write, Sharing::shared);
                        writeLine(file, "NEW");
                        EXPECT_FALSE(fake.fileExists(kTarget));
                        closeLineFile(file);
                      }),
            0);
  EXPECT_EQ(fake.fileBytes(kTarget), "NEW\r\n");
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{kTarget});
}

TEST(LineWriting, LeftoverTemporaryFileIsClearedByTheNextWrite) {
  FakePlatform fake;
  fake.addFile("\\ZALTO.STA", "OLD\r\n");
  fake.addFile("\\ZALTO.ST$", "LEFT BEHIND BY A KILLED RUN");
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile file;
                        openLineFile(file, "ZALTO.STA", Access::write, Sharing::shared,
                                     Durability::durable);
                        writeLine(file, "NEW");
                        closeLineFile(file);
                      }),
            0);
  EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"), "NEW\r\n");
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{"\\ZALTO.STA"});
}

TEST(LineWriting, DurableFileIsForcedToDiskAroundTheReplace) {
  const auto fileCallsOf = [](Durability durability) {
    FakePlatform fake;
    fake.addFile("\\ZALTO.STA", "OLD\r\n");
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          LineFile file;
                          openLineFile(file, "ZALTO.STA", Access::write, Sharing::shared,
                                       durability);
                          writeLine(file, "NEW");
                          closeLineFile(file);
                        }),
              0);
    std::vector<std::string> calls;
    for (const FakeCallRecord& record : fake.calls()) {
      calls.push_back(std::string(fakeCallName(record.call)) + " " + record.name);
    }
    return calls;
  };
  const std::string close = fakeCallName(FakeCall::closeFile);
  const std::string create = fakeCallName(FakeCall::createReplacement);
  const std::string write = fakeCallName(FakeCall::writeFile);
  const std::string sync = fakeCallName(FakeCall::syncFile);
  const std::string commit = fakeCallName(FakeCall::commitReplacement);
  const std::string syncDirectory = fakeCallName(FakeCall::syncDirectoryOf);
  EXPECT_EQ(fileCallsOf(Durability::durable),
            (std::vector<std::string>{create + " \\ZALTO.ST$", write + " \\ZALTO.ST$",
                                      sync + " \\ZALTO.ST$", close + " \\ZALTO.ST$",
                                      commit + " \\ZALTO.ST$", syncDirectory + " \\ZALTO.STA"}));
  EXPECT_EQ(fileCallsOf(Durability::plain),
            (std::vector<std::string>{create + " \\ZALTO.ST$", write + " \\ZALTO.ST$",
                                      close + " \\ZALTO.ST$", commit + " \\ZALTO.ST$"}));
}

TEST(LineWriting, NormalEndClosesFilesStillOpen) {
  FakePlatform fake;
  fake.addFile(kInput, "1\r\n");
  fake.addDirectory("\\DISP");
  // The files outlive the body: the end of the run closes them.
  LineFile input;
  LineFile output;
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        openLineFile(input, kInput, Access::read, Sharing::shared);
                        openLineFile(output, kTarget, Access::write, Sharing::shared);
                        writeText(output, "UNFINISHED");
                      }),
            0);
  EXPECT_EQ(fake.fileBytes(kTarget), "UNFINISHED");
  EXPECT_EQ(fake.fileNames(), (std::vector<std::string>{kTarget, kInput}));
  EXPECT_EQ(fake.openHandles(), 0u);
}

// ---------------------------------------------------------------------------
// Name preparation

TEST(NamePreparation, OpeningChecksTheNameFirst) {
  FakePlatform fake;
  fake.addFile("\\A+B", "1\r\n");
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile file;
                        openLineFile(file, "\\A+B", Access::read, Sharing::shared);
                      }),
            64);
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile file;
                        openLineFile(file, "\\A+B", Access::write, Sharing::shared);
                      }),
            64);
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{"\\A+B"});
}

// ---------------------------------------------------------------------------
// Opening and transfer failures

TEST(FailureTables, SceneSucceedsWithoutErrors) {
  RewriteScene scene;
  EXPECT_EQ(scene.run(), 0);
  EXPECT_EQ(scene.fake.fileBytes(kTarget).size(), 1300u);
  EXPECT_FALSE(scene.fake.fileExists(kTemporary));
  EXPECT_EQ(scene.fake.openHandles(), 0u);
}

TEST(FailureTables, HardwareLevelAndSharingErrorsEverywhere) {
  for (const Situation& situation : kEverySituation) {
    for (const ErrorRow& row : kHardwareRows) {
      SCOPED_TRACE(describe(situation, row.error));
      RewriteScene scene;
      scene.fake.failCall(situation.call, row.error, 1, situation.nameFragment);
      EXPECT_EQ(scene.run(), row.failure);
      EXPECT_EQ(scene.fake.openHandles(), 0u);
      EXPECT_FALSE(scene.fake.fileExists(kTemporary));
      // Only the forcing of the directory entry comes after the replace.
      if (situation.call != FakeCall::syncDirectoryOf) scene.expectTargetUntouched();
    }
  }
}

TEST(FailureTables, OtherRefusals) {
  const struct {
    Situation situation;
    DosError error;
    int failure;
  } cases[] = {
      // Opening for reading.
      {{FakeCall::openFile, "IN.TXT"}, DosError::fileNotFound, 53},
      {{FakeCall::openFile, "IN.TXT"}, DosError::tooManyOpenFiles, 53},
      {{FakeCall::openFile, "IN.TXT"}, DosError::invalidHandle, 53},
      {{FakeCall::openFile, "IN.TXT"}, DosError::diskFull, 53},
      {{FakeCall::openFile, "IN.TXT"}, DosError::pathNotFound, 76},
      {{FakeCall::openFile, "IN.TXT"}, DosError::accessDenied, 75},
      // Reads and closes.
      {{FakeCall::readFile, ""}, DosError::accessDenied, 75},
      {{FakeCall::readFile, ""}, DosError::invalidHandle, 75},
      {{FakeCall::closeFile, "IN.TXT"}, DosError::invalidHandle, 75},
      {{FakeCall::closeFile, "DOORS.BB$"}, DosError::invalidHandle, 75},
      // Checking the existing target and making the temporary file beside it.
      {{FakeCall::createReplacement, ""}, DosError::accessDenied, 75},
      {{FakeCall::createReplacement, ""}, DosError::invalidHandle, 75},
      {{FakeCall::createReplacement, ""}, DosError::tooManyOpenFiles, 67},
      {{FakeCall::createReplacement, ""}, DosError::pathNotFound, 76},
      {{FakeCall::createReplacement, ""}, DosError::cannotMakeEntry, 61},
      {{FakeCall::createReplacement, ""}, DosError::diskFull, 61},
      // Writing it out.
      {{FakeCall::writeFile, ""}, DosError::accessDenied, 75},
      {{FakeCall::writeFile, ""}, DosError::diskFull, 61},
      {{FakeCall::syncFile, ""}, DosError::accessDenied, 75},
      {{FakeCall::commitReplacement, ""}, DosError::accessDenied, 75},
      {{FakeCall::commitReplacement, ""}, DosError::diskFull, 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.situation, c.error));
    RewriteScene scene;
    scene.fake.failCall(c.situation.call, c.error, 1, c.situation.nameFragment);
    EXPECT_EQ(scene.run(), c.failure);
    scene.expectTargetUntouched();
  }
}

TEST(FailureTables, CreatingANewTarget) {
  const ErrorRow rows[] = {
      {DosError::cannotMakeEntry, 67},  {DosError::accessDenied, 75},
      {DosError::tooManyOpenFiles, 67}, {DosError::diskFull, 61},
      {DosError::pathNotFound, 76},     {DosError::writeProtected, 70},
  };
  for (const ErrorRow& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.error));
    FakePlatform fake;
    fake.addDirectory("\\DISP");
    fake.failCall(FakeCall::createReplacement, row.error);
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          LineFile file;
                          openLineFile(file, kTarget, Access::write, Sharing::shared);
                        }),
              row.failure);
    EXPECT_TRUE(fake.fileNames().empty());
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

TEST(FailureTables, RefusalsOfTheFileSystemItself) {
  const auto openingStatus = [](FakePlatform& fake, const char* name, Access access) {
    return runOnFake(fake, [&] {
      LineFile file;
      openLineFile(file, name, access, Sharing::shared);
    });
  };
  FakePlatform fake;
  fake.addFile(kTarget, kOldContent);
  fake.setReadOnly(kTarget);
  fake.addDirectory("\\DISP\\DOORS.RIP");
  EXPECT_EQ(openingStatus(fake, "\\MISSING.TXT", Access::read), 53);
  EXPECT_EQ(openingStatus(fake, "\\NODIR\\IN.TXT", Access::read), 76);
  EXPECT_EQ(openingStatus(fake, "\\DISP\\DOORS.RIP", Access::read), 75);
  EXPECT_EQ(openingStatus(fake, "\\NODIR\\OUT.TXT", Access::write), 76);
  EXPECT_EQ(openingStatus(fake, kTarget, Access::write), 75);
  EXPECT_EQ(openingStatus(fake, "\\DISP\\DOORS.RIP", Access::write), 75);
  EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{kTarget});
  EXPECT_EQ(fake.openHandles(), 0u);
}

TEST(FailureTables, BelowDos3) {
  const auto status = [](int minor, const std::function<void(FakePlatform&)>& script,
                         const std::function<void()>& body) {
    FakePlatform fake;
    fake.version = DosVersion{2, minor};
    fake.addFile(kInput, "1\r\n");
    fake.addFile(kTarget, kOldContent);
    script(fake);
    const int result = runOnFake(fake, body);
    EXPECT_EQ(fake.openHandles(), 0u);
    EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
    return result;
  };
  const auto none = [](FakePlatform&) {};
  const auto readInput = [] {
    LineFile file;
    openLineFile(file, kInput, Access::read, Sharing::compatibility);
    readLine(file);
    closeLineFile(file);
  };
  const auto writeTarget = [](const char* name) {
    return [name] {
      LineFile file;
      openLineFile(file, name, Access::write, Sharing::compatibility);
      closeLineFile(file);
    };
  };
  // The shared mode does not exist before DOS 3.0, whatever the name.
  EXPECT_EQ(status(11, none,
                   [] {
                     LineFile file;
                     openLineFile(file, "", Access::read, Sharing::shared);
                   }),
            73);
  EXPECT_EQ(status(30, none,
                   [] {
                     LineFile file;
                     openLineFile(file, kTarget, Access::write, Sharing::shared);
                   }),
            73);
  EXPECT_EQ(status(11, none, readInput), 0);
  EXPECT_EQ(status(11, none, writeTarget("\\NEW.TXT")), 0);
  // Without extended error information a sharing refusal is a plain one.
  EXPECT_EQ(
      status(
          11, [](FakePlatform& f) { f.failCall(FakeCall::openFile, DosError::sharingViolation); },
          readInput),
      75);
  EXPECT_EQ(
      status(
          11, [](FakePlatform& f) { f.failCall(FakeCall::readFile, DosError::lockViolation); },
          readInput),
      75);
  EXPECT_EQ(status(
                11,
                [](FakePlatform& f) {
                  f.failCall(FakeCall::createReplacement, DosError::sharingViolation);
                },
                writeTarget(kTarget)),
            75);
  // A refused creation of a new file.
  EXPECT_EQ(
      status(
          11,
          [](FakePlatform& f) { f.failCall(FakeCall::createReplacement, DosError::accessDenied); },
          writeTarget("\\NEW.TXT")),
      67);
  EXPECT_EQ(
      status(
          11,
          [](FakePlatform& f) { f.failCall(FakeCall::createReplacement, DosError::accessDenied); },
          writeTarget(kTarget)),
      75);
}

// ---------------------------------------------------------------------------
// Failures while a file is being written

TEST(FailedWrite, ShortWriteLeavesTheOldFile) {
  RewriteScene scene;
  scene.fake.freeSpace = 700;
  EXPECT_EQ(scene.run(), 61);
  EXPECT_EQ(scene.fake.console, failureConsole("Disk full"));
  scene.expectTargetUntouched();
}

TEST(FailedWrite, FailingReplaceLeavesTheOldFile) {
  RewriteScene scene;
  scene.fake.failCall(FakeCall::commitReplacement, DosError::accessDenied);
  EXPECT_EQ(scene.run(), 75);
  scene.expectTargetUntouched();
}

TEST(FailedWrite, FailingLaterTransferLeavesTheOldFile) {
  RewriteScene scene;
  FakePlatform& fake = scene.fake;
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile output;
                        openLineFile(output, kTarget, Access::write, Sharing::shared);
                        writeText(output, std::string(kTransferLimit - 1, 'A'));
                        writeText(output, "BB");
                        EXPECT_EQ(fake.fileBytes(kTemporary).size(), kTransferLimit - 1);
                        writeText(output, std::string(kTransferLimit - 2, 'C'));
                        fake.failCall(FakeCall::writeFile, DosError::writeFault);
                        writeText(output, "D");
                        ADD_FAILURE() << "the second transfer was written";
                      }),
            25);
  scene.expectTargetUntouched();
}

TEST(FailedWrite, OtherFailureWhileWritingLeavesTheOldFile) {
  RewriteScene scene;
  EXPECT_EQ(runOnFake(scene.fake,
                      [&] {
                        LineFile output;
                        openLineFile(output, kTarget, Access::write, Sharing::shared);
                        writeThirteenLines(output);
                        raiseFailure(Failure::outOfStringSpace);
                      }),
            14);
  scene.expectTargetUntouched();
}

TEST(FailedWrite, RefusedCloseOnTheFailurePathIsASecondReport) {
  RewriteScene scene;
  scene.fake.failCall(FakeCall::closeFile, DosError::generalFailure, 1, "DOORS.BB$");
  EXPECT_EQ(runOnFake(scene.fake,
                      [&] {
                        LineFile output;
                        openLineFile(output, kTarget, Access::write, Sharing::shared);
                        writeLine(output, "NEW");
                        raiseFailure(Failure::outOfStringSpace);
                      }),
            14);
  EXPECT_EQ(scene.fake.console, reportBytes("Out of string space", "TESTRUN ", "0000:0000") +
                                    failureConsole("Device I/O error"));
  scene.expectTargetUntouched();
}

TEST(FailedWrite, FailingCloseAtTheNormalEndLeavesTheOldFile) {
  RewriteScene scene;
  scene.fake.failCall(FakeCall::commitReplacement, DosError::accessDenied);
  LineFile output;
  EXPECT_EQ(runOnFake(scene.fake,
                      [&] {
                        openLineFile(output, kTarget, Access::write, Sharing::shared);
                        writeLine(output, "NEW");
                      }),
            75);
  EXPECT_EQ(scene.fake.console, failureConsole("Path/File access error"));
  scene.expectTargetUntouched();
}

TEST(FailedWrite, NewTargetIsNotCreated) {
  RewriteScene scene;
  scene.fake.freeSpace = 10;
  EXPECT_EQ(runOnFake(scene.fake,
                      [&] {
                        LineFile output;
                        openLineFile(output, "\\DISP\\NEW.TXT", Access::write, Sharing::shared);
                        writeLine(output, std::string(100, 'N'));
                        closeLineFile(output);
                      }),
            61);
  EXPECT_EQ(scene.fake.fileNames(), (std::vector<std::string>{kTarget, kInput}));
  EXPECT_EQ(scene.fake.openHandles(), 0u);
}

// ---------------------------------------------------------------------------
// Run lock

TEST(RunLock, TakenAtOnce) {
  FakePlatform fake;
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        RunLock lock = takeRunLock();
                        EXPECT_TRUE(fake.lockHeld);
                        releaseRunLock(lock);
                        EXPECT_FALSE(fake.lockHeld);
                      }),
            0);
  EXPECT_EQ(fake.sleptMilliseconds, 0);
  EXPECT_EQ(fake.openHandles(), 0u);
  EXPECT_TRUE(fake.fileExists("\\ZALTO.LCK"));
}

TEST(RunLock, BusyThenTakenAfterShortPauses) {
  FakePlatform fake;
  fake.lockBusyAttempts = 6;
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        RunLock lock = takeRunLock();
                        EXPECT_TRUE(fake.lockHeld);
                        releaseRunLock(lock);
                      }),
            0);
  EXPECT_EQ(fake.sleptMilliseconds, 6);
  EXPECT_EQ(callCount(fake, FakeCall::tryLock), 7u);
}

TEST(RunLock, BusyPastTheBoundIsPermissionDenied) {
  FakePlatform fake;
  fake.lockBusyAttempts = 1000000;
  EXPECT_EQ(runOnFake(fake, [&] { takeRunLock(); }), 70);
  EXPECT_GE(fake.sleptMilliseconds, 10000);
  EXPECT_LE(fake.sleptMilliseconds, 10010);
  EXPECT_EQ(fake.console, failureConsole("Permission denied"));
  EXPECT_FALSE(fake.lockHeld);
  EXPECT_EQ(fake.openHandles(), 0u);
}

// Each pause overruns: the wait still ends 10 seconds after it began by
// the clock, after fewer attempts, never later.
class OverrunningPauses : public FakePlatform {
 public:
  void sleepMilliseconds(int milliseconds) override {
    FakePlatform::sleepMilliseconds(milliseconds * 4);
  }
};

TEST(RunLock, TheWaitGoesByTheClockNotByThePauses) {
  OverrunningPauses fake;
  fake.lockBusyAttempts = 1000000;
  EXPECT_EQ(runOnFake(fake, [&] { takeRunLock(); }), 70);
  EXPECT_GE(fake.sleptMilliseconds, 10000);
  EXPECT_LE(fake.sleptMilliseconds, 10004);
  EXPECT_EQ(callCount(fake, FakeCall::tryLock), 2501u);
}

// One attempt: the lock when it is free, none when it is taken, and the
// run's own failure, never after a pause, when it cannot be had at all.
TEST(RunLock, TriedOnceWithoutWaiting) {
  struct Case {
    const char* what;
    std::function<void(FakePlatform&)> arrange;
    int status;
    bool free;
    std::size_t attempts;
  };
  const std::vector<Case> cases = {
      {"free", [](FakePlatform&) {}, 0, true, 1},
      {"busy", [](FakePlatform& f) { f.lockBusyAttempts = 1; }, 0, false, 1},
      {"lock refused",
       [](FakePlatform& f) { f.failCall(FakeCall::tryLock, DosError::generalFailure); }, 70, false,
       1},
      {"read-only disk",
       [](FakePlatform& f) { f.failCall(FakeCall::openLockFile, DosError::writeProtected); }, 70,
       false, 0},
      {"no access",
       [](FakePlatform& f) { f.failCall(FakeCall::openLockFile, DosError::accessDenied); }, 75,
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.consoleInput = false;
    c.arrange(fake);
    bool free = false;
    bool heldWhileFree = false;
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          std::optional<RunLock> lock = tryRunLock();
                          free = lock.has_value();
                          heldWhileFree = fake.lockHeld;
                        }),
              c.status);
    EXPECT_EQ(free, c.free);
    EXPECT_EQ(heldWhileFree, c.free);
    EXPECT_EQ(callCount(fake, FakeCall::tryLock), c.attempts);
    EXPECT_EQ(fake.sleptMilliseconds, 0);
    EXPECT_FALSE(fake.lockHeld);
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

TEST(RunLock, RefusedLockIsPermissionDenied) {
  for (DosError error : {DosError::generalFailure, DosError::accessDenied}) {
    FakePlatform fake;
    fake.failCall(FakeCall::tryLock, error);
    EXPECT_EQ(runOnFake(fake, [&] { takeRunLock(); }), 70);
    EXPECT_EQ(fake.sleptMilliseconds, 0);
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

TEST(RunLock, LockFileOpeningFailsAsAnOpeningForWriting) {
  const ErrorRow rows[] = {
      {DosError::accessDenied, 75},     {DosError::cannotMakeEntry, 67},
      {DosError::tooManyOpenFiles, 67}, {DosError::pathNotFound, 76},
      {DosError::writeProtected, 70},   {DosError::diskFull, 61},
  };
  for (const ErrorRow& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.error));
    FakePlatform fake;
    fake.failCall(FakeCall::openLockFile, row.error);
    EXPECT_EQ(runOnFake(fake, [&] { takeRunLock(); }), row.failure);
    EXPECT_EQ(callCount(fake, FakeCall::tryLock), 0u);
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

TEST(RunLock, ReleasedByEveryEndOfTheRun) {
  FakePlatform failing;
  failing.consoleInput = false;
  EXPECT_EQ(runOnFake(failing,
                      [&] {
                        const RunLock lock = takeRunLock();
                        raiseFailure(Failure::diskFull);
                      }),
            61);
  EXPECT_FALSE(failing.lockHeld);
  EXPECT_EQ(failing.openHandles(), 0u);

  FakePlatform ending;
  EXPECT_EQ(runOnFake(ending, [&] { const RunLock lock = takeRunLock(); }), 0);
  EXPECT_FALSE(ending.lockHeld);
  EXPECT_EQ(ending.openHandles(), 0u);
}

// What goes out of scope still held is let go of at once: the run keeps no
// reference to it, and its end finds nothing more to release.
TEST(Ownership, AFileOrALockLeftInScopeIsLetGo) {
  FakePlatform fake;
  fake.addFile(kTarget, kOldContent);
  fake.addFile(kInput, "1\r\n");
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        {
                          const RunLock lock = takeRunLock();
                          EXPECT_TRUE(fake.lockHeld);
                        }
                        EXPECT_FALSE(fake.lockHeld);
                        {
                          LineFile output;
                          openLineFile(output, kTarget, Access::write, Sharing::shared);
                          writeLine(output, "NEW");
                          LineFile input;
                          openLineFile(input, kInput, Access::read, Sharing::shared);
                        }
                        EXPECT_EQ(fake.openHandles(), 0u);
                        EXPECT_FALSE(fake.fileExists(kTemporary));
                      }),
            0);
  EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
  EXPECT_EQ(fake.openHandles(), 0u);
}
