/*
 * Exercises line files from both sides: raw bytes read as lines and number fields, and pieces of
 * text written out as exact bytes. A test fills a FakePlatform with files, runs a body through
 * runOnFake, and then compares the status the run ended with, the files left behind and the
 * platform calls recorded. Written data collects in a window, goes to a temporary file beside the
 * target, and takes the target's place only at a commit. Closing a file, or a normal end of the
 * run while the file is still held, commits it; a failure, or a file object that leaves its scope
 * first, discards it. The tests therefore depend on whether a LineFile is declared inside or
 * outside the body.
 */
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

const char* const kInput = kSceneInput;
const char* const kTarget = kSceneTarget;
const char* const kTemporary = kSceneTemporary;
const std::string kOldContent = kSceneOldContent;

// The lines of a file read until the end of data; the read after the last
// line must fail with 62.
std::vector<Text> linesReadFrom(const std::string& bytes) {
  // Nothing closes the file here: the read past the end leaves the body by failing, and that
  // failure gives the run its status of 62. The lines are collected as Text and not as views,
  // since they are used after the LineFile and its blocks are gone.
  FakePlatform fake;
  fake.addFile(kInput, bytes);
  std::vector<Text> lines;
  const int status = runOnFake(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kInput, Access::read, Sharing::shared);
    while (!atEndOfData(file)) lines.emplace_back(readLine(file));
    readLine(file);
  });
  EXPECT_EQ(status, 62);
  return lines;
}

// What a new target holds after `write` has written it.
std::string writtenBytes(const std::function<void(LineFile&)>& write) {
  // Only the directory exists at the start, so the bytes returned can come from nowhere but the
  // commit made by closeLineFile. They are fetched after the run has ended, when nothing is left
  // waiting in the write window.
  FakePlatform fake;
  fake.addDirectory("\\DISP");
  const int status = runOnFake(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kTarget, Access::write, Sharing::shared);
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
    // The size is noted before the call is passed on, so the list holds what was asked for,
    // whatever the platform answers.
    sizes.push_back(size);
    return FakePlatform::writeFile(handle, data, size);
  }
};

std::size_t callCount(const FakePlatform& fake, FakeCall call) {
  std::size_t count = 0;
  for (const FakeCallRecord& record : fake.calls()) count += record.call == call ? 1 : 0;
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

TEST(LineReading, LineEndsDataEndsAndDroppedBytes) {
  // Longer than several 512-byte stretches, so that a long line is also read whole when another
  // long line follows it.
  const std::string longLine(1500, 'L');
  // The rules behind the cases: CR ends a line and takes a directly following LF with it, while an
  // LF alone is part of the line. A CR right after an LF is also kept, so "AB\n\r\rCD" gives
  // "AB\n\r" and "CD": the first CR belongs to the LF, the second ends the line. 1Ah ends the data
  // wherever it stands, and 00h is dropped before these rules apply, so CR 00h LF still counts as
  // one line end. With 511 letters the CR is at offset 511 and the LF at 512, either side of a
  // 512-byte boundary.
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
    // Only the first 40 bytes go into the trace, which keeps the cases of a thousand bytes and
    // more readable when one fails.
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 40)));
    EXPECT_EQ(linesReadFrom(c.bytes), c.lines);
  }
}

// Asking for the end of data may look ahead in the file but must not use up a byte: after two
// questions the line is still read whole. The question is what guards the reading loops, since
// reading without it fails at the end.
TEST(LineReading, EndOfDataConsumesNothing) {
  FakePlatform fake;
  fake.addFile(kInput, "AB\r\n");
  const int status = runOnFake(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kInput, Access::read, Sharing::compatibility);
    EXPECT_FALSE(atEndOfData(file));
    EXPECT_FALSE(atEndOfData(file));
    EXPECT_EQ(readLine(file), "AB");
    EXPECT_TRUE(atEndOfData(file));
    closeLineFile(file);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fake.openHandles(), 0u);
}

