// A command run as a child of the tool, on the terminal and the standard
// handles the tool was given, with TERM, HUP and INT sent to the tool
// passed on to it: what zalto lock and zalto launch run.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

// The exit status a shell gives: 126 for a command that could not be
// started, 127 for one not found, 128 and N for one ended by signal N.
constexpr int kCannotRunStatus = 126;
constexpr int kNotFoundStatus = 127;
constexpr int kSignalStatusBase = 128;

// While it lives, no signal may end the tool before the command it runs
// has ended and the tool has done what it does after it: TERM, HUP, INT
// and the child's end are blocked and taken one by one while the tool
// waits, and QUIT, which the terminal sends the command too, is ignored, as
// system(3) does. The child's end is set to its default action, which a
// parent that ignores it would otherwise leave ignored and the child's
// status lost. When it goes, a relayed signal still pending, meant for a
// command that is gone, is dropped, and the tool's own handling comes
// back.
struct RelayedSignals {
  sigset_t mask{};
  struct sigaction quit {};
  struct sigaction childEnded {};

  RelayedSignals();
  RelayedSignals(const RelayedSignals&) = delete;
  RelayedSignals& operator=(const RelayedSignals&) = delete;
  ~RelayedSignals();
};

struct ChildCommand {
  std::vector<std::string> arguments;  // the command and its arguments, found on PATH
  int keptHandle = -1;                 // a handle of the tool that stays open in the command
  int directory = -1;  // a handle of the folder the command starts in; -1 for the tool's
};

// Runs the command and waits for it, each relayed signal sent on as it
// comes; its exit status. A command that cannot be started is reported on
// standard error.
int runChildCommand(const RelayedSignals& signals, const ChildCommand& command);

// A command's process made before the command runs, held until it is let
// go: its id is known, and can be written down, before anything runs as
// it. Made before the tool relays signals, it keeps the tool's own
// handling of them. One that goes out of scope unreleased ends without
// running the command, as it does when the tool ends first.
struct HeldCommand {
  int id = -1;       // the process; -1 when none could be made
  int error = 0;     // then: why not
  int release = -1;  // the tool's end of the socket the process waits on
  ChildCommand command;

  HeldCommand() = default;
  HeldCommand(const HeldCommand&) = delete;
  HeldCommand& operator=(const HeldCommand&) = delete;
  ~HeldCommand();
};

// Makes the command's process and holds it.
void holdCommand(HeldCommand& held, const ChildCommand& command);

// Lets the held process run the command and waits for it, as
// runChildCommand does; its exit status.
int runHeldCommand(const RelayedSignals& signals, HeldCommand& held);
