#pragma once
// Typed field values of events and spans, and how a C++ value becomes one.
//
// The kinds are what every layer sees: unsigned and signed 64-bit and 128-bit integers, 64-bit
// floats, Booleans, text and debug values (anything else, formatted on demand into a text sink).
// A value borrows what it shows: it lives only for the call that logs it.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

namespace vey_common::logging {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

enum class ValueKind : std::uint8_t { Empty, U64, I64, U128, I128, F64, Bool, Text, Debug };

// Where a debug value's text goes, piece by piece. `write` returns false once the sink takes no
// more (it was cut); the formatting then stops.
class TextSink {
 public:
  virtual bool write(std::string_view piece) = 0;

 protected:
  ~TextSink() = default;
};

// A borrowed object and the function that formats it. `format` returns false when the sink refused
// a piece.
struct DebugValue {
  const void* object;
  bool (*format)(const void* object, TextSink& sink);
};

// A field that is declared on a span but has no value yet (it is recorded later).
struct Empty {};
inline constexpr Empty empty{};

struct Value {
  ValueKind kind = ValueKind::Empty;
  union {
    std::uint64_t u64;
    std::int64_t i64;
    u128 u128v;
    i128 i128v;
    double f64;
    bool boolean;
    std::string_view text;
    DebugValue debug;
  };

  constexpr Value() noexcept : u64(0) {}
};

// One field of an event or span: its position among the callsite's field names, and its value.
struct Field {
  std::uint16_t index;
  Value value;
};

namespace detail {

bool format_json(const void* object, TextSink& sink);

template <class T>
bool format_with_fmt(const void* object, TextSink& sink) {
  fmt::basic_memory_buffer<char, 256> buffer;
  fmt::format_to(std::back_inserter(buffer), "{}", *static_cast<const T*>(object));
  return sink.write(std::string_view(buffer.data(), buffer.size()));
}

template <class T>
concept FmtFormattable = fmt::is_formattable<T, char>::value;

}  // namespace detail

// The kind of the values of type `D` (no cv-qualifier, no reference), known where it is compiled.
template <class D>
[[nodiscard]] consteval ValueKind kind_of() noexcept {
  if constexpr (std::is_same_v<D, Empty>) {
    return ValueKind::Empty;
  } else if constexpr (std::is_same_v<D, bool>) {
    return ValueKind::Bool;
  } else if constexpr (std::is_same_v<D, u128>) {
    return ValueKind::U128;
  } else if constexpr (std::is_same_v<D, i128>) {
    return ValueKind::I128;
  } else if constexpr (std::is_integral_v<D> && std::is_unsigned_v<D> && !std::is_same_v<D, char>) {
    return ValueKind::U64;
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D> && !std::is_same_v<D, char>) {
    return ValueKind::I64;
  } else if constexpr (std::is_floating_point_v<D>) {
    return ValueKind::F64;
  } else if constexpr (std::is_same_v<D, std::filesystem::path> || std::is_convertible_v<const D&, std::string_view>) {
    return ValueKind::Text;
  } else {
    static_assert(std::is_same_v<D, nlohmann::json> || detail::FmtFormattable<D>,
                  "a log field needs a value kind or an fmt::formatter");
    return ValueKind::Debug;
  }
}

// The field value of `v`. Supported: integers, floats, bool, texts, paths (their text), JSON values
// (their compact text, as a debug value) and anything {fmt} can format (as a debug value).
template <class T>
[[nodiscard]] Value to_value(const T& v) noexcept {
  using D = std::remove_cvref_t<T>;
  constexpr ValueKind kind = kind_of<D>();
  Value out;
  out.kind = kind;
  if constexpr (kind == ValueKind::Bool) {
    out.boolean = v;
  } else if constexpr (kind == ValueKind::U128) {
    out.u128v = v;
  } else if constexpr (kind == ValueKind::I128) {
    out.i128v = v;
  } else if constexpr (kind == ValueKind::U64) {
    out.u64 = v;
  } else if constexpr (kind == ValueKind::I64) {
    out.i64 = v;
  } else if constexpr (kind == ValueKind::F64) {
    out.f64 = static_cast<double>(v);
  } else if constexpr (std::is_same_v<D, std::filesystem::path>) {
    out.text = v.native();
  } else if constexpr (kind == ValueKind::Text) {
    out.text = std::string_view(v);
  } else if constexpr (std::is_same_v<D, nlohmann::json>) {
    out.debug = DebugValue{&v, &detail::format_json};
  } else if constexpr (kind == ValueKind::Debug) {
    out.debug = DebugValue{&v, &detail::format_with_fmt<D>};
  }
  return out;
}

// A text value.
[[nodiscard]] inline Value text_value(std::string_view text) noexcept {
  Value out;
  out.kind = ValueKind::Text;
  out.text = text;
  return out;
}

}  // namespace vey_common::logging
