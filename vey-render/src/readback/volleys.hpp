#pragma once
// The missile mirror's volley sums read back from the GPU: 32-byte records, of which only the
// latest render time's list is kept, whatever order the slots drain in. Each read-back carries the
// chains the ledger held when its copy was recorded, so the sums are read against the rows as they
// were then, whatever the ledger did since.
//
//   VolleySums sums;
//   ring.drain(sums);
//   if (sums.meta) list = missiles::volleys(*sums.meta->chains, std::as_bytes(std::span(sums.records)));
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <memory>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::readback {

// A chain row's entry of the volley list: the chain (known by its first missile id) and the point
// its sums are taken from.
struct VolleyChain {
  vey_protocol::MissileId id;
  vey_shader_common::GridPos origin;
  friend bool operator==(const VolleyChain&, const VolleyChain&) = default;
};
// Indexed by chain row; none for a row no chain holds.
using VolleyChains = std::vector<std::optional<VolleyChain>>;

// The meta value of a volley-sums result: the render time of the frame that computed it and the
// ledger's chains at that moment (never null once recorded; shared, never written).
struct VolleyMeta {
  view::RenderTime time;
  std::shared_ptr<const VolleyChains> chains;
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
