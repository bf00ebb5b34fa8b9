// The debug text of a describable value (see describe.hpp): the readable rendering used where the
// JSON form cannot be produced, and by `Escalated`. A record shows its name and its fields in
// braces (`IoFailure { kind: NotFound, os_code: Some(2), message: "…" }`), a variant its name with
// its fields, texts are quoted with escapes, optional values show as Some(…) or None, durations as
// "1.5s", "1.2ms", "3µs" or "7ns". Rendering never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "vey-common/src/error/describe.hpp"

namespace vey_common::error {

namespace debug_detail {

void text(std::string& out, std::string_view value);  // quoted with escapes
void character(std::string& out, char value);
void float64(std::string& out, double value);
void integer(std::string& out, std::int64_t value);
void integer(std::string& out, std::uint64_t value);
void integer(std::string& out, __int128 value);
void integer(std::string& out, unsigned __int128 value);
// `secs` and `nanos` give the magnitude, with `nanos` the part below one second; the sign travels
// separately in `negative`.
void duration(std::string& out, std::uint64_t secs, std::uint32_t nanos, bool negative);
void json(std::string& out, const Json& value);

}  // namespace debug_detail

// Walks a value recursively at compile-time-chosen branches: `value` picks the rendering for a
// type, and the two helpers call back into `value` for each member. Being members of one class,
// they can refer to each other regardless of the order of definition.
struct DebugText {
  template <class T>
  static void value(std::string& out, const T& v);

