// Loading a script for a colouring run: the file's bytes whole, without a
// leading UTF-8 byte-order mark (an encoding mark an editor puts before the
// text, not a character of the script), with line ends normalised so that
// scripts saved with LF or CR line ends are scanned line by line like CR LF
// ones.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace kelvara {

// What a load gives. A scoped enumeration, so that a result is compared
// with a name (`rc == LOAD_OK`) and never read as a truth value; its names
// are in scope beside it.
enum class t_load_result {
  LOAD_READ_ERROR = -1,  // errno tells why
  LOAD_OK = 0,
  LOAD_CANNOT_OPEN,  // errno tells why: missing, unreadable, a directory
  LOAD_NOT_REGULAR,  // a pipe, a device, a socket: refused unread
  LOAD_EMPTY,
  LOAD_TOO_LARGE,   // its normalised length would pass the limit
  LOAD_SHORT_READ,  // fewer bytes came than the file's size
  LOAD_NO_MEMORY,   // the text could not be allocated
};
using enum t_load_result;

// The largest text the loaders and a colouring run take: 2 GiB - 2 bytes
// (positions in the text are int).
constexpr std::size_t LOAD_MAX = 0x7FFFFFFE;

// Every bare LF and every lone CR becomes CR LF; CR LF stays; no other byte
// changes.
std::string normalise_line_ends(const char *data, std::size_t n);

// The length of the UTF-8 byte-order mark at the start of data[0, n): 3
// when data starts with EF BB BF, else 0. A mark further on is text.
std::size_t byte_order_mark_length(const char *data, std::size_t n);

// A script's text from its bytes as stored: a leading byte-order mark
// dropped, line ends normalised. load_script and load_stream give the same
// text for the same bytes; a program that has the bytes already (from an
// editor, a web page) calls this.
std::string script_text(const char *data, std::size_t n);

// Reads path whole into *text (a leading mark dropped, normalised;
// text->data()[text->size()] is the NUL that the engine expects). The file
// is opened without blocking and refused unread unless it is a regular
// file; it is refused as soon as its normalised length is known to pass
// max. A file that holds only the mark is LOAD_EMPTY. On failure *text is
// left as it was. max is LOAD_MAX but for tests.
t_load_result load_script(const char *path, std::string *text, std::size_t max = LOAD_MAX);

// Reads the open descriptor fd to its end, a leading mark dropped and
// normalised like a file, with the refusals of load_script; reading stops
// as soon as the normalised text passes max.
t_load_result load_stream(int fd, std::string *text, std::size_t max = LOAD_MAX);

// Reads the pipe or device at path (/dev/stdin, a named pipe, <(...)) to
// its end as load_stream does, opened without waiting for a writer, so
// that a pipe nobody writes to reads as empty instead of holding the run.
// A path that cannot be opened is LOAD_READ_ERROR, errno telling why.
t_load_result load_named_stream(const char *path, std::string *text, std::size_t max = LOAD_MAX);

// The reason for a load result, for messages: err (the errno after the
// load, by default errno as it stands) where the system gave the reason.
std::string load_error_text(t_load_result result, int err = errno);

}  // namespace kelvara