// The limit counts the text of a line without its line end. Exactly kTextLimit letters are read
// with or without CR LF behind them; one letter more ends the run with 14.
TEST(LineReading, LineBeyondTextLimitIsOutOfStringSpace) {
  for (const std::string& end : {std::string(), std::string("\r\n")}) {
    SCOPED_TRACE(testing::PrintToString(end));
    EXPECT_EQ(linesReadFrom(std::string(kTextLimit, 'A') + end),
              std::vector<Text>{std::string(kTextLimit, 'A')});

    FakePlatform fake;
    fake.addFile(kInput, std::string(kTextLimit + 1, 'A') + end);
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          LineFile file;
                          openLineFile(fake, file, kInput, Access::read, Sharing::shared);
                          readLine(file);
                        }),
              14);
    // The body never reached a close, so the handle has been released on the failure path.
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

TEST(LineReading, NumberFieldsAndWhatFollowsThem) {
  // Each case: the file, the numbers read one field after another, and then
  // the lines that remain.
  const struct {
    // Blanks before a number are skipped, and a blank, a comma or a line end finishes the field.
    // Blanks after the number are taken together with one comma or line end behind them: "3  ,4"
    // leaves "4", and "5\r\r\n" leaves one empty line. An empty line or text that is no number
    // still uses up a field and counts as 0. A dropped 00h separates nothing by itself; in "5\0 6"
    // it is the blank that does. LF CR is not a line end here either, so "5\n\r\r\nNEXT" leaves
    // only "NEXT".
    std::string bytes;
    std::vector<float> numbers;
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
    std::vector<float> numbers;
    std::vector<Text> rest;
    const int status = runOnFake(fake, [&] {
      LineFile file;
      openLineFile(fake, file, kInput, Access::read, Sharing::shared);
      // The number of fields comes from the expected values, because one read too many would meet
      // the end of data and end the run with 62.
      for (std::size_t field = 0; field < c.numbers.size(); ++field)
        numbers.push_back(readNumberField(file));
      while (!atEndOfData(file)) rest.emplace_back(readLine(file));
      closeLineFile(file);
    });
    EXPECT_EQ(status, 0);
    // Exact comparison of floats works here because the expected values, such as -7.5, have exact
    // binary forms.
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(rest, c.rest);
  }
}

// Blanks with nothing behind them are not a field of value 0, unlike an empty line that has its
// line end. A digit behind 1Ah does not count, as the data has ended before it.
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
      openLineFile(fake, file, kInput, Access::read, Sharing::shared);
      // The first read takes the 5 together with its CR LF, so that the next one starts exactly at
      // the end of data.
      if (bytes == "5\r\n") readNumberField(file);
      readNumberField(file);
    });
    EXPECT_EQ(status, 62);
    EXPECT_EQ(fake.console, failureConsole(62));
  }
}

// ---------------------------------------------------------------------------
// Writing

