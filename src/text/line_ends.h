// Line-end normalisation in pieces, for a loader that reads a text block by
// block (normalise_line_ends in kelvara/load.h does a whole text).
#pragma once

#include <cstddef>
#include <string>

#include "kelvara/load.h"

namespace kelvara {

// Appends data[0, n) to *out with its line ends normalised. *after_cr
// carries whether the byte before data was a CR, so that a CR LF split
// between two blocks stays one line end.
void append_normalised(std::string *out, const char *data, std::size_t n, unsigned *after_cr);

// How many bytes normalising data[0, n) adds (0 exactly when every line
// end is CR LF); *after_cr as for append_normalised.
long long line_end_growth(const char *data, std::size_t n, unsigned *after_cr);

// data[0, n) with its line ends normalised, where normalising them adds
// `growth` bytes (line_end_growth): made in a string of its final size.
std::string normalised_text(const char *data, std::size_t n, long long growth);

// A script's text from a stream read block by block, as load_stream makes
// it: line ends normalised across blocks, a leading byte-order mark
// dropped once its three bytes have come, the limit kept as the text
// grows. Each system's reader fills block() and hands over what it read.
class t_stream_text {
 public:
  explicit t_stream_text(std::size_t max) : max_(max), block_(BLOCK_BYTES, '\0') {}
  // Makes room for the bytes still to come when the stream's length is
  // known; false when they cannot fit even without a mark.
  bool expect(std::size_t bytes);
  // Where the next block is read to, and how much it may hold.
  char *block() { return block_.data(); }
  std::size_t block_size() const { return block_.size(); }
  // Takes the n bytes just read into block(); false once the text passes
  // the limit.
  bool take(std::size_t n);
  // The text once the stream has ended: LOAD_OK, or LOAD_EMPTY.
  t_load_result finish(std::string *text);

  // Read at most this much at a time, so that a text whose normalised
  // length passes the limit is refused after one more block.
  enum { BLOCK_BYTES = 1 << 16 };

 private:
  std::size_t max_;
  std::string block_;
  std::string out_;
  unsigned counted_cr_ = 0, written_cr_ = 0;
  bool head_seen_ = false;  // whether the first three bytes were looked at for the mark
};

// A script's text from a regular file of known size, as load_script makes
// it: read whole into place, a leading byte-order mark dropped, line ends
// counted as the bytes come and normalised in one pass only when some line
// end is not CR LF. The first read is short, so that dropping a mark moves
// no more than it holds. Each system's reader fills block() until whole().
class t_file_text {
 public:
  explicit t_file_text(std::size_t max) : max_(max) {}
  // Makes room for the file's bytes; false when they cannot fit the limit
  // even without a mark. Throws std::bad_alloc.
  bool expect(unsigned long long bytes);
  // Where the next read goes, and how much it may read.
  char *block() { return raw_.data() + kept_; }
  std::size_t block_size() const;
  // Takes the n bytes just read into block(); false once the text passes
  // the limit.
  bool take(std::size_t n);
  // Whether every byte of the file has been read.
  bool whole() const { return read_ == raw_.size(); }
  // The text once whole: LOAD_OK, or LOAD_EMPTY.
  t_load_result finish(std::string *text);

  // The first read, and every later one at most (so that a text whose
  // normalised length passes the limit is refused after one more read).
  enum { FIRST_READ = 1 << 16, READ_BLOCK = 8 << 20 };

 private:
  std::size_t max_;
  std::string raw_;        // the file's bytes, those kept from the start
  std::size_t read_ = 0;   // bytes read from the file
  std::size_t kept_ = 0;   // bytes kept: read_ less a mark
  long long growth_ = 0;   // what normalising the kept bytes adds
  unsigned after_cr_ = 0;  // the last byte read is a CR
  bool head_seen_ = false;  // whether the first three bytes were looked at for the mark
};

}  // namespace kelvara
