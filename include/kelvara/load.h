// Loading a script for a colouring run: the file's bytes whole, with line
// ends normalised so that scripts saved with LF or CR line ends are scanned
// line by line like CR LF ones.
#pragma once

#include <cstddef>
#include <string>

enum {
  LOAD_OK = 0,
  LOAD_CANNOT_OPEN,  // missing, unreadable, or not a regular file
  LOAD_EMPTY,
  LOAD_TOO_LARGE,    // its length would not fit the engine's int
  LOAD_SHORT_READ,   // fewer bytes came than the file's size
};

// Every bare LF and every lone CR becomes CR LF; CR LF stays; no other byte
// changes.
std::string normalise_line_ends(const char *data, std::size_t n);

// Reads path whole into *text (normalised; text->data()[text->size()] is the
// NUL that the engine expects). On failure *text is left as it was.
int load_script(const char *path, std::string *text);

// Reads the open descriptor fd to its end, normalised like a file, with the
// refusals of load_script. Returns a LOAD_ result, or -1 with errno on a
// read error.
int load_stream(int fd, std::string *text);

// A short reason for a load result, for messages.
const char *load_error_text(int result);

// The largest text a colouring run takes.
constexpr std::size_t LOAD_MAX = 0x7FFFFFFE;
