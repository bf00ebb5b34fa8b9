#pragma once
// VEY_ASSET_TRY(expr): the value of a std::expected, or an early return of its error.
// FIXME: replace with vey_common::error's propagate helper once it lands on main.
#include <expected>
#include <utility>

#define VEY_ASSET_TRY(...)                                                         \
  ({                                                                               \
    auto&& vey_asset_try_result_ = (__VA_ARGS__);                                  \
    if (!vey_asset_try_result_) {                                                  \
      return std::unexpected(std::forward<decltype(vey_asset_try_result_)>(        \
                                 vey_asset_try_result_).error());                  \
    }                                                                              \
    std::forward<decltype(vey_asset_try_result_)>(vey_asset_try_result_).value();  \
  })
