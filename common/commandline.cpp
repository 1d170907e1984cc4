#include "common/commandline.h"

#include "common/runframe.h"

namespace {

// The host writes the node as two characters and the door from the fourth
// on; the third character only separates them and is never looked at.
constexpr std::int16_t kNodeFieldLength = 2;
constexpr std::int16_t kDoorFieldStart = 4;
// A number text starts with its sign position, a blank or "-".
constexpr std::int16_t kAfterSignPosition = 2;

}  // namespace

CommandLine readCommandLine(Console& console) {
  const Text tail = commandTailOf(console.rawCommandTail());
  CommandLine line;
  line.nodeNumber = parseNumber(leftPart(tail, kNodeFieldLength));
  line.doorNumber = parseNumber(midPart(tail, kDoorFieldStart));
  // The node directory is named by the number without its sign position,
  // so a minus sign goes with it.
  line.nodeText = midPart(numberText(line.nodeNumber), kAfterSignPosition);
  return line;
}
