/*
 * Holds the paths of a thread's byte ring that need a call: first allocation, records that wrap,
 * lengths the inline eviction leaves aside, and the view of the held bytes. `head_at_` and
 * `tail_at_` are the counts `head_` and `tail_` reduced modulo the capacity, so each pair must
 * move together and the caller must pass the same capacity at every call.
 */
#include "vey-common/src/recorder/ring.hpp"

#include <cstring>

namespace vey_common::recorder {

void fill(const Pieces& pieces, std::span<const std::uint8_t> record) noexcept {
  const auto& [first, second] = pieces;
  // A dropped record gets two empty pieces, so its size does not match and nothing is copied.
  if (first.size() + second.size() != record.size()) return;
  if (!first.empty()) std::memcpy(first.data(), record.data(), first.size());
  if (!second.empty()) std::memcpy(second.data(), record.data() + first.size(), second.size());
}

Pieces Ring::append(std::uint64_t size, std::uint64_t capacity) {
  if (size > capacity) return {};
  if (bytes_ == nullptr) {
    // calloc leaves untouched pages uncommitted: a ring costs memory only as it fills.
    bytes_.reset(static_cast<std::uint8_t*>(std::calloc(capacity, 1)));
    if (bytes_ == nullptr) return {};
  }
  std::uint8_t* bytes = bytes_.get();
  while (capacity < head_ + size - tail_) evict_oldest(bytes, capacity);
  const std::uint64_t at = head_at_;
  // With capacity 100, `at` 90 and size 25, the first piece takes 10 bytes at offset 90, the
  // second 15 at offset 0, and `head_at_` becomes 15.
  const std::uint64_t first = size < capacity - at ? size : capacity - at;
  head_ += size;
  head_at_ = at + size >= capacity ? at + size - capacity : at + size;
  return {std::span<std::uint8_t>(bytes + at, first), std::span<std::uint8_t>(bytes, size - first)};
}

void Ring::evict_oldest_slowly(const std::uint8_t* bytes, std::uint64_t capacity) noexcept {
  const auto wrapped = [capacity](std::uint64_t at) { return at >= capacity ? at - capacity : at; };
  // The oldest record's length varint, which may wrap around the end of the bytes.
  std::uint64_t length = 0;
  std::uint64_t length_size = 0;
  bool decoded = false;
  for (unsigned i = 0; i < 10 && tail_ + i < head_; ++i) {
    const std::uint8_t b = bytes[wrapped(tail_at_ + i)];
    if (i == 9 && b > 1) break;
    length |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) {
      length_size = i + 1;
      decoded = true;
      break;
    }
  }
  const std::uint64_t after_length = tail_ + length_size;
  // Comparing against the bytes left, rather than adding `length` to the tail, keeps a huge
  // decoded length from overflowing. It also bounds the step by the capacity, so one wrap is
  // enough.
  if (decoded && length <= head_ - after_length) {
    tail_ = after_length + length;
    tail_at_ = wrapped(tail_at_ + length_size + length);
  } else {
    tail_ = head_;  // unreadable: start over rather than stop
    tail_at_ = head_at_;
  }
}

void Ring::push_in_pieces(std::span<const std::uint8_t> record, std::uint64_t capacity) noexcept {
  fill(append(record.size(), capacity), record);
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
