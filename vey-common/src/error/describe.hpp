// The describe mechanism: one declarative description per type feeds both renderings of a value,
// its JSON form (error/lossless.hpp, then `json()` in error/json.hpp) and its debug text
// (error/debug_text.hpp), so the two cannot drift apart.
//
// A type takes part by offering a `describe(const T&)` found by argument-dependent lookup (declare
// it next to the type, in the type's namespace). It returns one node built from the helpers below;
// the values inside the node are primitives or describable types themselves.
//
//     namespace vey_transport::client {
//     struct Unreachable { std::uint16_t port; IoFailure source; };       // variant with fields
//     struct Silent {};                                                    // unit variant
//     struct Sealing { std::string reason; };                              // newtype variant
//     using JoinError = std::variant<Unreachable, Silent, Sealing>;       // described by alternative
//     enum class Knob : std::uint8_t { Bloom, Shadows };                  // variant names only
//
//     inline auto describe(const Unreachable& e) {
//       using namespace vey_common::error::describing;
//       return variant("Unreachable", field("port", e.port), field("source", e.source));
//     }
//     inline auto describe(const Silent&) { return vey_common::error::describing::unit_variant("Silent"); }
//     inline auto describe(const Sealing& e) {
//       return vey_common::error::describing::newtype_variant("Sealing", e.reason);
//     }
//     inline auto describe(Knob k) {
//       return vey_common::error::describing::unit_variant(k == Knob::Bloom ? "Bloom" : "Shadows");
//     }
//     }  // namespace vey_transport::client
//
//     json(JoinError{Unreachable{7, io}})  → {"Unreachable":{"port":7,"source":{…}}}
//     debug_text(JoinError{Silent{}})      → Silent
//
// Nodes (JSON form; debug text):
//   record(name, field(…)…)             object of the fields;          Name { a: 1, b: "x" }
//   unit_record(name)                   null;                          Name
//   newtype(name, value)                the value's form;              Name(value)
//   unit_variant(name)                  "Name";                        Name
//   variant(name, field(…)…)            {"Name":{fields}};             Name { a: 1 }
//   newtype_variant(name, value)        {"Name":value};                Name(value)
//   tuple_variant(name, values…)        {"Name":[values]};             Name(a, b)
//   shown(text)                         "text" (a field with its own text rendering); text as is
//
// Primitives: bool; every integer width including (unsigned) __int128; float and double (the
// lossless float rule); char; texts (std::string, std::string_view, C strings); std::optional
// (null / Some(…)); ranges such as std::vector, std::array and std::span, std::pair and std::tuple
// (arrays); std::expected ({"Ok":…} or {"Err":…}, expected<void, E> gives {"Ok":null});
// std::variant (the active alternative's own description); std::monostate and nullptr (null);
// std::chrono durations ({"nanos","secs"}); system_clock time points ({"nanos_since_epoch",
// "secs_since_epoch"}); std::filesystem::path (a string); an already built `Json`; maps whose keys
// are texts or describe themselves as unit variants (enumerations).
//
// Nodes hold references to the described value's members (fields given as lvalues) or own the
// values given as temporaries, so a description is used at once and never stored.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace vey_common::error {

// The JSON value model: objects keep their members in ascending byte order of their keys.
using Json = nlohmann::json;

namespace describing {

// The values of a node, in order: a plain aggregate rather than a std::tuple, whose constructors'
// constraints every node of every description would otherwise instantiate anew (the descriptions
// sit in headers that most files include).
template <std::size_t I, class T>
struct Slot {
  T value;
};

template <class Indices, class... T>
struct ValuesOf;

template <std::size_t... I, class... T>
struct ValuesOf<std::index_sequence<I...>, T...> : Slot<I, T>... {
  static constexpr std::size_t size = sizeof...(T);

