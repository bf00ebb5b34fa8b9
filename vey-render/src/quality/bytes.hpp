#pragma once
// An amount of memory in bytes, as reports and logs show it.
#include <cstdint>

#include "vey-common/src/error/describe.hpp"

namespace vey_render::quality {

struct Bytes {
  std::uint64_t value = 0;
  friend constexpr auto operator<=>(Bytes, Bytes) = default;
};

// A number in JSON; "Bytes(n)" in debug text.
inline auto describe(const Bytes& b) { return vey_common::error::describing::newtype("Bytes", b.value); }

}  // namespace vey_render::quality
