#pragma once
// The lights pass worked out on the CPU, from the same shared light maths as the kernels but by
// other algorithms: every source built in order, a sort-based selection (by key descending, then
// source word; the first `cap`, and none of the threshold's second-level bin when it holds more
// than 2048 lights), then the large ones first and the others by (depth code, source), and the
// z-bins, tile levels and final masks filled one light and one tile at a time.
#include <array>
#include <cstdint>
#include <vector>

#include "shader-common/src/rounds.hpp"

namespace vey_render::lights::reference {

namespace sc = vey_shader_common;

// Everything the kernels read, as the buffers hold it.
struct LightsInput {
  sc::View view{};
  sc::CullParams cull{};
  sc::LightParams params{};
  sc::EffectParams effect{};
  sc::RoundParams rounds{};
  std::vector<sc::ShipRow> ships;
  std::vector<sc::Pose> poses;
  std::vector<sc::MissileRow> missiles;
  std::vector<sc::ChainRow> chains;
  std::vector<sc::FiringRow> firings;
  std::vector<sc::RoundLatch> latches;
  std::vector<sc::BeamEntry> beams;    // up to 4096 are read
  std::vector<sc::BlastEntry> blasts;  // up to 8192 are read
  std::vector<std::uint32_t> decisions;  // five words an object
  std::vector<sc::KindRow> kinds;
  std::vector<sc::EffectKindRow> effect_kinds;
};

// What shading reads.
struct LightsOutput {
  std::uint32_t large = 0;  // counter 6
  std::uint32_t other = 0;  // counter 7
  std::vector<sc::Light> lights;  // large + other, in final order
  std::array<sc::LightZBin, sc::kDepthCodes> zbins{};
  std::vector<std::uint32_t> masks;  // kTiles × kMaskWords
  std::vector<std::uint32_t> tile_words;  // occupancy, then the level sets
};

// Every source's candidate, in source order (engines, missiles, rounds, beams, blasts).
[[nodiscard]] std::vector<sc::LightCandidate> candidates(const LightsInput& in);
// The kept candidates in final order and the count of large ones among them.
[[nodiscard]] std::vector<sc::LightCandidate> select(std::vector<sc::LightCandidate> all, std::uint32_t cap,
                                                     std::uint32_t& large);
[[nodiscard]] LightsOutput run(const LightsInput& in);

}  // namespace vey_render::lights::reference
