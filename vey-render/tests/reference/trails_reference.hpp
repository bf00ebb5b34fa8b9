#pragma once
// A CPU model of the trail pool's kernels for one scene, written from their rules rather than
// from the programs: a ring keeps its joints as a plain list, admission sorts the wants by bucket
// and slot, and a free ring is taken lowest first. Which ring a want gets may differ from the
// GPU's, so results compare as multisets of rings; the shared maths (motion at a time, motor
// factor, octahedral pair, seed, bucket, nozzle turn) is the one text both run.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shader-common/src/trails.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::smoke::trails::reference {

struct ModelRing {
  vey_shader_common::GridPos origin{};
  std::uint32_t base_tick = 0;
  std::uint32_t seed = 0;
  std::uint32_t flags = 0;
  std::uint32_t owner = 0;
  std::uint32_t owner_launch = 0;
  float release_time = 0.0f;
  vey_shader_common::TrailJoint head{};
  std::vector<vey_shader_common::TrailJoint> joints;  // oldest first
};

struct ModelMirror {
  std::span<const vey_shader_common::MissileRow> missiles;
  std::span<const vey_shader_common::ChainRow> chains;
  std::span<const vey_shader_common::KindRow> kinds;
};

class TrailModel {
 public:
  // One recording at `time` with P rings and W owner slots (each only ever grows).
  void frame(const ModelMirror& mirror, view::RenderTime time, std::uint32_t rings, std::uint32_t owners,
             const std::array<std::uint32_t, 32>& smoke, const vey_shader_common::View& view);

  std::vector<std::optional<ModelRing>> rings;
  std::vector<std::uint32_t> owners;  // by slot: the model's ring + 1
  std::array<std::uint32_t, 32> histogram{};
  vey_shader_common::TrailCounts counts{};

 private:
  std::optional<view::RenderTime> last_;
};

}  // namespace vey_render::smoke::trails::reference
