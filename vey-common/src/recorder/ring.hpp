#pragma once
// A thread's byte ring of framed records (wire.hpp), oldest first.
//
// `head` counts every byte ever pushed and `tail` the count at which the oldest held record begins;
// the byte of count c lives at c modulo the capacity. The capacity is not stored: every ring of a
// recorder has the recorder's `ring_bytes`, and the caller passes it.
#include <cstdint>
#include <cstdlib>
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
  void push(std::span<const std::uint8_t> record, std::uint64_t capacity);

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
  std::unique_ptr<std::uint8_t, FreeBytes> bytes_;
  std::uint64_t owner_ = 0;
  std::uint64_t head_ = 0;
  std::uint64_t tail_ = 0;
  // `head_` and `tail_` modulo the capacity, kept as they move so that no record costs a division.
  std::uint64_t head_at_ = 0;
  std::uint64_t tail_at_ = 0;
};

}  // namespace vey_common::recorder
