// The propagate helper: unwraps a std::expected or returns its error from the enclosing function.
//
//     [[nodiscard]] std::expected<Config, FileError> load(const std::filesystem::path& path) {
//       std::string text = VEY_TRY(read_all(path).transform_error(FileError::at(path, FileOp::Read)));
//       return parse(text);
//     }
//
// The error is returned as `std::unexpected(error)`, so it converts to the enclosing function's
// error type the usual way (an alternative into a wider std::variant, for example). Turning a
// source error into a `VEYError` needs the caller's location, which a conversion inside the standard
// library would lose: escalate explicitly, e.g. `VEY_TRY(run().transform_error(escalating()))`.
//
// `VEY_TRY(expr)` is a GCC/clang statement expression; for a `std::expected<void, E>` its value is
// void. When `expr` names a variable rather than a temporary, its value or error is moved out.
#pragma once

#include <expected>
#include <type_traits>
#include <utility>

namespace vey_common::error::detail {

// Moves the value out of an rvalue expected, or yields nothing for expected<void, E>.
template <class R>
typename std::remove_cvref_t<R>::value_type take_value(R&& result) {
  if constexpr (!std::is_void_v<typename std::remove_cvref_t<R>::value_type>) {
    return std::move(*result);
  }
}

}  // namespace vey_common::error::detail

#define VEY_TRY(...)                                                         \
  ({                                                                         \
    auto&& vey_try_result_ = (__VA_ARGS__);                                  \
    if (!vey_try_result_.has_value()) {                                      \
      return ::std::unexpected(::std::move(vey_try_result_).error());        \
    }                                                                        \
    ::vey_common::error::detail::take_value(::std::move(vey_try_result_));   \
  })
