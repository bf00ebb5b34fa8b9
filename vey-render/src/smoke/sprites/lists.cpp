/*
 * Allocates the storage buffers that the smoke sprite work runs on and enlarges those that depend
 * on the number of rings. Lists::make sizes the key and shade lists once, from a capacity such as
 * key_capacity returns, and starts the three ring-dependent tables at one element. Lists::grow
 * must then be called with the ring count a frame needs before those tables are used for it. Both
 * stop at the first refused allocation and return it.
 */
#include "vey-render/src/smoke/sprites/lists.hpp"

#include <algorithm>

#include "vey-common/src/error/try.hpp"

namespace vey_render::smoke::sprites::lists {

namespace {

namespace vk = vey_render::vk;
using memory::Subsystem;

constexpr std::uint32_t kStorage = vk::BufferUsage::kStorage;
// For buffers that are bound as storage and also supply the arguments of an indirect draw or
// dispatch.
constexpr std::uint32_t kIndirect = vk::BufferUsage::kStorage | vk::BufferUsage::kIndirect;

pass::Made<binding::TrackedBuffer> make_buffer(const pass::ContextView& context, std::string_view label,
                                               std::uint32_t usage, std::uint64_t bytes) {
  return binding::buffer(context, label, usage, Subsystem::Mesh, bytes);
}

// Adds the remainder test after dividing, so it cannot overflow as n + d - 1 could; 9 over 4 gives
// 2 + 1 = 3. The divisor must not be zero.
std::uint64_t ceil_div(std::uint64_t n, std::uint64_t d) { return n / d + (n % d != 0 ? 1 : 0); }

}  // namespace

// Rounds down, so the shade rows always fit one storage binding. The ceiling is applied before the
// narrowing cast.
std::uint32_t key_capacity(std::uint64_t max_storage_binding_bytes) {
  return static_cast<std::uint32_t>(std::min(max_storage_binding_bytes, kShadeBindingCeiling) / kShadeBytes);
}

pass::Made<Lists> Lists::make(const pass::ContextView& context, std::uint32_t key_capacity) {
  // A capacity of zero still gets one row, so neither list is created empty.
  const std::uint64_t keys = std::max<std::uint64_t>(key_capacity, 1);
  auto occupancy = VEY_TRY(make_buffer(context, "smoke occupancy", kStorage, kOccupancyWords * 4ull));
  auto lane_firsts = VEY_TRY(gpu_tables::shared_buffer(context, kLaneFirsts, 1));
  auto block_sums = VEY_TRY(gpu_tables::shared_buffer(context, kBlockSums, 1));
  auto totals = VEY_TRY(make_buffer(context, "sprite totals", kStorage, 16));
  auto draws = VEY_TRY(make_buffer(context, "sprite draws", kIndirect, 32));
  auto shade_dispatch = VEY_TRY(make_buffer(context, "sprite shade dispatch", kIndirect, 12));
  // Sized for the most puffs a frame may hold (149 MiB on lavapipe), of which a frame writes and
  // reads the rows of the puffs it keeps: without a fill, only rows ever written take memory.
  auto key_list = VEY_TRY(binding::uncleared_buffer(context, "sprite keys", kStorage, Subsystem::Mesh, keys * kKeyBytes));
  auto shades =
      VEY_TRY(binding::uncleared_buffer(context, "sprite shades", kStorage, Subsystem::Mesh, keys * kShadeBytes));
  auto tiles = VEY_TRY(make_buffer(context, "smoke tiles", kStorage, kTiles * kTileBytes));
  auto own_lights = VEY_TRY(gpu_tables::shared_buffer(context, kOwnLights, 1));
  // The values are positional, and neighbours such as totals, draws and shade_dispatch have the
  // same type, so a swapped pair would still compile.
  return Lists{std::move(occupancy), std::move(lane_firsts), std::move(block_sums), std::move(totals),
               std::move(draws),     std::move(shade_dispatch), std::move(key_list), std::move(shades),
               std::move(tiles),     std::move(own_lights),  0};
}

pass::Done Lists::grow(const pass::ContextView& context, std::uint32_t rings) {
  // Capacity never shrinks, and a ring count already covered costs no allocation.
  if (ring_capacity >= rings) return {};
  // Widened first, so the product is computed in 64 bits.
  const std::uint64_t lanes = std::uint64_t{rings} * kLanesPerRing;
  VEY_TRY(gpu_tables::grow(context, lane_firsts, kLaneFirsts, lanes));
  // Rounded up, so a partly filled last block still has its sum.
  VEY_TRY(gpu_tables::grow(context, block_sums, kBlockSums, ceil_div(lanes, kLanesPerBlock)));
  VEY_TRY(gpu_tables::grow(context, own_lights, kOwnLights, rings));
  // Recorded only once all three tables have grown. After a refusal the old value stands, and the
  // next call tries again.
  ring_capacity = rings;
  return {};
}

}  // namespace vey_render::smoke::sprites::lists
