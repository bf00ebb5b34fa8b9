#pragma once
// A thread's byte ring of framed records (wire.hpp), oldest first.
//
// `head` counts every byte ever pushed and `tail` the count at which the oldest held record begins;
// the byte of count c lives at c modulo the capacity. The capacity is not stored: every ring of a
// recorder has the recorder's `ring_bytes`, and the caller passes it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace vey_common::recorder {

struct FreeBytes {
  void operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }
};

using Pieces = std::pair<std::span<std::uint8_t>, std::span<std::uint8_t>>;

// Copies `record` into the pieces `Ring::append` gave for it; nothing when they do not hold it exactly.
void fill(const Pieces& pieces, std::span<const std::uint8_t> record) noexcept;

class Ring {
 public:
  Ring() = default;
  explicit Ring(std::uint64_t owner) noexcept : owner_(owner) {}

  // Appends one framed record, evicting the oldest records as needed. A record longer than the
  // capacity is dropped (an equal length fits). The bytes are allocated, zero-filled, at the first
  // push; a failed allocation drops the record.
  [[gnu::always_inline]] void push(std::span<const std::uint8_t> record, std::uint64_t capacity) noexcept {
    // Every record of a full ring pushes one out, so the common case is written here without a
    // call: the ring exists and the record lands in one piece before the end of its bytes.
    const std::uint64_t size = record.size();
    std::uint8_t* bytes = bytes_.get();
    if (bytes == nullptr || size > capacity - head_at_) [[unlikely]] {
      push_in_pieces(record, capacity);
      return;
    }
    while (capacity < head_ + size - tail_) evict_oldest(bytes, capacity);
    std::memcpy(bytes + head_at_, record.data(), size);
    head_ += size;
    head_at_ += size;
    if (head_at_ == capacity) head_at_ = 0;
  }

  // The same steps as `push` for a record of `size` bytes that the caller then writes in place:
  // the two pieces where its bytes go (the second is empty unless they wrap), or two empty pieces
  // when the record is dropped. The caller fills both before anyone reads the ring.
  [[nodiscard]] Pieces append(std::uint64_t size, std::uint64_t capacity);

  // The held bytes, oldest first, as two pieces (the second is empty unless they wrap).
  [[nodiscard]] std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> held(
      std::uint64_t capacity) const noexcept;

  [[nodiscard]] bool empty() const noexcept { return head_ == tail_; }
  [[nodiscard]] std::uint64_t owner() const noexcept { return owner_; }
  [[nodiscard]] std::uint64_t head() const noexcept { return head_; }
  [[nodiscard]] std::uint64_t tail() const noexcept { return tail_; }
  [[nodiscard]] bool allocated() const noexcept { return bytes_ != nullptr; }

 private:
  // Drops the oldest record; drops them all when its length cannot be read (the ring starts over
  // rather than stops). As usual the length is one or two bytes that do not wrap, decoded here
  // without a call; any other length is read out of line.
  [[gnu::always_inline]] void evict_oldest(const std::uint8_t* bytes, std::uint64_t capacity) noexcept {
    const std::uint64_t held = head_ - tail_;
    if (held >= 2 && capacity - tail_at_ >= 2) [[likely]] {
      const std::uint8_t low = bytes[tail_at_];
      const std::uint8_t high = bytes[tail_at_ + 1];
      const std::uint64_t length_size = low < 0x80 ? 1 : 2;
      const std::uint64_t length = low < 0x80 ? low : (low & 0x7Fu) | (std::uint64_t{high} << 7);
      if ((low < 0x80 || high < 0x80) && length <= held - length_size) [[likely]] {
        tail_ += length_size + length;
        // Both steps together stay within the held bytes, so one wrap is enough.
        tail_at_ += length_size + length;
        if (tail_at_ >= capacity) tail_at_ -= capacity;
        return;
      }
    }
    evict_oldest_slowly(bytes, capacity);
  }
  void evict_oldest_slowly(const std::uint8_t* bytes, std::uint64_t capacity) noexcept;
  void push_in_pieces(std::span<const std::uint8_t> record, std::uint64_t capacity) noexcept;

  std::unique_ptr<std::uint8_t, FreeBytes> bytes_;
  std::uint64_t owner_ = 0;
  std::uint64_t head_ = 0;
  std::uint64_t tail_ = 0;
  // `head_` and `tail_` modulo the capacity, kept as they move so that no record costs a division.
  std::uint64_t head_at_ = 0;
  std::uint64_t tail_at_ = 0;
};

}  // namespace vey_common::recorder
