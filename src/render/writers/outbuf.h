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

  explicit t_outbuf(std::FILE *out) : out_(out), buf_(new char[CAP + SHORT]) {}
  ~t_outbuf() { flush(); }
  t_outbuf(const t_outbuf &) = delete;
  t_outbuf &operator=(const t_outbuf &) = delete;

  void put(const char *p, std::size_t n) {
    if (len_ + n <= CAP) {
      std::memcpy(buf_.get() + len_, p, n);
      len_ += n;
    } else {
      spill(p, n);
    }
  }
  void put(const std::string &s) { put(s.data(), s.size()); }
  void put(char c) {
    if (len_ >= CAP) flush();
    buf_[len_++] = c;
  }
  // n bytes from p, where `readable` bytes from p may be read (n <= readable):
  // a short piece is copied as one block of SHORT bytes, with no library
  // call; the bytes past n are overwritten by what comes next.
  void put_piece(const char *p, std::size_t n, std::size_t readable) {
    if (n <= SHORT && readable >= SHORT) {
      if (len_ > CAP) flush();  // the buffer has SHORT bytes past CAP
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
  // The programs' operator new gives a block this large whole huge pages.
  static constexpr std::size_t CAP = std::size_t(1) << 20;
  void spill(const char *p, std::size_t n) {
    flush();
    if (n >= CAP) {
      std::fwrite(p, 1, n, out_);
    } else {
      std::memcpy(buf_.get(), p, n);
      len_ = n;
    }
  }
  std::FILE *out_;
  std::unique_ptr<char[]> buf_;  // CAP bytes and SHORT more
  std::size_t len_ = 0;
};

}  // namespace kelvara
