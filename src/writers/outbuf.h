// Output in large blocks: writers append to a buffer that goes to the stream
// each time it fills, so that a character costs no library call.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/buffer_blocks.h"

namespace kelvara {

class t_outbuf {
 public:
  // Pieces of up to SHORT bytes can be copied as one block of that size.
  static constexpr std::size_t SHORT = 32;

  explicit t_outbuf(std::FILE *out) : out_(out) { take_block(FIRST_CAP); }
  ~t_outbuf() {
    flush();
    give_back_buffer_block(buf_, cap_ + SHORT);
  }
  t_outbuf(const t_outbuf &) = delete;
  t_outbuf &operator=(const t_outbuf &) = delete;

  void put(const char *p, std::size_t n) {
    if (len_ + n <= cap_) {
      std::memcpy(buf_ + len_, p, n);
      len_ += n;
    } else {
      spill(p, n);
    }
  }
  void put(const std::string &s) { put(s.data(), s.size()); }
  void put(char c) {
    if (len_ >= cap_) make_room();
    buf_[len_++] = c;
  }
  // n bytes from p, where `readable` bytes from p may be read (n <= readable):
  // a short piece is copied as one block of SHORT bytes, with no library
  // call; the bytes past n are overwritten by what comes next.
  void put_piece(const char *p, std::size_t n, std::size_t readable) {
    if (n <= SHORT && readable >= SHORT) {
      if (len_ > cap_) make_room();  // the buffer has SHORT bytes past cap_
      std::memcpy(buf_ + len_, p, SHORT);
      len_ += n;
    } else {
      put(p, n);
    }
  }
  void flush() {
    if (len_) std::fwrite(buf_, 1, len_, out_);
    len_ = 0;
  }

 private:
  // The buffer starts small, so that a short output takes little memory,
  // and doubles each time it fills, up to MAX_CAP, a block that the
  // programs' operator new makes of whole huge pages. A batch's worker
  // takes that block at once and keeps it for its next script (see
  // buffer_blocks.h).
  static constexpr std::size_t FIRST_CAP = std::size_t(64) << 10, MAX_CAP = std::size_t(1) << 20;
  // A block for at least `cap` bytes and SHORT more.
  void take_block(std::size_t cap) {
    std::size_t bytes = cap + SHORT;
    buf_ = take_buffer_block(&bytes, MAX_CAP + SHORT);
    cap_ = bytes - SHORT;
  }
  // Writes what the buffer holds, and makes it larger while it may grow.
  void make_room() {
    flush();
    if (cap_ >= MAX_CAP) return;
    char *old = buf_;
    const std::size_t old_bytes = cap_ + SHORT;
    take_block(2 * cap_);
    give_back_buffer_block(old, old_bytes);
  }
  void spill(const char *p, std::size_t n) {
    make_room();
    if (n >= cap_) {
      std::fwrite(p, 1, n, out_);
    } else {
      std::memcpy(buf_, p, n);
      len_ = n;
    }
  }
  std::FILE *out_;
  char *buf_;  // cap_ bytes and SHORT more
  std::size_t cap_;
  std::size_t len_ = 0;
};

}  // namespace kelvara
