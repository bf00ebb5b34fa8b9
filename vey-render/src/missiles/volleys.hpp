#pragma once
// The live volleys as the client sees them: the volley sums that the GPU wrote for each chain row,
// paired with the chains the ledger held at those rows when the sums were copied for reading.
//
//   const std::vector<Volley> list = volleys(*meta.chains, mapped_bytes);
//
// A row gives a volley when the snapshot holds a chain there and the GPU summed at least one of its
// missiles; its place is the chain's origin moved by the mean offset, and a place off the grid
// leaves the volley out. Bytes and snapshot may differ in length: the shorter one decides.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vey-render/src/missiles/ledger.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::missiles {

struct Volley {
  vey_protocol::MissileId id;  // the chain
  vey_shader_common::GridPos position;
  vey_shader_common::Float3 velocity;  // the mean velocity, m/s
  std::uint16_t count = 0;             // missiles summed, at most 65535
};

[[nodiscard]] std::vector<Volley> volleys(const ledger::VolleyChains& snapshot, std::span<const std::byte> bytes);

// The newest live volleys read back, with the render time of the frame that summed them.
struct VolleyList {
  std::vector<Volley> volleys;
  view::RenderTime stamp;
};

}  // namespace vey_render::missiles
