#pragma once
// A word-at-a-time hash for telling a picture from the last one: xor in a word, multiply by an
// odd constant, fold the high half down. Each step is a bijection of the state for a given word,
// so sequences of one length that differ in one word never hash alike; others do with a chance
// of 2^-64.
//
//   WordHash hash;                     // or WordHash hash(earlier.value()) to go on from a value
//   hash.bytes(std::as_bytes(std::span(list)));
//   hash.word(width);
//   const std::uint64_t key = hash.value();
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vey_render::ui {

class WordHash {
 public:
  WordHash() noexcept = default;
  explicit WordHash(std::uint64_t state) noexcept : state_(state) {}

  void word(std::uint64_t w) noexcept {
    state_ = (state_ ^ w) * 0x9E3779B97F4A7C15ull;
    state_ ^= state_ >> 29;
  }
  // The length first, so that lists of other lengths don't line up.
  void bytes(std::span<const std::byte> bytes) noexcept {
    word(bytes.size());
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, bytes.data() + at, 8);
      word(w);
    }
    if (at < bytes.size()) {
      std::uint64_t w = 0;
      std::memcpy(&w, bytes.data() + at, bytes.size() - at);
      word(w);
    }
  }
  [[nodiscard]] std::uint64_t value() const noexcept { return state_; }

 private:
  std::uint64_t state_ = 0x243F6A8885A308D3ull;
};

}  // namespace vey_render::ui