 private:
  template <class Tuple>
  static void fields(std::string& out, std::string_view name, const Tuple& fields) {
    out += name;
    // A record without fields shows its bare name, with no empty braces.
    if constexpr (Tuple::size > 0) {
      out += " { ";
      bool first = true;
      // The fold over the comma operator runs left to right, so fields keep their described order,
      // and `first` suppresses the separator before the first one only.
      fields.apply([&](const auto&... f) {
        ((out += first ? "" : ", ", first = false, out += f.name, out += ": ", value(out, f.value)), ...);
      });
      out += " }";
    }
  }
  // Takes a node's own `Values` as well as a std::tuple or std::pair, since `apply_values` handles
  // both. An empty name gives a plain tuple such as `(1, 2)`.
  template <class Tuple>
  static void parenthesised(std::string& out, std::string_view name, const Tuple& values) {
    out += name;
    out += '(';
    bool first = true;
    describing::apply_values([&](const auto&... e) { ((out += first ? "" : ", ", first = false, value(out, e)), ...); },
                             values);
    out += ')';
  }
};

// The debug text of `value`.
template <class T>
[[nodiscard]] std::string debug_text(const T& value) {
  std::string out;
  DebugText::value(out, value);
  return out;
}

// The first matching branch wins, so the order matters. Texts and paths must come before the
// sequence branch because they are ranges too; a path even iterates over paths and would recurse
// without end. Maps also precede sequences, or they would print as lists of pairs. A type's own
// `describe` is tried before the optional, variant and container branches, so it overrides them.
template <class T>
void DebugText::value(std::string& out, const T& v) {
  using namespace describing;
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<U, char>) {
    debug_detail::character(out, v);
  } else if constexpr (kinds::kIsInt128<U>) {
    debug_detail::integer(out, v);
  } else if constexpr (kinds::Integer<U>) {
    // Widening to 64 bits leaves two overloads to choose from and makes 8-bit integers print as
    // numbers.
    if constexpr (std::is_signed_v<U>) {
      debug_detail::integer(out, static_cast<std::int64_t>(v));
    } else {
      debug_detail::integer(out, static_cast<std::uint64_t>(v));
    }
  } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
    debug_detail::float64(out, static_cast<double>(v));
  } else if constexpr (std::is_same_v<U, Json>) {
    debug_detail::json(out, v);
  } else if constexpr (kinds::Text<U>) {
    debug_detail::text(out, std::string_view(v));
  } else if constexpr (std::is_same_v<U, std::filesystem::path>) {
    debug_detail::text(out, v.native());
  } else if constexpr (std::is_same_v<U, std::monostate>) {
    out += "()";
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    out += "null";
  } else if constexpr (kIsNode<U>) {
    if constexpr (std::is_same_v<U, UnitRecord> || std::is_same_v<U, UnitVariant>) {
      out += v.name;
    } else if constexpr (std::is_same_v<U, Shown>) {
      // Already rendered text goes out as is, without quotes or escapes.
      out += v.text;
    } else if constexpr (kIsRecord<U> || kIsVariantRecord<U>) {
      fields(out, v.name, v.fields);
    } else if constexpr (kIsNewtype<U> || kIsNewtypeVariant<U>) {
      // The one-element tuple holds only a reference, so the value is not copied; it lives until
      // the call returns.
      parenthesised(out, v.name, std::forward_as_tuple(v.value));
    } else {
      // Only tuple variants are left among the node kinds here.
      parenthesised(out, v.name, v.values);
    }
  } else if constexpr (Described<U>) {
    // The node may refer to members of `v` and own temporaries; it lives until this call has
    // finished, so it is rendered in place and not kept.
    value(out, describe(v));
  } else if constexpr (kinds::kIsOptional<U>) {
    if (v) {
      // The content goes through `value` again, so nesting stays visible: an optional holding an
      // empty optional shows `Some(None)`.
      parenthesised(out, "Some", std::forward_as_tuple(*v));
    } else {
      out += "None";
    }
  } else if constexpr (kinds::kIsExpected<U>) {
    if (!v.has_value()) {
      parenthesised(out, "Err", std::forward_as_tuple(v.error()));
    } else if constexpr (std::is_void_v<typename U::value_type>) {
      // A void success has no value to dereference, so the unit form is written directly.
      out += "Ok(())";
    } else {
      parenthesised(out, "Ok", std::forward_as_tuple(*v));
    }
  } else if constexpr (kinds::kIsVariant<U>) {
    // Only the active alternative is shown, with no mark of the variant around it: a variant
    // holding the integer 7 prints `7`.
    std::visit([&](const auto& alternative) { value(out, alternative); }, v);
  } else if constexpr (kinds::kIsDuration<U>) {
    const bool negative = v < U::zero();
    // Splitting the magnitude rather than the signed value keeps both parts non-negative: -1500 ms
    // becomes 1 s and 500'000'000 ns with the sign apart, printed as `-1.5s`. Anything finer than
    // a nanosecond is cut off.
    const auto magnitude = negative ? -v : v;
    const auto secs = std::chrono::floor<std::chrono::seconds>(magnitude);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(magnitude - secs);
    debug_detail::duration(out, static_cast<std::uint64_t>(secs.count()),
                           static_cast<std::uint32_t>(nanos.count()), negative);
  } else if constexpr (kinds::kIsSystemTime<U>) {
    const auto since = v.time_since_epoch();
    // Rounding down keeps `tv_nsec` non-negative before the epoch as well: half a second earlier
    // gives `tv_sec: -1, tv_nsec: 500000000`.
    const auto secs = std::chrono::floor<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    out += "SystemTime { tv_sec: ";
    debug_detail::integer(out, static_cast<std::int64_t>(secs.count()));
    out += ", tv_nsec: ";
    debug_detail::integer(out, static_cast<std::int64_t>(nanos.count()));
    out += " }";
  } else if constexpr (kinds::Map<U>) {
    out += '{';
    bool first = true;
    for (const auto& [k, element] : v) {
      out += first ? "" : ", ";
      first = false;
      // Keys are rendered like other values, so text keys appear quoted, in the map's own
      // iteration order.
      value(out, k);
      out += ": ";
      value(out, element);
    }
    out += '}';
  } else if constexpr (kinds::kIsTuple<U>) {
    parenthesised(out, "", v);
  } else if constexpr (kinds::Sequence<U>) {
    out += '[';
    bool first = true;
    for (const auto& element : v) {
      out += first ? "" : ", ";
      first = false;
      value(out, element);
    }
    out += ']';
  } else {
    // The condition depends on `U`, so compilation stops only when a type without a matching
    // branch is actually used.
    static_assert(kinds::unsupported<U>, "give the type a describe() found by argument-dependent lookup");
  }
}

}  // namespace vey_common::error
