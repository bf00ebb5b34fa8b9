#pragma once
// The sprite lists: the ten storage buffers the smoke kernels and draws share, one set for the
// renderer, all counted under `Mesh`.
//
//   Lists lists = VEY_TRY(Lists::make(context, key_capacity(device)));
//   VEY_TRY(lists.grow(context, rings));   // lane firsts, block sums and own lights for `rings`
//
// | label                   | row                    | at first                    | growth             |
// |-------------------------|------------------------|-----------------------------|--------------------|
// | "smoke occupancy"       | u32                    | 2,305 words                 | fixed              |
// | "sprite lane firsts"    | u32                    | 1                           | 32 rows a ring     |
// | "sprite block sums"     | two u32                | 1                           | a row per 64 lanes |
// | "sprite totals"         | four u32               | 1                           | fixed              |
// | "sprite draws"          | two indirect draws     | 32 bytes (also INDIRECT)    | fixed              |
// | "sprite shade dispatch" | three u32              | 12 bytes (also INDIRECT)    | fixed              |
// | "sprite keys"           | two u32                | key capacity                | fixed              |
// | "sprite shades"         | 48 bytes               | key capacity                | fixed              |
// | "smoke tiles"           | 800 bytes              | 2,304 tiles                 | fixed              |
// | "smoke own lights"      | 48 bytes               | 1                           | a row per ring     |
//
// The keys and shades are made uncleared (`binding::uncleared_buffer`): the kernels write every row
// a frame reads before reading it. Growth re-makes a buffer at exactly the rows asked, without
// copying: the lists are rebuilt by the kernels every frame. The ring capacity only grows, and only when all three grew.
#include <cstdint>
#include <expected>

#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/gpu_tables/tables.hpp"
#include "vey-render/src/pass/pass_common.hpp"

namespace vey_render::smoke::sprites::lists {

inline constexpr std::uint32_t kTiles = 64 * 36;
inline constexpr std::uint32_t kOccupancyWords = kTiles + 1;  // every tile, then the whole view
inline constexpr std::uint32_t kLanesPerRing = 32;
inline constexpr std::uint32_t kLanesPerBlock = 64;
inline constexpr std::uint64_t kKeyBytes = 8;
inline constexpr std::uint64_t kShadeBytes = 48;
inline constexpr std::uint64_t kTileBytes = 800;
inline constexpr std::uint64_t kOwnLightBytes = 48;
// The most bytes one storage binding of the shades may span, whatever the device allows.
inline constexpr std::uint64_t kShadeBindingCeiling = 128ull << 20;

inline constexpr gpu_tables::TableDescriptor kLaneFirsts{"sprite lane firsts", 4, vk::BufferUsage::kStorage};
inline constexpr gpu_tables::TableDescriptor kBlockSums{"sprite block sums", 8, vk::BufferUsage::kStorage};
inline constexpr gpu_tables::TableDescriptor kOwnLights{"smoke own lights", kOwnLightBytes, vk::BufferUsage::kStorage};

// The most puffs a frame may hold: the shade rows one storage binding can address, at most 128 MiB
// of them. Fixed by the device, not by the quality levels.
[[nodiscard]] std::uint32_t key_capacity(std::uint64_t max_storage_binding_bytes);

struct Lists {
  binding::TrackedBuffer occupancy, lane_firsts, block_sums, totals, draws, shade_dispatch, keys, shades, tiles,
      own_lights;
  std::uint32_t ring_capacity = 0;

  // The ten buffers in table order, the keys and shades at `key_capacity` rows (at least one); the
  // first refusal is returned and what was made before it is released.
  [[nodiscard]] static pass::Made<Lists> make(const pass::ContextView& context, std::uint32_t key_capacity);

  // Makes room for `rings` rings: lane firsts, block sums, own lights, in that order. The first
  // refusal is returned; the buffers grown before it keep their size and the ring capacity stays,
  // so a later frame retries.
  [[nodiscard]] pass::Done grow(const pass::ContextView& context, std::uint32_t rings);
};

}  // namespace vey_render::smoke::sprites::lists
