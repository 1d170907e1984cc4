// The run frame: how a run starts, how it ends, and the one failure path.
//
// No operation returns a failure. Whatever meets a condition it cannot
// handle calls raiseFailure, which releases everything the run still holds,
// the run lock included, then reports the failure on the console, waits for
// a key when a person may be at the console, and ends the process with the
// failure's number as its exit status. The run frame is the only mutable
// state that outlives a call.
//
// The run's code is handed the platform's faces it uses as parameters; the
// frame keeps one of them for itself, the console the run was started on.
// A failure is raised from deep down, where no face need be at hand (a
// number read, a name checked, memory that cannot be had), and must still
// end the process through that console with the right status after the
// frame has released what the run holds: so the failure path reaches it
// here, and nothing else does. The frame also notes the DOS version the run
// started on, which decides the failure some refusals become.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/failures.h"
#include "platform/platform.h"

// Which program is running. The module name is 8 characters; the area is
// the first group of a failure location and names the program's main run.
struct Program {
  std::string moduleName;
  std::uint16_t area = 0;
};

// How a held resource is let go: at a normal end it is finished as its owner
// would finish it; on the failure path it is abandoned, leaving every file
// as it was before the run touched it.
enum class RunEnd { normal, failure };

using ResourceToken = int;

// Checks the DOS version and switches break checking off; the run's
// failures and its end go through `console` from here on, and a failure
// asks it then whether the console is redirected. A start-up failure ends
// the process here.
void startRun(Console& console, const Program& program);

// The DOS version the console gave at the start of the run.
DosVersion runDosVersion();

// Marks the step of the main run now under way; the failure location is
// the program's area and this step ("0001:0003": recorder, step 3).
void enterStep(std::uint16_t step);

[[noreturn]] void raiseFailure(Failure failure);

// Where the run stands, as its failure report names the place: the
// program's area, then the step ("0001:0005"). It stays after the run has
// ended, until the next run starts, for a caller that ran it in process.
std::string failureLocation();

// The normal end: releases what is still held, restores the settings taken
// over at start and ends the process with exit status 0.
[[noreturn]] void endRun();

// Registers something the end of the run must release unless its owner
// lets go of it first. Resources are released in the reverse order of
// holding; each is dropped from the list before its release runs, so a
// release that fails is never attempted twice. On the failure path every
// release runs before the first report is written; a release that fails
// there is reported after it, and the path goes on with the next one.
ResourceToken holdResource(std::function<void(RunEnd)> release);
// Takes the resource off the list; false when it was no longer on it (the
// end of the run has released it already).
bool dropResource(ResourceToken token);

// The window that written line files collect their bytes in. A run writes
// one file at a time, so one window is lent to each in turn: memory
// touched once serves every later file of the run instead of being mapped
// afresh for each. A file that borrows while another holds the window gets
// an empty one; the larger of the two is kept on return.
struct TransferBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};

TransferBuffer borrowTransferBuffer();
void returnTransferBuffer(TransferBuffer& buffer);

// The bytes of a file as a run read them: one block, or one for each
// transfer of a file larger than a transfer. The lines read from the file
// are views of these blocks, not copies, valid while the blocks are kept:
// by the record whose texts they are (the settings keep their file), or by
// the run (keepForRun). Shared, so that a record holding views can be
// copied with the bytes they look at.
struct FileBlocks {
  std::vector<std::unique_ptr<char[]>> blocks;
};
using FileBytes = std::shared_ptr<const FileBlocks>;

// A text that stays in place until the next run starts: a view of a file's
// bytes the run keeps, of a text the run keeps, or of a constant.
using RunText = std::string_view;

// Keeps the bytes for the rest of the run, so that views of them are
// RunTexts.
void keepForRun(FileBytes bytes);
// A copy of the text that the run keeps.
RunText keepTextForRun(std::string_view text);
// Today's date as the date text of the system ("MM-DD-YYYY"), asked of the
// clock at every call and kept by the run; the same date is kept once.
RunText todayForRun(Clock& clock);

// While a door table is being made, running out of memory is failure 7
// rather than the usual 14.
struct TableAllocation {
  TableAllocation();
  ~TableAllocation();
  TableAllocation(const TableAllocation&) = delete;
  TableAllocation& operator=(const TableAllocation&) = delete;
};
