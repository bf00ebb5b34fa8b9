#pragma once
// A resource's cost ladder: one rung per cost row that caps a knob below the starting quality.
// Stepping down takes the next cap of the knob whose cap saves most for its worth; stepping up
// releases the last cap of the knob whose cap saves least for its worth.
//
//   Ladder gpu(table.gpu, start);
//   if (auto rung = gpu.down(units)) gpu.rungs[rung->index].taken = true;
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "vey-client/src/play/governor/table.hpp"

namespace vey_client::play::governor::ladder {

struct Rung {
  std::variant<table::PerUnit, vey_render::quality::Bytes> cost;
  float worth = 1.0f;
  vey_render::quality::Knob knob = vey_render::quality::Knob::RenderScale;
  vey_render::quality::Level level;
  bool taken = false;

  // Seconds for a time cost (the first unit count in millions), bytes for a memory cost.
  [[nodiscard]] double cost_of(const table::Units& units) const;
};

// The rung a ladder chose.
struct Chosen {
  std::size_t index = 0;
  vey_render::quality::Knob knob = vey_render::quality::Knob::RenderScale;
  vey_render::quality::Level level;
  double cost = 0.0;
};

class Ladder {
 public:
  Ladder() = default;
  // One rung per row whose level is below the starting quality's level of its knob, in row order.
  template <class Cost>
  Ladder(const std::vector<table::CostRow<Cost>>& rows, const vey_render::quality::Quality& start) {
    for (const auto& row : rows) {
      if (row.level < start[row.knob]) rungs.push_back({row.cost, row.worth, row.knob, row.level, false});
    }
  }

  // Among each knob's next cap down (its untaken rungs of the highest level), the largest ratio;
  // the later rung on a tie.
  [[nodiscard]] std::optional<Chosen> down(const table::Units& units) const;
  // Among each knob's last cap taken (its taken rungs of the lowest level), the smallest ratio;
  // the earlier rung on a tie.
  [[nodiscard]] std::optional<Chosen> up(const table::Units& units) const;
  // Removes the rung at `index`; an index beyond the ladder does nothing.
  void remove(std::size_t index);

  std::vector<Rung> rungs;
};

}  // namespace vey_client::play::governor::ladder
