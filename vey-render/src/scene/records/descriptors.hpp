#pragma once
// The scene's sixteen GPU tables: label, row bytes and usage. The ship and placed tables are the
// scene's own; the missile mirror, the firing books and the scene effects make the others when
// the scene opens, and each grows its own.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-render/src/gpu_tables/tables.hpp"

namespace vey_render::scene {

namespace usage {
using vk::BufferUsage::kCopyDst;
using vk::BufferUsage::kCopySrc;
using vk::BufferUsage::kStorage;
using vk::BufferUsage::kUniform;
}  // namespace usage

inline constexpr gpu_tables::TableDescriptor kShipTable{"ship table", 112, usage::kStorage | usage::kCopyDst};
inline constexpr gpu_tables::TableDescriptor kPlacedTable{"placed table", 48, usage::kStorage | usage::kCopyDst};
inline constexpr gpu_tables::TableDescriptor kPartBases{"part bases", 4, usage::kStorage | usage::kCopyDst};
inline constexpr gpu_tables::TableDescriptor kPartTargets{"part targets", 4, usage::kStorage | usage::kCopyDst};
inline constexpr gpu_tables::TableDescriptor kPartTable{"part table", 32, usage::kStorage | usage::kCopyDst | usage::kCopySrc};
// One 16-byte record in all.
inline constexpr gpu_tables::TableDescriptor kAimParams{"aim params", 16, usage::kUniform | usage::kCopyDst};
inline constexpr gpu_tables::TableDescriptor kMissileTable{"missile table", 160,
                                                     usage::kStorage | usage::kCopyDst | usage::kCopySrc};
inline constexpr gpu_tables::TableDescriptor kChainTable{"chain table", 192, usage::kStorage | usage::kCopyDst | usage::kCopySrc};
inline constexpr gpu_tables::TableDescriptor kMemberTable{"member table", 4, usage::kStorage | usage::kCopyDst | usage::kCopySrc};
inline constexpr gpu_tables::TableDescriptor kVolleySums{"volley sums", 32, usage::kStorage | usage::kCopyDst | usage::kCopySrc};
inline constexpr gpu_tables::TableDescriptor kBlastList{"blast list", 32, usage::kStorage | usage::kCopyDst | usage::kCopySrc};
inline constexpr gpu_tables::TableDescriptor kFiringTable{"firing table", 48, usage::kStorage | usage::kCopyDst};
inline constexpr gpu_tables::TableDescriptor kRoundLatches{"round latches", 32,
                                                     usage::kStorage | usage::kCopyDst | usage::kCopySrc};
// Nine 32-byte slots, each at the device's uniform offset alignment: see `mirror_params_rows`.
inline constexpr gpu_tables::TableDescriptor kMirrorParams{"mirror params", 32, usage::kUniform | usage::kCopyDst};
inline constexpr gpu_tables::TableDescriptor kRibbonRings{"ribbon rings", 32, usage::kStorage | usage::kCopyDst | usage::kCopySrc};
inline constexpr gpu_tables::TableDescriptor kClearedShipSlots{"cleared ship slots", 4, usage::kStorage | usage::kCopyDst};

inline constexpr std::size_t kMirrorParamSlots = 9;
// Ribbon samples kept per ship row.
inline constexpr std::uint64_t kRibbonRowsPerShip = 41;

// The descriptors in the order the scene lists them.
inline constexpr std::array<gpu_tables::TableDescriptor, 16> kSceneTables{
    kShipTable,  kPlacedTable, kPartBases,   kPartTargets, kPartTable,     kAimParams,    kMissileTable, kChainTable,
    kMemberTable, kVolleySums, kBlastList,   kFiringTable, kRoundLatches, kMirrorParams, kRibbonRings,  kClearedShipSlots};

// The bytes of "mirror params": nine slots of 32 bytes, each rounded up to `alignment`.
[[nodiscard]] constexpr std::uint64_t mirror_params_bytes(std::uint64_t alignment) {
  const std::uint64_t a = alignment == 0 ? 1 : alignment;
  return kMirrorParamSlots * ((kMirrorParams.row_bytes + a - 1) / a * a);
}

}  // namespace vey_render::scene