  // `f(values…)`, in order.
  template <class F>
  constexpr decltype(auto) apply(F&& f) const {
    return std::forward<F>(f)(static_cast<const Slot<I, T>&>(*this).value...);
  }
};

template <class... T>
using Values = ValuesOf<std::index_sequence_for<T...>, T...>;

// `f(values…)` of a node's values, or of a std::tuple or std::pair.
template <class F, class V>
constexpr decltype(auto) apply_values(F&& f, const V& values) {
  if constexpr (requires { values.apply(f); }) {
    return values.apply(std::forward<F>(f));
  } else {
    return std::apply(std::forward<F>(f), values);
  }
}

template <class T>
struct Field {
  std::string_view name;
  T value;  // a const reference for lvalues, an owned value for temporaries
};

template <class... F>
struct Record {
  std::string_view name;
  Values<F...> fields;
};

struct UnitRecord {
  std::string_view name;
};

template <class T>
struct Newtype {
  std::string_view name;
  T value;
};

struct UnitVariant {
  std::string_view name;
};

template <class... F>
struct VariantRecord {
  std::string_view name;
  Values<F...> fields;
};

template <class T>
struct NewtypeVariant {
  std::string_view name;
  T value;
};

template <class... T>
struct TupleVariant {
  std::string_view name;
  Values<T...> values;
};

struct Shown {
  std::string text;
};

template <class T>
[[nodiscard]] constexpr Field<T> field(std::string_view name, T&& value) {
  return Field<T>{name, std::forward<T>(value)};
}

// `fields` are `field(…)` results.
template <class... F>
[[nodiscard]] constexpr Record<F...> record(std::string_view name, F... fields) {
  return Record<F...>{name, Values<F...>{{std::move(fields)}...}};
}

[[nodiscard]] constexpr UnitRecord unit_record(std::string_view name) { return UnitRecord{name}; }

template <class T>
[[nodiscard]] constexpr Newtype<T> newtype(std::string_view name, T&& value) {
  return Newtype<T>{name, std::forward<T>(value)};
}

[[nodiscard]] constexpr UnitVariant unit_variant(std::string_view name) { return UnitVariant{name}; }

// `fields` are `field(…)` results.
template <class... F>
[[nodiscard]] constexpr VariantRecord<F...> variant(std::string_view name, F... fields) {
  return VariantRecord<F...>{name, Values<F...>{{std::move(fields)}...}};
}

template <class T>
[[nodiscard]] constexpr NewtypeVariant<T> newtype_variant(std::string_view name, T&& value) {
  return NewtypeVariant<T>{name, std::forward<T>(value)};
}

template <class... T>
[[nodiscard]] constexpr TupleVariant<T...> tuple_variant(std::string_view name, T&&... values) {
  return TupleVariant<T...>{name, Values<T...>{{std::forward<T>(values)}...}};
}

[[nodiscard]] inline Shown shown(std::string text) { return Shown{std::move(text)}; }

// Lookup point for the types' own `describe` overloads: an unqualified call from here finds them
// by argument-dependent lookup; this deleted overload only stops ordinary lookup from going further.
void describe() = delete;

template <class T>
concept Described = requires(const T& value) { describe(value); };

template <class T>
inline constexpr bool kIsRecord = false;
template <class... F>
inline constexpr bool kIsRecord<Record<F...>> = true;
template <class T>
inline constexpr bool kIsNewtype = false;
template <class T>
inline constexpr bool kIsNewtype<Newtype<T>> = true;
template <class T>
inline constexpr bool kIsVariantRecord = false;
template <class... F>
inline constexpr bool kIsVariantRecord<VariantRecord<F...>> = true;
template <class T>
inline constexpr bool kIsNewtypeVariant = false;
template <class T>
inline constexpr bool kIsNewtypeVariant<NewtypeVariant<T>> = true;
template <class T>
inline constexpr bool kIsTupleVariant = false;
template <class... T>
inline constexpr bool kIsTupleVariant<TupleVariant<T...>> = true;

template <class T>
inline constexpr bool kIsNode = kIsRecord<T> || kIsNewtype<T> || kIsVariantRecord<T> ||
                                kIsNewtypeVariant<T> || kIsTupleVariant<T> ||
                                std::is_same_v<T, UnitRecord> || std::is_same_v<T, UnitVariant> ||
                                std::is_same_v<T, Shown>;

// The kinds of primitive values both writers know, tested in the same order by both.
namespace kinds {

template <class T>
inline constexpr bool kIsInt128 = std::is_same_v<T, __int128> || std::is_same_v<T, unsigned __int128>;

template <class T>
concept Integer = (std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) ||
                  kIsInt128<T>;

template <class T>
concept Text = !std::is_same_v<T, Json> && std::is_convertible_v<const T&, std::string_view>;

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <class T>
inline constexpr bool kIsExpected = false;
template <class T, class E>
inline constexpr bool kIsExpected<std::expected<T, E>> = true;

template <class T>
inline constexpr bool kIsVariant = false;
template <class... T>
inline constexpr bool kIsVariant<std::variant<T...>> = true;

template <class T>
inline constexpr bool kIsDuration = false;
template <class Rep, class Period>
inline constexpr bool kIsDuration<std::chrono::duration<Rep, Period>> = true;

template <class T>
inline constexpr bool kIsSystemTime = false;
template <class D>
inline constexpr bool kIsSystemTime<std::chrono::time_point<std::chrono::system_clock, D>> = true;

template <class T>
concept Map = requires {
  typename T::key_type;
  typename T::mapped_type;
} && std::ranges::input_range<const T>;

template <class T>
inline constexpr bool kIsTuple = false;
template <class A, class B>
inline constexpr bool kIsTuple<std::pair<A, B>> = true;
template <class... T>
inline constexpr bool kIsTuple<std::tuple<T...>> = true;

template <class T>
concept Unit = std::is_same_v<T, std::monostate> || std::is_same_v<T, std::nullptr_t>;

template <class T>
concept Sequence = std::ranges::input_range<const T>;

template <class>
inline constexpr bool unsupported = false;

}  // namespace kinds
}  // namespace describing
}  // namespace vey_common::error
