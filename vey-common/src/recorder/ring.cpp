#include "vey-common/src/recorder/ring.hpp"

#include <cstring>

namespace vey_common::recorder {

void Ring::push(std::span<const std::uint8_t> record, std::uint64_t capacity) {
  const std::uint64_t n = record.size();
  if (n > capacity) return;
  if (bytes_ == nullptr) {
    // calloc leaves untouched pages uncommitted: a ring costs memory only as it fills.
    bytes_.reset(static_cast<std::uint8_t*>(std::calloc(capacity, 1)));
    if (bytes_ == nullptr) return;
  }
  std::uint8_t* bytes = bytes_.get();
  while (capacity < head_ + n - tail_) {
    // The oldest record's length varint, which may wrap around the end of the bytes.
    std::uint64_t length = 0;
    std::uint64_t size = 0;
    bool decoded = false;
    for (unsigned i = 0; i < 10 && tail_ + i < head_; ++i) {
      const std::uint8_t b = bytes[(tail_ + i) % capacity];
      if (i == 9 && b > 1) break;
      length |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        size = i + 1;
        decoded = true;
        break;
      }
    }
    const std::uint64_t after_length = tail_ + size;
    if (decoded && length <= head_ - after_length) {
      tail_ = after_length + length;
    } else {
      tail_ = head_;  // unreadable: start over rather than stop
    }
  }
  const std::uint64_t at = head_ % capacity;
  const std::uint64_t first = n < capacity - at ? n : capacity - at;
  std::memcpy(bytes + at, record.data(), first);
  std::memcpy(bytes, record.data() + first, n - first);
  head_ += n;
}

std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> Ring::held(
    std::uint64_t capacity) const noexcept {
  if (bytes_ == nullptr || head_ == tail_) return {};
  const std::uint8_t* bytes = bytes_.get();
  const std::uint64_t at = tail_ % capacity;
  const std::uint64_t count = head_ - tail_;
  const std::uint64_t first = count < capacity - at ? count : capacity - at;
  return {std::span<const std::uint8_t>(bytes + at, first), std::span<const std::uint8_t>(bytes, count - first)};
}

}  // namespace vey_common::recorder