TEST(LineWriting, ExactBytes) {
  EXPECT_EQ(writtenBytes([](LineFile& file) { writeLine(file, std::string(125, 'x')); }),
            std::string(125, 'x') + "\r\n");
  // A number is written with a blank or a minus sign in front and a blank behind, and without a
  // zero before the point: 12 becomes " 12 " and -0.5 becomes "-.5 ". Text is passed through byte
  // for byte, including the 1Ah and 00h that reading would treat specially, and writeLine adds its
  // CR LF even when the text already ends in CR.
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
// write window; beyond it, a write whenever the next piece would not fit,
// and a piece larger than the window a window at a time.
TEST(LineWriting, AFileIsWrittenAWindowAtATime) {
  // Just over half a window, so two such pieces never fit together: each one pushes out the one
  // before it, and three pieces make three writes.
  const std::size_t half = kWriteTransfer / 2 + 1;
  // A piece that fits exactly does not cause a write of its own: window - 10 and 10 go out
  // together at the close. With window - 1 and 2 the second piece does not fit; the first goes out
  // alone, and the second is not split to fill the remaining byte. In the case of 10 and 2 *
  // window + 3, the 10 bytes waiting go first to keep the order, then two full windows, then 3
  // bytes. Empty pieces and an empty file cause no write at all.
  const struct {
    std::vector<std::size_t> pieces;
    std::vector<std::size_t> writes;
  } cases[] = {
      {{}, {}},
      {{1}, {1}},
      {{0, 512}, {512}},
      {{400, 113}, {513}},
      {{433, 867}, {1300}},
      {{kWriteTransfer - 10, 10}, {kWriteTransfer}},
      {{kWriteTransfer - 1, 2}, {kWriteTransfer - 1, 2}},
      {{10, 2 * kWriteTransfer + 3}, {10, kWriteTransfer, kWriteTransfer, 3}},
      {{half, half, half}, {half, half, half}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pieces));
    std::string bytes;
    std::vector<std::string> pieces;
    for (const std::size_t size : c.pieces) {
      std::string piece;
      // Each character depends on its offset in the whole file, running from '0' to 'Z' and
      // starting again after 43. The pattern goes on across pieces, so a lost, repeated or swapped
      // stretch shows up in the comparison of bytes.
      for (std::size_t index = 0; index < size; ++index)
        piece.push_back(static_cast<char>('0' + (bytes.size() + index) % 43));
      bytes += piece;
      pieces.push_back(piece);
    }
    WriteSizes fake;
    fake.addDirectory("\\DISP");
    const int status = runOnFake(fake, [&] {
      LineFile file;
      openLineFile(fake, file, kTarget, Access::write, Sharing::shared);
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
  // For kTransferLimit - 1 bytes the request is for exactly the limit and comes back one byte
  // short, which shows the end. A file of exactly the limit fills its first transfer, so a second
  // one is needed to find the end. With 2 * limit + 5 there are two full transfers and a short one
  // of 5 bytes.
  const struct {
    std::size_t size;
    std::size_t reads;
  } cases[] = {{0, 1},
               {1, 1},
               {512, 1},
               {kWriteTransfer, 1},
               {1300, 1},
               {kTransferLimit - 1, 1},
               {kTransferLimit, 2},
               {2 * kTransferLimit + 5, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Lines of 99 bytes and CR LF, so that lines straddle the transfers,
    // each with a 00h that is dropped, so that the bytes after it move.
    std::string bytes;
    std::string kept;
    // Every 101 bytes make up one line: 98 letters and a 00h, then CR and LF. The copy in kept
    // leaves out the 00h, so it has 100 bytes for each full line.
    for (std::size_t index = 0; index < c.size; ++index) {
      const std::size_t column = index % 101;
      bytes.push_back(column == 99 ? '\r' : column == 100 ? '\n' : column == 50 ? '\0' : 'A');
      if (column != 50) kept.push_back(bytes.back());
    }
    FakePlatform fake;
    fake.addFile(kInput, bytes);
    std::vector<std::string_view> lines;
    // Declared outside the body because the views in lines point into the blocks of the file. It
    // takes over those blocks before the LineFile goes out of scope; without that the views would
    // dangle by the time they are compared.
    FileBytes fileBytes;
    const int status = runOnFake(fake, [&] {
      LineFile file;
      openLineFile(fake, file, kInput, Access::read, Sharing::shared);
      while (!atEndOfData(file)) lines.push_back(readLine(file));
      closeLineFile(file);
      fileBytes = takeFileBytes(file);
    });
    EXPECT_EQ(status, 0);
    // Every line is a view of the blocks read, looked at only now: the
    // transfers after it left it as it was.
    std::string read;
    for (const std::string_view line : lines) read += Text(line) + "\r\n";
    // The loop puts CR LF behind every line, also behind a last one that the file's size cut
    // short. For a size of 1, kept is "A" and read is "A\r\n", so only the length of kept is
    // compared.
    EXPECT_EQ(read.substr(0, kept.size()), kept);
    EXPECT_EQ(callCount(fake, FakeCall::readFile), c.reads);
  }
}

// The bytes between two marks are those the reads took where they lie, as
// long as the reads stay in one block: across a transfer there are none.
TEST(LineReading, BytesReadBetweenMarksStayInOneBlock) {
  // Whole lines of 101 bytes are added until the file reaches at least 300 bytes beyond one
  // transfer, which puts a single seam between blocks among the lines.
  std::string bytes;
  while (bytes.size() < kTransferLimit + 300) bytes += std::string(99, 'A') + "\r\n";
  FakePlatform fake;
  fake.addFile(kInput, bytes);
  std::size_t together = 0;
  std::size_t apart = 0;
  const int status = runOnFake(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kInput, Access::read, Sharing::shared);
    while (!atEndOfData(file)) {
      // The mark is set before the line is read and the second one after it, so the bytes between
      // them include the CR LF that the line itself leaves out.
      const ReadMark from = readMark(file);
      const std::string_view line = readLine(file);
      const std::string_view taken = bytesReadBetween(file, from, readMark(file));
      if (taken.empty()) {
        ++apart;
      } else {
        EXPECT_EQ(taken, Text(line) + "\r\n");
        // The same address, not just the same content: both views lie in the block that was read.
        // Callers may rely on this only while no bytes are dropped from the line and no seam is
        // crossed.
        EXPECT_EQ(taken.data(), line.data());
        ++together;
      }
    }
    closeLineFile(file);
  });
  EXPECT_EQ(status, 0);
  // Only the line lying across the seam has no contiguous bytes; an empty result means exactly
  // this here, since even an empty line would have its CR LF.
  EXPECT_EQ(apart, 1u);
  EXPECT_EQ(together + apart, bytes.size() / 101);
}

TEST(LineWriting, TargetKeepsOldContentUntilTheClose) {
  FakePlatform fake;
  fake.addFile(kTarget, kOldContent);
  const int status = runOnFake(fake, [&] {
    LineFile file;
    openLineFile(fake, file, kTarget, Access::write, Sharing::compatibility);
    writeThirteenLines(file);
    EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
    EXPECT_TRUE(fake.fileExists(kTemporary));
    closeLineFile(file);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fake.fileBytes(kTarget).size(), 1300u);
  EXPECT_FALSE(fake.fileExists(kTemporary));
  // Exactly one replacement was created, so the loop below is sure to find one to check the name
  // of.
  EXPECT_EQ(callCount(fake, FakeCall::createReplacement), 1u);
  for (const FakeCallRecord& record : fake.calls()) {
    if (record.call == FakeCall::createReplacement) {
      EXPECT_EQ(record.name, kTemporary);
    }
  }
}

// No data is ever written here, yet the close still commits the empty temporary file. The target
// must therefore end up present and empty, neither deleted nor left with its old content.
TEST(LineWriting, OpenAndCloseEmptiesAnExistingFile) {
  FakePlatform fake;
  fake.addFile(kTarget, kOldContent);
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile file;
                        openLineFile(fake, file, kTarget, Access::write, Sharing::shared);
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
                        openLineFile(fake, file, kTarget, Access::write, Sharing::shared);
                        writeLine(file, "NEW");
                        EXPECT_FALSE(fake.fileExists(kTarget));
                        closeLineFile(file);
                      }),
            0);
  EXPECT_EQ(fake.fileBytes(kTarget), "NEW\r\n");
  // The target is the only file left, so the temporary name is gone once the close has put the new
  // file in place.
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{kTarget});
}

