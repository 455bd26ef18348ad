#include <algorithm>
#include <cstring>
#include <utility>

#include "text/line_ends.h"

namespace kelvara {

bool t_file_text::expect(unsigned long long bytes) {
  if (bytes > 3 && bytes - 3 > max_) return false;  // refused before reading
  raw_.resize((std::size_t)bytes);
  return true;
}

std::size_t t_file_text::block_size() const {
  return std::min<std::size_t>(raw_.size() - read_, read_ == 0 ? FIRST_READ : READ_BLOCK);
}

bool t_file_text::take(std::size_t n) {
  // The mark's bytes are neither CR nor LF: counting them changes nothing.
  growth_ += line_end_growth(raw_.data() + kept_, n, &after_cr_);
  read_ += n;
  kept_ += n;
  if (!head_seen_ && (kept_ >= 3 || whole())) {
    head_seen_ = true;
    if (byte_order_mark_length(raw_.data(), kept_)) {
      std::memmove(raw_.data(), raw_.data() + 3, kept_ - 3);
      kept_ -= 3;
    }
  }
  if (!head_seen_) return true;  // fewer than three bytes: the limit is looked at on the next read
  return raw_.size() - (read_ - kept_) + (std::size_t)growth_ <= max_;
}

t_load_result t_file_text::finish(std::string *text) {
  if (kept_ == 0) return LOAD_EMPTY;
  if (growth_ == 0) {
    raw_.resize(kept_);
    *text = std::move(raw_);
  } else {
    std::string out = normalised_text(raw_.data(), kept_, growth_);
    *text = std::move(out);
  }
  return LOAD_OK;
}

}  // namespace kelvara
