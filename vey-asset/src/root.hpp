#pragma once
// The compact root encoding of built files: a value written as the concatenation of its parts,
// with LEB128 varints (longer forms than needed are accepted; only a last byte that overflows the
// width is refused), zigzag signed integers, little-endian floats, 0/1 bool and option bytes,
// length-prefixed UTF-8 text, count-prefixed lists and u32 enumeration indices.
//
//   root::Reader reader(bytes);
//   auto name = reader.text();                       // Result<std::string>
//   auto rocks = reader.list<std::uint32_t>();       // Result<std::vector<std::uint32_t>>
//
// A type of a reader's own is read through a specialisation of `root::Codec<T>` with
// `static Result<T> read(Reader&)`; a type with a rule is checked after its bytes were read and a
// refusal is `RootFault::Refused`. Running out of bytes anywhere is `End`.
//
// A list's stated count is never trusted for reservation (see `list`), so a forged count fails
// with `End` without a large allocation.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vey-asset/src/error.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_asset::root {

using error::RootFault;
template <class T>
using Result = std::expected<T, RootFault>;

class Reader;

template <class T>
struct Codec;

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - position_; }
  [[nodiscard]] std::size_t consumed() const { return position_; }

  // The next n bytes, borrowed.
  [[nodiscard]] Result<std::span<const std::uint8_t>> bytes(std::size_t n);

  [[nodiscard]] Result<std::uint8_t> u8();
  [[nodiscard]] Result<std::int8_t> i8();
  [[nodiscard]] Result<std::uint16_t> u16();
  [[nodiscard]] Result<std::uint32_t> u32();
  [[nodiscard]] Result<std::uint64_t> u64();
  [[nodiscard]] Result<std::int16_t> i16();
  [[nodiscard]] Result<std::int32_t> i32();
  [[nodiscard]] Result<std::int64_t> i64();
  [[nodiscard]] Result<float> f32();
  [[nodiscard]] Result<double> f64();
  [[nodiscard]] Result<bool> boolean();
  [[nodiscard]] Result<std::string> text();

  // An enumeration's variant index; an index of `variants` or more is `Refused`.
  [[nodiscard]] Result<std::uint32_t> variant(std::uint32_t variants);

  template <class T>
  [[nodiscard]] Result<T> read() {
    return Codec<T>::read(*this);
  }

  template <class T>
  [[nodiscard]] Result<std::optional<T>> option() {
    const std::uint8_t tag = VEY_TRY(u8());
    if (tag > 1) return std::unexpected(RootFault::Malformed);
    Result<std::optional<T>> out(std::in_place, std::nullopt);
    if (tag == 1) out->emplace(VEY_TRY(read<T>()));
    return out;
  }

  // Reserves room for at most min(count, 1 MiB / element size) elements, and none at all when
  // fewer bytes remain than elements are announced; the rest grows as elements arrive.
  template <class T>
  [[nodiscard]] Result<std::vector<T>> list() {
    const std::uint64_t count = VEY_TRY(u64());
    std::vector<T> out;
    if (count <= remaining()) {
      constexpr std::uint64_t kCap = (std::uint64_t{1} << 20) / sizeof(T);
      out.reserve(static_cast<std::size_t>(count < kCap ? count : kCap));
    }
    for (std::uint64_t i = 0; i < count; ++i) out.push_back(VEY_TRY(read<T>()));
    return out;
  }

  template <class T, std::size_t N>
  [[nodiscard]] Result<std::array<T, N>> array() {
    std::array<T, N> out{};
    for (T& element : out) element = VEY_TRY(read<T>());
    return out;
  }

 private:
  // An unsigned LEB128 varint of at most `max_bytes` bytes whose last byte is at most `last_max`.
  [[nodiscard]] Result<std::uint64_t> varint(int max_bytes, std::uint8_t last_max);

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

template <>
struct Codec<std::uint8_t> {
  static Result<std::uint8_t> read(Reader& r) { return r.u8(); }
};
template <>
struct Codec<std::int8_t> {
  static Result<std::int8_t> read(Reader& r) { return r.i8(); }
};
template <>
struct Codec<std::uint16_t> {
  static Result<std::uint16_t> read(Reader& r) { return r.u16(); }
};
template <>
struct Codec<std::uint32_t> {
  static Result<std::uint32_t> read(Reader& r) { return r.u32(); }
};
template <>
struct Codec<std::uint64_t> {
  static Result<std::uint64_t> read(Reader& r) { return r.u64(); }
};
template <>
struct Codec<std::int16_t> {
  static Result<std::int16_t> read(Reader& r) { return r.i16(); }
};
template <>
struct Codec<std::int32_t> {
  static Result<std::int32_t> read(Reader& r) { return r.i32(); }
};
template <>
struct Codec<std::int64_t> {
  static Result<std::int64_t> read(Reader& r) { return r.i64(); }
};
template <>
struct Codec<float> {
  static Result<float> read(Reader& r) { return r.f32(); }
};
template <>
struct Codec<double> {
  static Result<double> read(Reader& r) { return r.f64(); }
};
template <>
struct Codec<bool> {
  static Result<bool> read(Reader& r) { return r.boolean(); }
};
template <>
struct Codec<std::string> {
  static Result<std::string> read(Reader& r) { return r.text(); }
};
template <class T>
struct Codec<std::optional<T>> {
  static Result<std::optional<T>> read(Reader& r) { return r.option<T>(); }
};
template <class T>
struct Codec<std::vector<T>> {
  static Result<std::vector<T>> read(Reader& r) { return r.list<T>(); }
};
template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static Result<std::array<T, N>> read(Reader& r) { return r.array<T, N>(); }
};

}  // namespace vey_asset::root