// The temporary name is the target's with its last character replaced by "$", so ZALTO.STA is
// written through ZALTO.ST$. It is the same for each run, and a file already there must be
// emptied, not refused or appended to.
TEST(LineWriting, LeftoverTemporaryFileIsClearedByTheNextWrite) {
  FakePlatform fake;
  fake.addFile("\\ZALTO.STA", "OLD\r\n");
  fake.addFile("\\ZALTO.ST$", "LEFT BEHIND BY A KILLED RUN");
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile file;
                        openLineFile(fake, file, "ZALTO.STA", Access::write, Sharing::shared,
                                     Durability::durable);
                        writeLine(file, "NEW");
                        closeLineFile(file);
                      }),
            0);
  EXPECT_EQ(fake.fileBytes("\\ZALTO.STA"), "NEW\r\n");
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{"\\ZALTO.STA"});
}

// The order is what makes the replace durable: the data is forced to the disk before the rename,
// so the new name cannot point at content that is not yet there, and the directory is forced after
// it, so the rename itself lasts. A plain file makes the same calls without these two. The
// directory call is given the target's name, the others the temporary one.
TEST(LineWriting, DurableFileIsForcedToDiskAroundTheReplace) {
  const auto fileCallsOf = [](Durability durability) {
    FakePlatform fake;
    fake.addFile("\\ZALTO.STA", "OLD\r\n");
    EXPECT_EQ(runOnFake(fake,
                        [&] {
                          LineFile file;
                          openLineFile(fake, file, "ZALTO.STA", Access::write, Sharing::shared,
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
  // Both files are declared after the fake and so are destroyed before it. Declared inside the
  // body, the output would be discarded at its closing brace and "UNFINISHED" would never reach
  // the target.
  LineFile output;
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        openLineFile(fake, input, kInput, Access::read, Sharing::shared);
                        openLineFile(fake, output, kTarget, Access::write, Sharing::shared);
                        writeText(output, "UNFINISHED");
                      }),
            0);
  EXPECT_EQ(fake.fileBytes(kTarget), "UNFINISHED");
  EXPECT_EQ(fake.fileNames(), (std::vector<std::string>{kTarget, kInput}));
  EXPECT_EQ(fake.openHandles(), 0u);
}

// ---------------------------------------------------------------------------
// Writing in two steps

// The calls of the platform the run made, each with its name.
std::vector<std::string> callsOf(const FakePlatform& fake) {
  std::vector<std::string> calls;
  for (const FakeCallRecord& record : fake.calls())
    calls.push_back(std::string(fakeCallName(record.call)) + " " + record.name);
  return calls;
}

TEST(TwoStepWriting, TheTargetChangesOnlyAtTheCommit) {
  FakePlatform fake;
  fake.addFile(kTarget, kOldContent);
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile file;
                        openLineFile(fake, file, kTarget, Access::write, Sharing::compatibility,
                                     Durability::durable);
                        writeLine(file, "NEW");
                        // From here the new content is complete in the temporary file and no
                        // handle is open; only the rename is still to come. This lets a caller
                        // finish several files first and change their targets afterwards.
                        closeLineFileUncommitted(file);
                        EXPECT_EQ(fake.openHandles(), 0u);
                        EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
                        EXPECT_EQ(fake.fileBytes(kTemporary), "NEW\r\n");
                        commitLineFile(file);
                        EXPECT_EQ(fake.fileBytes(kTarget), "NEW\r\n");
                      }),
            0);
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{kTarget});
  // The same calls as a close that commits, forced to the disk before the
  // rename and after it.
  const std::string temporary = kTemporary;
  EXPECT_EQ(callsOf(fake),
            (std::vector<std::string>{
                fakeCallName(FakeCall::createReplacement) + (" " + temporary),
                fakeCallName(FakeCall::writeFile) + (" " + temporary),
                fakeCallName(FakeCall::syncFile) + (" " + temporary),
                fakeCallName(FakeCall::closeFile) + (" " + temporary),
                fakeCallName(FakeCall::commitReplacement) + (" " + temporary),
                fakeCallName(FakeCall::syncDirectoryOf) + (" " + std::string(kTarget)),
            }));
}

