#pragma once
// An event's values as one block of raw bytes, laid out when its callsite is compiled.
//
// Where no field of an event callsite is a debug value, every field's kind is known from the
// logging macro's arguments, and the callsite's metadata carries a `RawLayout`. Each of its events
// then passes its values as one block beside its fields: every field in index order (the message
// first) at a fixed place and size, as the machine holds it (a 64-bit integer or float 8 bytes, a
// 128-bit integer 16, a Boolean one byte 0 or 1, a text its byte length as 4 bytes, an empty value
// nothing); a text's bytes stay where they are, listed in index order. A layer can copy an event's
// values with one copy of the block and one per text, without looking at any field's kind, and
// decode them later from the layout.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vey-common/src/logging/value.hpp"

namespace vey_common::logging {

struct RawLayout {
  std::span<const ValueKind> kinds;  // every field's kind in index order
  std::uint32_t block_bytes;         // the block's size
  std::uint32_t texts;               // how many fields are texts
};

// A block may be read in steps of `kRawBlockStep` bytes, at least two, up to `raw_block_room`.
inline constexpr std::size_t kRawBlockStep = 16;
[[nodiscard]] constexpr std::size_t raw_block_room(std::size_t bytes) noexcept {
  const std::size_t steps = (bytes + kRawBlockStep - 1) / kRawBlockStep;
  return (steps < 2 ? 2 : steps) * kRawBlockStep;
}

// One event's values as its callsite's `RawLayout` lays them out.
struct RawFields {
  const std::uint8_t* block;      // `block_bytes`, readable up to `raw_block_room(block_bytes)` bytes
  const std::string_view* texts;  // `texts` of them, in index order
  std::size_t text_bytes;         // their sizes added up
};

// A field's size in the block.
[[nodiscard]] constexpr std::uint32_t raw_size(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::U64:
    case ValueKind::I64:
    case ValueKind::F64: return 8;
    case ValueKind::U128:
    case ValueKind::I128: return 16;
    case ValueKind::Bool: return 1;
    case ValueKind::Text: return 4;
    case ValueKind::Empty:
    case ValueKind::Debug: break;
  }
  return 0;
}

namespace detail {

// The layout of the fields of types `T...`; `fixed` when it exists (no debug value, at most 256
// fields, as many as a record keeps).
template <class... T>
struct RawOf {
  static constexpr std::size_t count = sizeof...(T);
  static constexpr std::array<ValueKind, count> kinds{kind_of<std::remove_cvref_t<T>>()...};
  static constexpr bool fixed = count <= 256 && ((kind_of<std::remove_cvref_t<T>>() != ValueKind::Debug) && ...);
  static constexpr std::array<std::uint32_t, count + 1> offsets = [] {
    std::array<std::uint32_t, count + 1> at{};
    for (std::size_t i = 0; i < count; ++i) at[i + 1] = at[i] + raw_size(kinds[i]);
    return at;
  }();
  static constexpr std::uint32_t texts = [] {
    std::uint32_t n = 0;
    for (const ValueKind kind : kinds) n += kind == ValueKind::Text ? 1 : 0;
    return n;
  }();
  static constexpr RawLayout layout{std::span<const ValueKind>(kinds), offsets[count], texts};
};

// The block of one event, filled from its values (whose kinds are `Raw::kinds`).
template <class Raw>
class RawBlock {
 public:
  // One value a field, of a type `to_value` takes.
  template <class... V>
  explicit RawBlock(const V&... values) noexcept {
    static_assert(sizeof...(V) == Raw::count);
    fill(std::make_index_sequence<Raw::count>(), values...);
  }
  RawBlock(const RawBlock&) = delete;
  RawBlock& operator=(const RawBlock&) = delete;

  [[nodiscard]] RawFields fields() const noexcept { return RawFields{bytes_, texts_, text_bytes_}; }

 private:
  template <std::size_t... I, class... V>
  void fill(std::index_sequence<I...>, const V&... values) noexcept {
    std::size_t text = 0;
    (put<I>(to_value(values), text), ...);
  }

  template <std::size_t I>
  void put(const Value& value, std::size_t& text) noexcept {
    constexpr ValueKind kind = Raw::kinds[I];
    std::uint8_t* at = bytes_ + Raw::offsets[I];
    if constexpr (kind == ValueKind::U64 || kind == ValueKind::I64 || kind == ValueKind::F64) {
      std::memcpy(at, &value.u64, 8);  // the three share their place in the value
    } else if constexpr (kind == ValueKind::U128 || kind == ValueKind::I128) {
      std::memcpy(at, &value.u128v, 16);
    } else if constexpr (kind == ValueKind::Bool) {
      *at = value.boolean ? 1 : 0;
    } else if constexpr (kind == ValueKind::Text) {
      // A text of 4 GiB or more never fits a record: its length here only has to be some length.
      const auto size = static_cast<std::uint32_t>(value.text.size());
      std::memcpy(at, &size, 4);
      texts_[text++] = value.text;
      text_bytes_ += value.text.size();
    }
  }

  // The bytes past the block are read with it: zeroed rather than left unset.
  alignas(kRawBlockStep) std::uint8_t bytes_[raw_block_room(Raw::offsets[Raw::count])]{};
  std::string_view texts_[Raw::texts == 0 ? 1 : Raw::texts];
  std::size_t text_bytes_ = 0;
};

}  // namespace detail
}  // namespace vey_common::logging
