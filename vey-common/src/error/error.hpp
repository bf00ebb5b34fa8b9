// The top error. Whatever ends a run travels as a `VEYError`: one heap record (the `Escalation`)
// holding the backtrace captured at the conversion, the source location of the code that asked for
// the conversion, the static type name of the source error and the error itself behind the
// `Escalated` interface (its debug text and JSON form).
//
// A source error type takes part by being describable (describe.hpp) and by declaring its type
// name, next to the type and in its namespace, where argument-dependent lookup finds it:
//
//     namespace vey_common::run {
//     struct EndedUnasked { … };
//     auto describe(const EndedUnasked&) { … }
//     constexpr std::string_view escalated_type_name(std::type_identity<EndedUnasked>) {
//       return "vey_common::run::EndedUnasked";
//     }
//     }
//
// A source error that is a std::variant of alternatives declares its name once for the variant
// (`std::type_identity<SupervisionError>`), in the namespace of its alternatives.
//
// Conversions name their caller's location, so they are always spelled out at the call site:
//
//     return std::unexpected(escalate(EndedUnasked{…}));            // this line and column
//     VEY_TRY(supervise(), escalating());                            // the line of `escalating()`
//
// No implicit conversion exists: one inside the standard library (a std::expected converting its
// error) would record the library's location instead of ours.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vey-common/src/error/backtrace.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_common::error {

// A source location: file path text, line and column.
struct Location {
  std::string_view file;  // static text from the compiler
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  [[nodiscard]] static Location of(const std::source_location& at) noexcept {
    return Location{at.file_name(), at.line(), at.column()};
  }
  // "file:line:column"
  [[nodiscard]] std::string text() const;
};

// The interface of errors that can end a run.
class Escalated {
 public:
  virtual ~Escalated() = default;
  [[nodiscard]] virtual std::string debug_text() const = 0;
  // Always `json(the error)`.
  [[nodiscard]] virtual Json json() const = 0;
};

void escalated_type_name() = delete;  // lookup point; the types' own overloads come by ADL

// A type that converts into `VEYError`: describable, with its full type path declared.
template <class E>
concept Escalates = requires {
  { escalated_type_name(std::type_identity<E>{}) } -> std::convertible_to<std::string_view>;
} && std::move_constructible<E>;

class Escalation {
 public:
  Escalation(Backtrace trace, Location at, std::string_view name)
      : backtrace(std::move(trace)), location(at), type_name(name) {}
  virtual ~Escalation() = default;
  Escalation(const Escalation&) = delete;
  Escalation& operator=(const Escalation&) = delete;

  Backtrace backtrace;
  Location location;
  std::string_view type_name;
  [[nodiscard]] virtual const Escalated& error() const = 0;
};

namespace detail {

template <class E>
class Held final : public Escalation, public Escalated {
 public:
  Held(E error, Backtrace trace, Location at)
      : Escalation(std::move(trace), at, escalated_type_name(std::type_identity<E>{})), error_(std::move(error)) {}
  const Escalated& error() const override { return *this; }
  std::string debug_text() const override { return error::debug_text(error_); }
  Json json() const override { return error::json(error_); }

 private:
  E error_;
};

}  // namespace detail

class VEYError;

// Converts a source error into the top error, capturing the backtrace here and recording the
// caller's location. Cannot fail.
template <Escalates E>
[[nodiscard]] VEYError escalate(E error, std::source_location at = std::source_location::current());

class VEYError {
 public:
  VEYError(VEYError&&) noexcept = default;
  VEYError& operator=(VEYError&&) noexcept = default;
  VEYError(const VEYError&) = delete;
  VEYError& operator=(const VEYError&) = delete;

  [[nodiscard]] const Backtrace& backtrace() const { return escalation_->backtrace; }
  [[nodiscard]] const Location& location() const { return escalation_->location; }
  [[nodiscard]] std::string_view type_name() const { return escalation_->type_name; }
  [[nodiscard]] const Escalated& error() const { return escalation_->error(); }

 private:
  explicit VEYError(std::unique_ptr<Escalation> escalation) : escalation_(std::move(escalation)) {}
  template <Escalates E>
  friend VEYError escalate(E error, std::source_location at);

  std::unique_ptr<Escalation> escalation_;  // never null, except after a move
};

template <Escalates E>
[[gnu::noinline]] VEYError escalate(E error, std::source_location at) {
  // The backtrace starts at the code that asked for the conversion, not here.
  auto held = std::make_unique<detail::Held<E>>(std::move(error), Backtrace::capture(1), Location::of(at));
  return VEYError(std::move(held));
}

// A converter for `VEY_TRY` and `map_error` that records the location of this call.
[[nodiscard]] inline auto escalating(std::source_location at = std::source_location::current()) {
  return [at]<class E>(E&& error)
    requires Escalates<std::remove_cvref_t<E>>
  { return escalate<std::remove_cvref_t<E>>(std::forward<E>(error), at); };
}

}  // namespace vey_common::error
