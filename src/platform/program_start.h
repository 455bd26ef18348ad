// What a program does first, before it reads its arguments or writes a
// byte: the system's ways made the same for every program of the tree.
// Standard input, output and error carry bytes as they are (no CR put
// before LF, no byte read as the end of a file), the arguments and every
// path are UTF-8, and terminal colours reach a terminal.
#pragma once

namespace kelvara {

// Prepares the standard streams and makes *argv the arguments in UTF-8.
void start_program(int *argc, char ***argv);

// A write to a pipe whose reader has gone fails (EPIPE) instead of ending
// the process.
void ignore_broken_pipes();

// A write past the system's file size limit fails (EFBIG) instead of
// ending the process.
void ignore_file_size_limit();

}  // namespace kelvara