// Between the close and the commit the run still holds the file: a failure
// discards it, the normal end commits it, and a file let go of uncommitted
// is discarded.
TEST(TwoStepWriting, AFileClosedButNotCommittedIsHeldByTheRun) {
  const auto closedUncommitted = [](Files& files, LineFile& file) {
    openLineFile(files, file, kTarget, Access::write, Sharing::shared);
    writeLine(file, "NEW");
    closeLineFileUncommitted(file);
  };
  FakePlatform failing;
  failing.addFile(kTarget, kOldContent);
  EXPECT_EQ(runOnFake(failing,
                      [&] {
                        LineFile file;
                        closedUncommitted(failing, file);
                        // This failure has nothing to do with the file, which is already closed,
                        // yet the run must still remove the temporary file and leave the target
                        // alone.
                        raiseFailure(Failure::diskFull);
                      }),
            61);
  EXPECT_EQ(failing.fileBytes(kTarget), kOldContent);
  EXPECT_EQ(failing.fileNames(), std::vector<std::string>{kTarget});

  FakePlatform ending;
  ending.addFile(kTarget, kOldContent);
  // It has to outlive the body, so that the end of the run finds it still held and commits it. The
  // third scene below differs only in this: there the object goes first, and the temporary file is
  // gone before the run ends.
  LineFile outliving;
  EXPECT_EQ(runOnFake(ending, [&] { closedUncommitted(ending, outliving); }), 0);
  EXPECT_EQ(ending.fileBytes(kTarget), "NEW\r\n");
  EXPECT_EQ(ending.fileNames(), std::vector<std::string>{kTarget});

  FakePlatform scoped;
  scoped.addFile(kTarget, kOldContent);
  EXPECT_EQ(runOnFake(scoped,
                      [&] {
                        {
                          LineFile file;
                          closedUncommitted(scoped, file);
                        }
                        EXPECT_FALSE(scoped.fileExists(kTemporary));
                      }),
            0);
  EXPECT_EQ(scoped.fileBytes(kTarget), kOldContent);
  EXPECT_EQ(scoped.fileNames(), std::vector<std::string>{kTarget});
}

