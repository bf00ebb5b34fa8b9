/*
 * Chooses the rung to take or release next but marks nothing: the caller sets taken through the
 * returned index. Each knob is first narrowed to its next level, so its caps go on and come off in
 * order; the knobs then compete by cost per worth at the given unit counts. Removing a rung shifts
 * the later ones, so an index found before that is stale.
 */
#include "vey-client/src/play/governor/ladder.hpp"

#include "vey-client/src/play/governor/history.hpp"

namespace vey_client::play::governor::ladder {

namespace {

constexpr double kPixelsPerUnit = 1'000'000.0;

double ratio(const Rung& rung, const table::Units& units) {
  return rung.cost_of(units) / static_cast<double>(rung.worth);
}

// Whether `rung` is its knob's candidate among the rungs whose `taken` is `taken`: the highest
// level of them (down) or the lowest (up).
bool candidate(const std::vector<Rung>& rungs, const Rung& rung, bool taken) {
  // Rungs of equal level don't rule each other out; their ratios decide.
  for (const Rung& other : rungs) {
    if (other.taken != taken || other.knob != rung.knob) continue;
    if (taken ? other.level < rung.level : other.level > rung.level) return false;
  }
  return true;
}

}  // namespace

double Rung::cost_of(const table::Units& units) const {
  if (const auto* bytes = std::get_if<vey_render::quality::Bytes>(&cost)) return static_cast<double>(bytes->value);
  const auto& per_unit = std::get<table::PerUnit>(cost);
  // A unit without a count prices at 0 instead of reading past the array.
  if (per_unit.unit >= units.size()) return 0.0;
  double count = units[per_unit.unit];
  // At 0.002 s per unit, 2,500,000 counts as 2.5 and costs 0.005 s.
  if (per_unit.unit == 0) count /= kPixelsPerUnit;
  return per_unit.cost.count() * count;
}

std::optional<Chosen> Ladder::down(const table::Units& units) const {
  std::optional<Chosen> best;
  std::int64_t best_key = 0;
  for (std::size_t i = 0; i < rungs.size(); ++i) {
    const Rung& rung = rungs[i];
    if (rung.taken || !candidate(rungs, rung, false)) continue;
    const std::int64_t key = history::total_order_key(ratio(rung, units));
    // Keys can be negative, so an empty best, not a key of 0, marks the start.
    if (!best || key >= best_key) {
      best = Chosen{i, rung.knob, rung.level, rung.cost_of(units)};
      best_key = key;
    }
  }
  return best;
}

std::optional<Chosen> Ladder::up(const table::Units& units) const {
  std::optional<Chosen> best;
  std::int64_t best_key = 0;
  for (std::size_t i = 0; i < rungs.size(); ++i) {
    const Rung& rung = rungs[i];
    if (!rung.taken || !candidate(rungs, rung, true)) continue;
    const std::int64_t key = history::total_order_key(ratio(rung, units));
    // Strict here but not in down: with rungs 1 and 4 of two knobs tied, down takes 4 first and up
    // releases 1 first, so the last taken returns first.
    if (!best || key < best_key) {
      best = Chosen{i, rung.knob, rung.level, rung.cost_of(units)};
      best_key = key;
    }
  }
  return best;
}

void Ladder::remove(std::size_t index) {
  if (index < rungs.size()) rungs.erase(rungs.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace vey_client::play::governor::ladder
