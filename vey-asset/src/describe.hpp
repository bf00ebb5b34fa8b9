#pragma once
// One description per error or value type feeds both its JSON form and its debug text, so the two
// cannot drift apart.
//
// A type takes part in one of these ways:
//   - it is an integer, a float, a string, an optional, an array, a vector or a std::variant of
//     described types;
//   - it declares `static constexpr std::string_view name` and either nothing else (JSON: the
//     name as a string), a member `value` (JSON: {name: value}) or a member function `fields()`
//     returning a tuple of `field("json_name", member)` (JSON: {name: {fields in order}});
//   - or its namespace offers `json_of(const T&)` and `debug_of(const T&)` (found by lookup at
//     the call), for types whose forms are texts of their own (a kind's name, a hash's digits).
//
// Floats follow the lossless rule of the reports: finite numbers as numbers, infinities as "inf"
// and "-inf", NaN as "nan:" and its bit pattern in lower-case hexadecimal.
//
// FIXME: fold into vey_common::error's describe mechanism and json() once they land on main.
#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vey_asset::describe {

using Json = nlohmann::ordered_json;

template <class T>
struct Field {
  std::string_view name;
  const T& value;
};

template <class T>
[[nodiscard]] constexpr Field<T> field(std::string_view name, const T& value) {
  return Field<T>{name, value};
}

template <class T>
concept Named = requires { std::string_view{T::name}; };
template <class T>
concept WithFields = Named<T> && requires(const T& t) { t.fields(); };
template <class T>
concept Wrapping = Named<T> && requires(const T& t) { t.value; };
template <class T>
concept OwnJson = requires(const T& t) {
  { json_of(t) } -> std::convertible_to<Json>;
};
template <class T>
concept OwnDebug = requires(const T& t) {
  { debug_of(t) } -> std::convertible_to<std::string>;
};

template <class T>
struct is_variant : std::false_type {};
template <class... Ts>
struct is_variant<std::variant<Ts...>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_sequence : std::false_type {};
template <class T, std::size_t N>
struct is_sequence<std::array<T, N>> : std::true_type {};
template <class T>
struct is_sequence<std::vector<T>> : std::true_type {};

template <std::floating_point F>
[[nodiscard]] Json float_json(F value) {
  if (std::isnan(value)) {
    if constexpr (sizeof(F) == 4) {
      return fmt::format("nan:{:08x}", std::bit_cast<std::uint32_t>(value));
    } else {
      return fmt::format("nan:{:016x}", std::bit_cast<std::uint64_t>(value));
    }
  }
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return value;
}

template <class T>
[[nodiscard]] Json json(const T& value) {
  if constexpr (OwnJson<T>) {
    return json_of(value);
  } else if constexpr (std::same_as<T, bool>) {
    return value;
  } else if constexpr (std::integral<T>) {
    return value;
  } else if constexpr (std::floating_point<T>) {
    return float_json(value);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (is_variant<T>::value) {
    return std::visit([](const auto& alternative) { return json(alternative); }, value);
  } else if constexpr (is_optional<T>::value) {
    return value ? json(*value) : Json(nullptr);
  } else if constexpr (is_sequence<T>::value) {
    Json list = Json::array();
    for (const auto& element : value) list.push_back(json(element));
    return list;
  } else if constexpr (WithFields<T>) {
    Json inner = Json::object();
    std::apply([&](const auto&... f) { ((inner[std::string(f.name)] = json(f.value)), ...); },
               value.fields());
    Json outer = Json::object();
    outer[std::string(T::name)] = std::move(inner);
    return outer;
  } else if constexpr (Wrapping<T>) {
    Json outer = Json::object();
    outer[std::string(T::name)] = json(value.value);
    return outer;
  } else if constexpr (Named<T>) {
    return std::string(T::name);
  } else {
    static_assert(sizeof(T) == 0, "no description for this type");
  }
}

template <class T>
[[nodiscard]] std::string debug(const T& value) {
  if constexpr (OwnDebug<T>) {
    return debug_of(value);
  } else if constexpr (std::same_as<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::same_as<T, std::uint8_t> || std::same_as<T, std::int8_t>) {
    return fmt::format("{}", static_cast<int>(value));
  } else if constexpr (std::integral<T>) {
    return fmt::format("{}", value);
  } else if constexpr (std::floating_point<T>) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return fmt::format("{}", value);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return fmt::format("\"{}\"", std::string_view(value));
  } else if constexpr (is_variant<T>::value) {
    return std::visit([](const auto& alternative) { return debug(alternative); }, value);
  } else if constexpr (is_optional<T>::value) {
    return value ? fmt::format("Some({})", debug(*value)) : std::string("None");
  } else if constexpr (is_sequence<T>::value) {
    std::string out = "[";
    bool first = true;
    for (const auto& element : value) {
      out += first ? "" : ", ";
      out += debug(element);
      first = false;
    }
    return out + "]";
  } else if constexpr (WithFields<T>) {
    std::string out = std::string(T::name) + " {";
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          ((out += fmt::format("{} {}: {}", first ? "" : ",", f.name, debug(f.value)),
            first = false),
           ...);
        },
        value.fields());
    return out + " }";
  } else if constexpr (Wrapping<T>) {
    return fmt::format("{}({})", T::name, debug(value.value));
  } else if constexpr (Named<T>) {
    return std::string(T::name);
  } else {
    static_assert(sizeof(T) == 0, "no description for this type");
  }
}

}  // namespace vey_asset::describe