TEST(TwoStepWriting, ARefusedCommitLeavesTheTargetAsItWas) {
  FakePlatform fake;
  fake.consoleInput = false;
  fake.addFile(kTarget, kOldContent);
  // Writing and closing succeed and only the rename is refused, so the failure comes out of
  // commitLineFile. It must still clear away the temporary file, which by then has no open handle.
  fake.failCall(FakeCall::commitReplacement, DosError::accessDenied);
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile file;
                        openLineFile(fake, file, kTarget, Access::write, Sharing::shared);
                        writeLine(file, "NEW");
                        closeLineFileUncommitted(file);
                        commitLineFile(file);
                      }),
            75);
  EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
  EXPECT_EQ(fake.fileNames(), std::vector<std::string>{kTarget});
  EXPECT_EQ(fake.openHandles(), 0u);
}

// ---------------------------------------------------------------------------
// Failures while a file is being written

TEST(FailedWrite, ShortWriteLeavesTheOldFile) {
  RewriteScene scene;
  scene.fake.freeSpace = 700;
  EXPECT_EQ(scene.run(), 61);
  EXPECT_EQ(scene.fake.console, failureConsole(61));
  EXPECT_EQ(scene.targetChanges(), "");
}

TEST(FailedWrite, FailingReplaceLeavesTheOldFile) {
  RewriteScene scene;
  scene.fake.failCall(FakeCall::commitReplacement, DosError::accessDenied);
  EXPECT_EQ(scene.run(), 75);
  EXPECT_EQ(scene.targetChanges(), "");
}

TEST(FailedWrite, FailingLaterTransferLeavesTheOldFile) {
  RewriteScene scene;
  FakePlatform& fake = scene.fake;
  EXPECT_EQ(runOnFake(fake,
                      [&] {
                        LineFile output;
                        openLineFile(scene.fake, output, kTarget, Access::write, Sharing::shared);
                        // One byte short of a full window, so nothing is written yet. The two
                        // bytes that follow do not fit and push these out, which is why the
                        // temporary file then has window - 1 bytes.
                        writeText(output, std::string(kWriteTransfer - 1, 'A'));
                        writeText(output, "BB");
                        EXPECT_EQ(fake.fileBytes(kTemporary).size(), kWriteTransfer - 1);
                        // With the "BB" still waiting this fills the window exactly, so no write
                        // happens here. The failure is set up only afterwards and meets the write
                        // that the single "D" forces; setting it up earlier would make the first
                        // transfer fail instead.
                        writeText(output, std::string(kWriteTransfer - 2, 'C'));
                        fake.failCall(FakeCall::writeFile, DosError::writeFault);
                        writeText(output, "D");
                        ADD_FAILURE() << "the second transfer was written";
                      }),
            25);
  EXPECT_EQ(scene.targetChanges(), "");
}

