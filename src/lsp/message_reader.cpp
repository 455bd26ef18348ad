#include "lsp/message_reader.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace kelvara {

// Lines of a header block longer than this are cut: no header needs more,
// and a stream that never sends a line end must not grow without bound.
enum { MAX_HEADER_LINE = 4096 };
enum { READ_CHUNK = 65536 };

bool t_message_reader::fill() {
  if (ended_) return false;
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  const std::size_t old = buf_.size();
  buf_.resize(old + READ_CHUNK);
  long got;
  try {
    got = source_(&buf_[old], READ_CHUNK);
  } catch (...) {
    buf_.resize(old);
    throw;
  }
  buf_.resize(old + (std::size_t)std::max(got, 0L));
  if (got <= 0) ended_ = true;
  return got > 0;
}

bool t_message_reader::read_line(std::string *line) {
  line->clear();
  for (;;) {
    const std::size_t nl = buf_.find('\n', pos_);
    const std::size_t stop = nl == std::string::npos ? buf_.size() : nl;
    const std::size_t room = MAX_HEADER_LINE - std::min<std::size_t>(line->size(), MAX_HEADER_LINE);
    line->append(buf_, pos_, std::min(stop - pos_, room));
    if (nl != std::string::npos) {
      pos_ = nl + 1;
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    pos_ = buf_.size();
    if (!fill()) return false;  // a line cut short by the end is dropped
  }
}

// The value of a Content-Length header found in line, or -1.
static long long content_length(const std::string &line) {
  static const char name[] = "content-length:";
  std::string lower(line);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  const std::size_t at = lower.find(name);
  if (at == std::string::npos) return -2;  // another header
  std::size_t k = at + sizeof name - 1;
  while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) k++;
  if (k == line.size()) return -1;
  long long v = 0;
  for (; k < line.size() && std::isdigit((unsigned char)line[k]); k++) {
    v = v * 10 + (line[k] - '0');
    if (v > (1LL << 50)) return -1;
  }
  while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) k++;
  return k == line.size() ? v : -1;
}

t_read_result t_message_reader::next(std::string *content) {
  // The content of a message too large, passed over now.
  while (skip_ > 0) {
    if (pos_ == buf_.size() && !fill()) return READ_END;
    const std::size_t take = (std::size_t)std::min<unsigned long long>(skip_, buf_.size() - pos_);
    pos_ += take;
    skip_ -= take;
  }
  std::string line;
  // Empty lines between messages are passed over.
  do {
    if (!read_line(&line)) return READ_END;
  } while (line.empty());
  long long length = -1;
  bool seen = false;
  for (; !line.empty(); ) {
    const long long v = content_length(line);
    if (v != -2) {
      seen = true;
      length = v;
    }
    if (!read_line(&line)) return READ_END;
  }
  if (!seen || length < 0) return READ_NO_LENGTH;
  // Content too large is reported at once and passed over at the next call.
  if ((unsigned long long)length > max_) {
    skip_ = (unsigned long long)length;
    return READ_TOO_LARGE;
  }
  content->clear();
  std::size_t left = (std::size_t)length;
  try {
    content->reserve((std::size_t)length);
    while (left > 0) {
      if (pos_ == buf_.size() && !fill()) return READ_END;
      const std::size_t take = std::min(left, buf_.size() - pos_);
      content->append(buf_, pos_, take);
      pos_ += take;
      left -= take;
    }
  } catch (const std::bad_alloc &) {
    // What was read is let go, the rest passed over at the next call: the
    // messages after it are read as usual.
    std::string().swap(*content);
    skip_ = left;
    return READ_NO_MEMORY;
  }
  return READ_MESSAGE;
}

}  // namespace kelvara
