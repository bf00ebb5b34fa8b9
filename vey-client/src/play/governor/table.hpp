#pragma once
// The cost table: what capping one quality knob at one level is measured to save, per resource.
// The play root builds the governor with an empty table, so every ladder starts and stays empty.
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "vey-render/src/face/quality.hpp"

namespace vey_client::play::governor::table {

// The six unit counts of a frame report: the surface's pixel count, then five that are always 0.
inline constexpr std::size_t kUnitCount = 6;
using Units = std::array<std::uint32_t, kUnitCount>;

// A time cost that grows with one of the unit counts.
struct PerUnit {
  std::chrono::duration<double> cost{0.0};  // per unit: per million pixels for the first count
  std::uint8_t unit = 0;                    // which unit count, 0 to 5
};

// `cost` is a `PerUnit` for `Cpu` and `Gpu`, the bytes saved for `Memory`.
template <class Cost>
struct CostRow {
  Cost cost;
  float worth = 1.0f;  // how much the capped knob is worth to the picture; a rung's ratio is cost ÷ worth
  vey_render::quality::Knob knob = vey_render::quality::Knob::RenderScale;
  vey_render::quality::Level level;  // the cap
};

struct CostTable {
  std::vector<CostRow<PerUnit>> cpu;
  std::vector<CostRow<PerUnit>> gpu;
  std::vector<CostRow<vey_render::quality::Bytes>> memory;
};

}  // namespace vey_client::play::governor::table
