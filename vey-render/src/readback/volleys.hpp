#pragma once
// The missile mirror's volley sums read back from the GPU: 32-byte records, of which only the
// latest render time's list is kept, whatever order the slots drain in.
//
//   VolleySums sums;
//   ring.drain(sums);
//   if (sums.meta) mirror.read(sums.records);
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vey-render/src/view/time.hpp"

namespace vey_render::readback {

// The meta value of a volley-sums result: the render time of the frame that computed it.
struct VolleyMeta {
  view::RenderTime time;
  friend bool operator==(const VolleyMeta&, const VolleyMeta&) = default;
};

using VolleyRecord = std::array<std::uint32_t, 8>;

inline constexpr const char* kVolleyLabel = "volley sums readback";
inline constexpr std::uint64_t kVolleyFirstSize = 32;

// Later: a larger tick, or the same tick and a larger fraction.
[[nodiscard]] bool later(const view::RenderTime& a, const view::RenderTime& b);

struct VolleySums {
  std::optional<VolleyMeta> meta;
  std::vector<VolleyRecord> records;

  // Replaces the list when there is none yet or the result's render time is later; trailing bytes
  // short of a record are ignored.
  void operator()(VolleyMeta result, std::span<const std::byte> bytes);
};

}  // namespace vey_render::readback
