// What happens when a signal ends the process: the temporary files being
// written are removed first, and a copy that must not be cut short ends
// first. A program arms this in its main; a library never does.
#pragma once

#include <string>

namespace kelvara {

// Installs the handlers for the signals that end a process by default,
// except those ignored at start, which stay ignored. Once per process;
// until then a signal ends the process as it would anyway.
void arm_ending_signals();

// Creates a temporary file from tmpl (ending in XXXXXX, rewritten with the
// name), removed should a signal end the process; *slot is set to the
// slot that watches it. The descriptor, or -1 with errno. Once a signal
// has begun to end the process, no file is created (EINTR).
int temp_create(std::string *tmpl, int *slot);
// The file of *slot is no longer removed on a signal; *slot becomes -1.
void temp_forget(int *slot);

// Between hold and release (from any thread), an ending signal waits: it
// ends the process once the last hold is released. False when a signal
// has already begun to end the process: nothing is held, and the caller
// should not start what it meant to protect.
bool hold_ending_signals();
void release_ending_signals();

}  // namespace kelvara
