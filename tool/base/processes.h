// The system's processes as Linux shows them in /proc: the process a door
// runs as, and whether a process the journal names still runs. A process
// is known by its id and its start together, so that a later process given
// the same id is never taken for it.
#pragma once

#include <optional>
#include <string_view>

#include "common/journal.h"

// The start of the process a /proc/<id>/stat line describes, in clock
// ticks since the system's boot (its 22nd field, counted past the name in
// parentheses, which may hold blanks and parentheses itself); none for a
// process that no longer runs (a zombie, state Z or X) or a line that is
// no such line.
std::optional<long long> runningStartOf(std::string_view statLine);

// The running process of that id, with its start; none when there is none.
std::optional<DoorProcess> runningProcess(int id);

// Whether the process still runs: one of its id that started when it did.
bool isRunning(const DoorProcess& process);
