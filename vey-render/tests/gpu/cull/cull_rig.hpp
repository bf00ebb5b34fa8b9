/*
 * Puts the rows of one reference input on the device and describes them to the cull pass. The
 * constructor of `CullBuffers` uploads the tables, then `mesh` and `scene` pair those buffers with
 * row counts read from the input again, so both must be given the input the buffers were built
 * from. `need_of` works out the matching capacity on the CPU from the same rows, and `rows_of`
 * turns bytes read back into typed rows.
 */
#pragma once
// A cull pass on a device with a scene's rows, kind tables, parts and draw records in buffers, as
// the mesh pass and a scene would hold them: records one view and reads every output back.
#include <cstring>
#include <span>
#include <vector>

#include "vey-render/src/cull/pass.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/reference/cull_reference.hpp"

namespace vey_render::cull::test {

namespace vk = vey_render::vk;

// The copy destination use is what lets `holding` fill a buffer through the queue; the copy source
// use lets its contents be copied out again.
inline constexpr std::uint32_t kRigUsage = vk::BufferUsage::kStorage | vk::BufferUsage::kCopySrc | vk::BufferUsage::kCopyDst;

// A buffer holding `rows` (at least `min_bytes`, zeros after the rows).
template <class T>
vk::Buffer holding(const vk::Device& device, const char* label, const std::vector<T>& rows, std::uint32_t usage = kRigUsage,
                   std::uint64_t min_bytes = 16) {
  // The minimum keeps an empty table from asking for a zero-sized buffer: no rows give 16 bytes of
  // zeros, and three 4-byte rows give 16 bytes with the last 4 zero.
  const std::uint64_t bytes = std::max<std::uint64_t>(rows.size() * sizeof(T), min_bytes);
  vk::Buffer buffer = device.create_buffer({label, bytes, usage});
  std::vector<std::byte> filled(bytes);
  if (!rows.empty()) std::memcpy(filled.data(), rows.data(), rows.size() * sizeof(T));
  device.queue().write_buffer(buffer, 0, filled);
  return buffer;
}

// `bytes` must hold at least `count` rows, as nothing here checks it. Copying rather than casting
// means the bytes need no particular alignment for T.
template <class T>
std::vector<T> rows_of(std::span<const std::byte> bytes, std::size_t count) {
  std::vector<T> rows(count);
  if (count) std::memcpy(rows.data(), bytes.data(), count * sizeof(T));
  return rows;
}

// The buffers of one scene and its kinds.
struct CullBuffers {
  vk::Buffer view, params, ships, placed, missiles, chains, aim, bases, targets, parts;
  vk::Buffer kinds, tiers, groups, poses, arcs, draws, visible;
  // The capacity of `visible` in rows of 48 bytes, after the raise to at least one.
  std::uint64_t visible_rows = 0;

  // `params` and `aim` are only allocated here, so their contents have to be written separately
  // before a pass reads them.
  CullBuffers(const vk::Device& device, const reference::CullInput& in, std::uint64_t visible_rows_)
      : view(holding(device, "view", std::vector{in.view}, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst)),
        params(device.create_buffer({"cull params", 144, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst})),
        ships(holding(device, "ship table", in.ships)),
        placed(holding(device, "placed table", in.placed)),
        missiles(holding(device, "missile table", in.missiles)),
        chains(holding(device, "chain table", in.chains)),
        aim(device.create_buffer({"aim params", 16, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst})),
        bases(holding(device, "part bases", in.part_bases)),
        targets(holding(device, "part targets", in.part_targets)),
        parts(holding(device, "part table", in.parts)),
        kinds(holding(device, "kind rows", in.kinds)),
        tiers(holding(device, "kind tiers", in.tiers)),
        groups(holding(device, "mount groups", in.groups)),
        poses(holding(device, "model poses", in.poses)),
        arcs(holding(device, "mount arcs", in.arcs)),
        draws(holding(device, "mesh draws", in.draws)),
        visible(device.create_buffer({"visible", std::max<std::uint64_t>(visible_rows_, 1) * 48, kRigUsage})),
        visible_rows(std::max<std::uint64_t>(visible_rows_, 1)) {}

  // The last kind is passed as the fallback, so `in.kinds` must not be empty: the subtraction
  // would wrap.
  [[nodiscard]] MeshTables mesh(const reference::CullInput& in, std::uint64_t install_number = 1) const {
    return {kinds,
            tiers,
            groups,
            poses,
            arcs,
            draws,
            visible,
            in.kinds.size(),
            in.tiers.size(),
            in.draws.size(),
            static_cast<std::uint32_t>(in.kinds.size() - 1),
            install_number};
  }
  [[nodiscard]] SceneTables scene(const reference::CullInput& in) const {
    return {ships,         placed,          missiles,          chains,
            aim,           bases,           targets,           parts,
            in.ships.size(), in.placed.size(), in.missiles.size(), in.aim.part_count};
  }
};

// The need of a scene: every row, its counted instances and their entry bounds.
inline CullNeed need_of(const reference::CullInput& in) {
  std::vector<scene::InstanceCount> counts;
  // Kind words are the kind's index plus one, with 0 for none. Ships are counted even when `live`
  // is 0.
  for (const auto& s : in.ships)
    if (s.kind_word != 0) counts.push_back({s.kind_word - 1, 1});
  for (const auto& p : in.placed)
    if (p.kind_word != 0) counts.push_back({p.kind_word - 1, 1});
  // The missile mirror's counts: each missile of a salvo by its salvo's kind.
  std::vector<scene::InstanceCount> missiles;
  for (const auto& m : in.missiles) {
    // Chain words are also one-based: with 8 chains, word 8 reads the last one and word 9 is
    // skipped.
    if (m.chain_word == 0 || m.chain_word > in.chains.size()) continue;
    const std::uint32_t kind = in.chains[m.chain_word - 1].kind_word;
    if (kind != 0) missiles.push_back({kind - 1, 1});
  }
  const auto per = entries_per_kind(in.kinds, in.groups);
  return CullNeed::of(in.ships.size(), in.placed.size(), in.missiles.size(), counts, missiles, per,
                      static_cast<std::uint32_t>(in.kinds.size() - 1));
}

using vey_render::test::build_jobs;

}  // namespace vey_render::cull::test
