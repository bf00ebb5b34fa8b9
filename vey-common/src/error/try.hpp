// The propagate helper: unwraps a std::expected or returns its error from the enclosing function.
//
//     [[nodiscard]] std::expected<Config, FileError> load(const std::filesystem::path& path) {
//       std::string text = VEY_TRY(read_all(path), FileError::at(path, FileOp::Read));
//       VEY_TRY(check(text));                          // an expected<void, E>: a statement
//       return parse(text);
//     }
//
// `VEY_TRY(expr)` returns the error as `std::unexpected(error)`, so it converts to the enclosing
// function's error type the usual way (an alternative into a wider std::variant, for example).
// `VEY_TRY(expr, converter)` first passes the error through `converter` (any callable taking the
// error by rvalue), here at the call site. Escalating into `VEYError` goes that way, so that the
// conversion records this line and not one inside the standard library:
//
//     VEY_TRY(supervise(), escalating());
//
// `into<V>` is the converter that wraps the error as the one field of `V`, the usual shape of a
// variant that says which step failed:
//
//     auto log = VEY_TRY(RunLog::open(folder, header), into<start_error::Log>);
//
// `map_error(result, converter)` does the same conversion without returning (libstdc++ 12's
// std::expected has no transform_error yet).
//
// `VEY_TRY` is a GCC/clang statement expression; for a `std::expected<void, E>` its value is void.
// When `expr` names a variable rather than a temporary, its value or error is moved out. A
// top-level comma in `expr` (a template argument list) needs parentheses around `expr`.
#pragma once

#include <expected>
#include <functional>
#include <type_traits>
#include <utility>

namespace vey_common::error {

namespace detail {

// Moves the value out of an rvalue expected, or yields nothing for expected<void, E>.
template <class R>
typename std::remove_cvref_t<R>::value_type take_value(R&& result) {
  if constexpr (!std::is_void_v<typename std::remove_cvref_t<R>::value_type>) {
    return std::move(*result);
  }
}

template <class E>
E&& convert_error(E&& error) {
  return std::forward<E>(error);
}

template <class E, class F>
decltype(auto) convert_error(E&& error, F&& converter) {
  return std::invoke(std::forward<F>(converter), std::forward<E>(error));
}

}  // namespace detail

// Wraps an error as the one field of `V` (see above).
template <class V>
inline constexpr auto into = [](auto&& error) { return V{std::forward<decltype(error)>(error)}; };

// The result with its error passed through `converter`; a value passes unchanged.
template <class T, class E, class F>
[[nodiscard]] auto map_error(std::expected<T, E>&& result, F&& converter)
    -> std::expected<T, std::remove_cvref_t<std::invoke_result_t<F, E&&>>> {
  if (!result.has_value()) return std::unexpected(std::invoke(std::forward<F>(converter), std::move(result).error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace vey_common::error

#define VEY_TRY(expr, ...)                                                                        \
  ({                                                                                              \
    auto&& vey_try_result_ = (expr);                                                              \
    if (!vey_try_result_.has_value()) {                                                           \
      return ::std::unexpected(::vey_common::error::detail::convert_error(                       \
          ::std::move(vey_try_result_).error() __VA_OPT__(, ) __VA_ARGS__));                      \
    }                                                                                             \
    ::vey_common::error::detail::take_value(::std::move(vey_try_result_));                        \
  })
