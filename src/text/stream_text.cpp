#include <utility>

#include "text/line_ends.h"

namespace kelvara {

bool t_stream_text::expect(std::size_t bytes) {
  if (bytes > max_ + 3) return false;
  out_.reserve(bytes);
  return true;
}

bool t_stream_text::take(std::size_t n) {
  long long growth = line_end_growth(block_.data(), n, &counted_cr_);
  if (out_.size() + (std::size_t)((long long)n + growth) > max_ + (head_seen_ ? 0 : 3)) return false;
  append_normalised(&out_, block_.data(), n, &written_cr_);
  // Normalising leaves the mark's bytes as they are, so it is dropped from
  // the output once three bytes have come, in as many reads as it took.
  if (!head_seen_ && out_.size() >= 3) {
    head_seen_ = true;
    out_.erase(0, byte_order_mark_length(out_.data(), out_.size()));
    if (out_.size() > max_) return false;
  }
  return true;
}

t_load_result t_stream_text::finish(std::string *text) {
  if (out_.empty()) return LOAD_EMPTY;
  *text = std::move(out_);
  return LOAD_OK;
}

}  // namespace kelvara