TEST(FailedWrite, OtherFailureWhileWritingLeavesTheOldFile) {
  RewriteScene scene;
  EXPECT_EQ(runOnFake(scene.fake,
                      [&] {
                        LineFile output;
                        openLineFile(scene.fake, output, kTarget, Access::write, Sharing::shared);
                        writeThirteenLines(output);
                        raiseFailure(Failure::outOfStringSpace);
                      }),
            14);
  EXPECT_EQ(scene.targetChanges(), "");
}

TEST(FailedWrite, RefusedCloseOnTheFailurePathIsASecondReport) {
  RewriteScene scene;
  // The refusal concerns closing the temporary file, which here happens only while the first
  // failure is being handled. That second failure is reported on the console with 57, but the
  // status of the run stays 14, that of the first.
  scene.fake.failCall(FakeCall::closeFile, DosError::generalFailure, 1, "DOORS.BB$");
  EXPECT_EQ(runOnFake(scene.fake,
                      [&] {
                        LineFile output;
                        openLineFile(scene.fake, output, kTarget, Access::write, Sharing::shared);
                        writeLine(output, "NEW");
                        raiseFailure(Failure::outOfStringSpace);
                      }),
            14);
  EXPECT_EQ(scene.fake.console,
            reportBytes("Out of string space", "TESTRUN ", "0000:0000") + failureConsole(57));
  EXPECT_EQ(scene.targetChanges(), "");
}

TEST(FailedWrite, FailingCloseAtTheNormalEndLeavesTheOldFile) {
  RewriteScene scene;
  scene.fake.failCall(FakeCall::commitReplacement, DosError::accessDenied);
  // Held outside the body, so the commit is made by the end of the run. Its refusal turns a body
  // that ended normally into a run that ends with 75.
  LineFile output;
  EXPECT_EQ(runOnFake(scene.fake,
                      [&] {
                        openLineFile(scene.fake, output, kTarget, Access::write, Sharing::shared);
                        writeLine(output, "NEW");
                      }),
            75);
  EXPECT_EQ(scene.fake.console, failureConsole(75));
  EXPECT_EQ(scene.targetChanges(), "");
}

TEST(FailedWrite, NewTargetIsNotCreated) {
  RewriteScene scene;
  // The line takes 102 bytes with its CR LF and fits in the write window, so writeLine succeeds;
  // the lack of room shows only when closeLineFile writes it out.
  scene.fake.freeSpace = 10;
  EXPECT_EQ(runOnFake(scene.fake,
                      [&] {
                        LineFile output;
                        openLineFile(scene.fake, output, "\\DISP\\NEW.TXT", Access::write,
                                     Sharing::shared);
                        writeLine(output, std::string(100, 'N'));
                        closeLineFile(output);
                      }),
            61);
  EXPECT_EQ(scene.fake.fileNames(), (std::vector<std::string>{kTarget, kInput}));
  EXPECT_EQ(scene.fake.openHandles(), 0u);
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
                          const RunLock lock = takeRunLock(fake, fake);
                          EXPECT_TRUE(fake.lockHeld);
                        }
                        EXPECT_FALSE(fake.lockHeld);
                        {
                          // Neither file is closed explicitly. Leaving the block closes both
                          // handles and discards the output, and since the run no longer holds it,
                          // the normal end has nothing to commit and the target keeps its old
                          // content.
                          LineFile output;
                          openLineFile(fake, output, kTarget, Access::write, Sharing::shared);
                          writeLine(output, "NEW");
                          LineFile input;
                          openLineFile(fake, input, kInput, Access::read, Sharing::shared);
                        }
                        EXPECT_EQ(fake.openHandles(), 0u);
                        EXPECT_FALSE(fake.fileExists(kTemporary));
                      }),
            0);
  EXPECT_EQ(fake.fileBytes(kTarget), kOldContent);
  EXPECT_EQ(fake.openHandles(), 0u);
}
