#pragma once
// A scene's trail pool on the GPU: the rings and their joints (read by the smoke sprites), the
// owner slot of each missile row and the scratch lists of one frame's admission. Every buffer is
// counted under the memory line's Mesh account.
//
// | buffer      | label           | row      | growth                          |
// |-------------|-----------------|----------|---------------------------------|
// | rings       | "trail rings"   | 80 bytes | power of two, contents copied   |
// | joints      | "trail joints"  | 32 bytes | power of two, contents copied   |
// | owners      | "trail owners"  | u32      | power of two, contents copied   |
// | wants, free list, ring blocks, slot blocks | "trail scratch" | u32 | exact, not copied |
//
// Ring r (`TrailRing`, shader-common/src/trail_records.hpp) owns joint rows 32r to 32r + 31; its
// stored joint k (0 = the oldest) is row 32r + (head + k) mod 32. The free list holds, for each
// block of 64 rings, the two-word mask of its free rings (words 2b and 2b + 1), which `assign`
// searches for the free ring of a rank instead of a list that a dispatch of its own would write.
#include <cstdint>
#include <expected>

#include "vey-render/src/gpu_tables/tables.hpp"
#include "vey-render/src/vk/device.hpp"

namespace vey_render::smoke::trails {

inline constexpr std::uint32_t kKeptUsage =
    vk::BufferUsage::kStorage | vk::BufferUsage::kCopySrc | vk::BufferUsage::kCopyDst;
inline constexpr gpu_tables::TableDescriptor kRings{"trail rings", 80, kKeptUsage};
inline constexpr gpu_tables::TableDescriptor kJoints{"trail joints", 32, kKeptUsage};
inline constexpr gpu_tables::TableDescriptor kOwners{"trail owners", 4, kKeptUsage};
inline constexpr gpu_tables::TableDescriptor kScratch{"trail scratch", 4, vk::BufferUsage::kStorage};
inline constexpr std::uint32_t kJointsPerRing = 32;

struct Pool {
  gpu_tables::Table rings;
  gpu_tables::Table joints;
  gpu_tables::Table owners;
  gpu_tables::Table wants;
  gpu_tables::Table free_list;
  gpu_tables::Table ring_blocks;
  gpu_tables::Table slot_blocks;

  // One ring, its 32 joints, one owner slot and one row of each scratch list; the first refusal
  // ends the making.
  [[nodiscard]] static std::expected<Pool, memory::OutOfBudget> make(const pass::ContextView& context);
};

}  // namespace vey_render::smoke::trails
