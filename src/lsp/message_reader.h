// The base protocol's framing: messages read as a header block with a
// Content-Length, an empty line, and that many bytes of content.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kelvara {

enum t_read_result {
  READ_MESSAGE,    // *content holds a message's bytes
  READ_END,        // the input ended (a message cut short by the end is dropped)
  READ_NO_LENGTH,  // a header block without a usable Content-Length; skipped
  READ_TOO_LARGE,  // a message past the size limit; its content is passed over unread
  READ_NO_MEMORY,  // memory ran out for a message's content; the rest is passed over
};

// Reads up to n bytes into buf: the count, 0 at the end of the input, or -1
// on an error that ends it.
typedef std::function<long(char *buf, std::size_t n)> t_byte_source;

class t_message_reader {
 public:
  t_message_reader(t_byte_source source, std::size_t max_content) : source_(std::move(source)), max_(max_content) {}
  // The next message. Header lines end in CR LF (a bare LF is taken too);
  // a header line with text before "Content-Length:" (the rest of a message
  // whose length was wrong) is read from that name on, so that the reader
  // finds the next message again.
  t_read_result next(std::string *content);

 private:
  // The next line without its line end; false at the end of the input.
  bool read_line(std::string *line);
  bool fill();
  t_byte_source source_;
  std::size_t max_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  unsigned long long skip_ = 0;  // bytes of a message too large still to pass over
};

}  // namespace kelvara
