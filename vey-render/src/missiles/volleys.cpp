/*
 * Pairs the snapshot with the mapped bytes by row index and packs the survivors, so a volley's
 * place in the list does not give its chain row.
 */
#include "vey-render/src/missiles/volleys.hpp"

#include <algorithm>
#include <cstring>

namespace vey_render::missiles {

std::vector<Volley> volleys(const ledger::VolleyChains& snapshot, std::span<const std::byte> bytes) {
  using vey_shader_common::VolleySum;
  // The division drops a trailing partial row.
  const std::size_t rows = std::min(snapshot.size(), bytes.size() / sizeof(VolleySum));
  std::vector<Volley> list;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::optional<ledger::VolleyChain>& chain = snapshot[i];
    if (!chain) continue;
    VolleySum sum;
    // Copied out because the bytes need not be aligned for a VolleySum.
    std::memcpy(&sum, bytes.data() + i * sizeof(VolleySum), sizeof sum);
    if (sum.count == 0) continue;
    const auto position = chain->origin.moved(vey_shader_common::vec3_of(sum.mean_offset));
    if (!position) continue;
    // Clamped before narrowing: 65536 would otherwise wrap to 0.
    list.push_back(Volley{chain->id, *position, sum.mean_velocity,
                          static_cast<std::uint16_t>(std::min<std::uint32_t>(sum.count, 0xFFFF))});
  }
  return list;
}

}  // namespace vey_render::missiles
