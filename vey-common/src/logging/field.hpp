#pragma once
// Named field arguments of the logging macros: `"count"_f = n`.
//
// The name is part of the argument's type, so a macro learns a site's field names at compile time
// without evaluating the values; the value is borrowed until the logging call returns.
#include <array>
#include <cstddef>
#include <string_view>

#include "vey-common/src/logging/callsite.hpp"
#include "vey-common/src/logging/raw_fields.hpp"
#include "vey-common/src/logging/value.hpp"

namespace vey_common::logging {

template <detail::FixedName Name, class T>
struct FieldArg {
  static constexpr std::string_view name = Name.view();
  using type = T;
  const T& value;
};

template <detail::FixedName Name>
struct FieldName {
  static constexpr std::string_view name = Name.view();
  template <class T>
  constexpr FieldArg<Name, T> operator=(const T& value) const noexcept {  // NOLINT: builds an argument
    return {value};
  }
};

namespace literals {

// `"name"_f = value`: one typed field of an event or span.
template <detail::FixedName Name>
constexpr FieldName<Name> operator""_f() noexcept {
  return {};
}

}  // namespace literals

namespace detail {

template <class... A>
struct TypeList {};

template <class... A>
TypeList<A...> types_of(const A&...);

template <class List, bool WithMessage>
struct FieldNames;

template <class... A>
struct FieldNames<TypeList<A...>, true> {
  static constexpr std::array<std::string_view, 1 + sizeof...(A)> value{"message", A::name...};
};

template <class... A>
struct FieldNames<TypeList<A...>, false> {
  static constexpr std::array<std::string_view, sizeof...(A)> value{A::name...};
};

// The raw layout of an event with a message and fields `A...`, and whether it has one.
template <class List>
struct EventLayout;

template <class... A>
struct EventLayout<TypeList<A...>> {
  using Raw = RawOf<std::string_view, typename A::type...>;
  static constexpr const RawLayout* value = Raw::fixed ? &Raw::layout : nullptr;
};

}  // namespace detail
}  // namespace vey_common::logging
