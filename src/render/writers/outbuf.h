// Output in large blocks: writers append to a buffer that goes to the stream
// each time it fills, so that a character costs no library call.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace kelvara {

class t_outbuf {
 public:
  // Pieces of up to SHORT bytes can be copied as one block of that size.
  static constexpr std::size_t SHORT = 32;

  explicit t_outbuf(std::FILE *out) : out_(out), buf_(new char[FIRST_CAP + SHORT]) {}
  ~t_outbuf() { flush(); }
  t_outbuf(const t_outbuf &) = delete;
  t_outbuf &operator=(const t_outbuf &) = delete;

  void put(const char *p, std::size_t n) {
    if (len_ + n <= cap_) {
      std::memcpy(buf_.get() + len_, p, n);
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
      std::memcpy(buf_.get() + len_, p, SHORT);
      len_ += n;
    } else {
      put(p, n);
    }
  }
  void flush() {
    if (len_) std::fwrite(buf_.get(), 1, len_, out_);
    len_ = 0;
  }

 private:
  // The buffer starts small, so that the short outputs of a batch's many
  // scripts take heap memory that is reused from one to the next, and
  // doubles each time it fills, up to MAX_CAP, a block that the programs'
  // operator new makes of whole huge pages.
  static constexpr std::size_t FIRST_CAP = std::size_t(64) << 10, MAX_CAP = std::size_t(1) << 20;
  // Writes what the buffer holds, and makes it larger while it may grow.
  void make_room() {
    flush();
    if (cap_ >= MAX_CAP) return;
    buf_.reset(new char[2 * cap_ + SHORT]);
    cap_ *= 2;
  }
  void spill(const char *p, std::size_t n) {
    make_room();
    if (n >= cap_) {
      std::fwrite(p, 1, n, out_);
    } else {
      std::memcpy(buf_.get(), p, n);
      len_ = n;
    }
  }
  std::FILE *out_;
  std::unique_ptr<char[]> buf_;  // cap_ bytes and SHORT more
  std::size_t cap_ = FIRST_CAP;
  std::size_t len_ = 0;
};

}  // namespace kelvara
