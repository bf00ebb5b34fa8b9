// The governor's steps: which lever each resource turns, by how much, and what it is predicted to
// change; and how a taken step moves the levers.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vey-client/src/play/governor/governor.hpp"
#include "vey-render/src/face/quality.hpp"

namespace vey_client::play::governor {

namespace {

using vey_render::quality::Knob;
using vey_render::quality::Level;

// Below this mesh-distance level (bias 1.0) only a floor left by an undone step lets it go.
constexpr std::uint8_t kMeshDistanceFloor = 3;
// The share of the mesh pass's time one mesh-distance level saves.
constexpr double kMeshDistanceSaving = 0.25;
// A step down of the GPU is worth taking when it saves this share of the GPU's median.
constexpr double kMinSavingShare = 0.1;

// Every lever other than the render scale maps to the mesh distance, so a third inner lever would
// need a case of its own here and in the choice of floor in `inner_sat`.
Knob knob_of(inner::Inner i) { return i == inner::Inner::RenderScale ? Knob::RenderScale : Knob::MeshDistance; }

double scale(std::uint8_t level) { return static_cast<double>(vey_render::pass::render_scale(level)); }

// Rounded half away from zero and kept within 32 bits; NaN gives 0.
std::uint32_t rounded_u32(double value) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  const double r = std::round(value);
  // Negated because every comparison with NaN is false: this way NaN takes the branch too, along
  // with zero and negatives.
  if (!(r > 0.0)) return 0;
  // The bound is tested before the cast, since converting a double beyond the target's range is
  // undefined.
  if (r >= static_cast<double>(kMax)) return kMax;
  return static_cast<std::uint32_t>(r);
}

}  // namespace

// Rungs only ever lower a knob, so the order of ladders doesn't matter and the lowest taken cap
// wins. With a start level of 5 and rungs taken at 4 and 3 the result is 3; lifting the rung at 3
// brings back 4, not 5.
vey_render::quality::Quality Governor::effective() const {
  vey_render::quality::Quality q = start_;
  for (const auto& ladder : ladders_) {
    for (const auto& rung : ladder.rungs) {
      if (rung.taken) q[rung.knob] = std::min(q[rung.knob], rung.level);
    }
  }
  return q;
}

// The floor lapses at `floor_until` itself, as the comparison is strict; with no time set there is
// no floor to hold.
bool Governor::floor_holds(const InnerLever& lever) const { return lever.floor_until && clock_ < *lever.floor_until; }

// Tells whether the next kind of lever may have its turn. A lever partway, above its floor yet
// below the cap, is never saturated. One at either end is, once `settle_ms` has passed since its
// last change, or at once while an undone step's floor holds.
bool Governor::inner_sat(inner::Inner i) const {
  const InnerLever& lever = lever_of(i);
  const std::uint8_t effective_level = effective()[knob_of(i)].value;
  const std::uint8_t l = std::min(lever.level, effective_level);
  const bool holds = floor_holds(lever);
  const std::uint8_t floor = holds ? lever.floor : (i == inner::Inner::RenderScale ? 0 : kMeshDistanceFloor);
  const bool lowered = l > floor && lever.level < effective_level;
  const bool settled = clock_ - lever.changed_at >= ms(tuning_.settle_ms);
  return !lowered && (settled || holds);
}

// Picks the next saving without moving anything; `take` does that. The CPU tries its ladder, then
// the bit rate. The GPU tries mesh distance, then render scale, then its ladder, and a panic skips
// mesh distance. An empty window gives no step, which also lets the GPU part read the median and
// high value unchecked.
std::optional<Step> Governor::down(Resource r, bool panic) const {
  const history::Window& w = window(r);
  if (w.empty()) return std::nullopt;
  const auto apply = [&](const std::optional<ladder::Chosen>& rung) -> std::optional<Step> {
    if (!rung) return std::nullopt;
    return Step{step::Apply{rung->index, rung->knob, rung->level}, rung->cost};
  };
  const double budget = frame_budget();
  switch (r) {
    case Resource::Cpu: {
      if (auto rung = apply(ladders_[0].down(units_))) return rung;
      const auto decode = decode_window_.median();
      if (!decode) return std::nullopt;
      // With no request in force the cut starts from the maximum.
      const std::uint32_t current = budget_.request.value_or(tuning_.budget_max_bps);
      if (tuning_.budget_min_bps < current && *decode > budget * tuning_.decode_share) {
        // With a factor of 0.75, a request of 8,000,000 becomes 6,000,000 and the predicted saving
        // is a quarter of the median decode time; the request never drops below `budget_min_bps`.
        const std::uint32_t request =
            std::max(tuning_.budget_min_bps, rounded_u32(static_cast<double>(current) * tuning_.budget_factor));
        // Only the first cut records the decode time; later cuts carry it along, so `up` can
        // predict the cost of dropping the request altogether.
        const double base = budget_.request ? budget_.base : *decode;
        return Step{step::Budget{request, base}, *decode * (1.0 - tuning_.budget_factor)};
      }
      return std::nullopt;
    }
    case Resource::Memory:
      return apply(ladders_[2].down(units_));
    case Resource::Gpu:
      break;
  }
  const double median = *w.median();
  const double gpu_high = *high(w);
  const double min_saving = median * kMinSavingShare;
  // A saving under the minimum still counts if it alone brings the high value back within budget.
  // With a median of 10 ms, a high of 16.9 and a budget of 16.7, saving 0.5 ms is under the 1 ms
  // minimum but reaches 16.4, so it is taken.
  const auto worth = [&](double s) {
    const bool rescue = gpu_high > budget && gpu_high - s < budget;
    return s > 0.0 && (s >= min_saving || rescue);
  };
  const vey_render::quality::Quality eff = effective();
  if (!panic) {
    const InnerLever& lever = lever_of(inner::Inner::MeshDistance);
    // Counts from the lower of cap and lever: with the lever at 5 and the cap at 4 the step goes
    // to 3, as setting 4 would change nothing in the picture.
    const std::uint8_t l = std::min(eff[Knob::MeshDistance].value, lever.level);
    const std::uint8_t floor = floor_holds(lever) ? lever.floor : kMeshDistanceFloor;
    const history::Window& mesh = inner_window(inner::Inner::MeshDistance);
    if (l > floor && !mesh.empty()) {
      const double s = *mesh.median() * kMeshDistanceSaving;
      if (worth(s)) return Step{step::Inner{inner::Inner::MeshDistance, static_cast<std::uint8_t>(l - 1)}, s};
    }
  }
  const InnerLever& lever = lever_of(inner::Inner::RenderScale);
  const std::uint8_t l = std::min(eff[Knob::RenderScale].value, lever.level);
  const std::uint8_t floor = floor_holds(lever) ? lever.floor : 0;
  // At its floor the render scale must have settled before a rung is taken. With room left but no
  // measurement, or too small a saving, the ladder is tried straight away.
  if (l <= floor) {
    if (!inner_sat(inner::Inner::RenderScale)) return std::nullopt;
  } else if (const history::Window& scaled = inner_window(inner::Inner::RenderScale); !scaled.empty()) {
    // The pass's time is taken to follow the pixel count, the square of the scale: going from 1.0
    // to 0.9 would save 1 - 0.81 = 0.19 of it.
    const double ratio = scale(l - 1) / scale(l);
    const double s = *scaled.median() * (1.0 - ratio * ratio);
    if (worth(s)) return Step{step::Inner{inner::Inner::RenderScale, static_cast<std::uint8_t>(l - 1)}, s};
  }
  return apply(ladders_[1].down(units_));
}

// Gives back in the reverse order of `down`: the bit rate before CPU rungs, and for the GPU rungs,
// then render scale, then mesh distance. While a request stands no CPU rung is lifted, even when
// there is no decode time to predict from.
std::optional<Step> Governor::up(Resource r) const {
  const history::Window& w = window(r);
  if (w.empty()) return std::nullopt;
  const double top = *high(w);
  const auto lift = [&](const std::optional<ladder::Chosen>& rung) -> std::optional<Step> {
    if (!rung) return std::nullopt;
    return Step{step::Lift{rung->index, rung->knob, rung->level}, top + rung->cost};
  };
  switch (r) {
    case Resource::Cpu: {
      if (!budget_.request) return lift(ladders_[0].up(units_));
      const auto decode = decode_window_.median();
      if (!decode) return std::nullopt;
      const std::uint32_t raised = rounded_u32(static_cast<double>(*budget_.request) / tuning_.budget_factor);
      // A raise that reaches the maximum drops the request instead of pinning it there, and the
      // decode time is predicted to return to `base`.
      if (raised >= tuning_.budget_max_bps) {
        return Step{step::Budget{std::nullopt, budget_.base}, top + budget_.base - *decode};
      }
      // Undoing a factor of 0.75 adds a third: a decode time of 6 ms is predicted to become 8.
      return Step{step::Budget{raised, budget_.base}, top + *decode * (1.0 / tuning_.budget_factor - 1.0)};
    }
    case Resource::Memory:
      return lift(ladders_[2].up(units_));
    case Resource::Gpu:
      break;
  }
  if (auto rung = lift(ladders_[1].up(units_))) return rung;
  const vey_render::quality::Quality eff = effective();
  const InnerLever& scale_lever = lever_of(inner::Inner::RenderScale);
  if (scale_lever.level < eff[Knob::RenderScale].value) {
    const std::uint8_t l = scale_lever.level;
    const history::Window& scaled = inner_window(inner::Inner::RenderScale);
    if (scaled.empty()) return std::nullopt;
    // `share` is a part of the time at the higher level, but the window was measured at the lower
    // one, hence the division by `1 - share`. For scales 0.9 and 1.0, a measured 8.1 ms grows by
    // 8.1 × 0.19 / 0.81 = 1.9 ms, to 10.
    const double ratio = scale(l) / scale(l + 1);
    const double share = 1.0 - ratio * ratio;
    return Step{step::Inner{inner::Inner::RenderScale, static_cast<std::uint8_t>(l + 1)},
                top + *scaled.median() * share / (1.0 - share)};
  }
  // The render scale is back at its cap here, so this only waits for it to settle before mesh
  // distance rises.
  if (!inner_sat(inner::Inner::RenderScale)) return std::nullopt;
  const InnerLever& mesh_lever = lever_of(inner::Inner::MeshDistance);
  if (mesh_lever.level < eff[Knob::MeshDistance].value) {
    const history::Window& mesh = inner_window(inner::Inner::MeshDistance);
    if (mesh.empty()) return std::nullopt;
    // The same conversion with a fixed share: 0.25 / 0.75 adds a third, so 3 ms becomes 4.
    return Step{step::Inner{inner::Inner::MeshDistance, static_cast<std::uint8_t>(mesh_lever.level + 1)},
                top + *mesh.median() * kMeshDistanceSaving / (1.0 - kMeshDistanceSaving)};
  }
  return std::nullopt;
}

void Governor::take(Resource r, const Step& step) {
  // `down` and `up` index the ladders with the literals 0, 1 and 2 for CPU, GPU and memory, which
  // must agree with the numbering of `Resource`.
  auto& ladder = ladders_[static_cast<std::size_t>(r)];
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, step::Inner>) {
          InnerLever& lever = lever_state(s.inner);
          lever.level = s.level;
          // Restarts the settling time that `inner_sat` checks.
          lever.changed_at = clock_;
        } else if constexpr (std::is_same_v<S, step::Apply> || std::is_same_v<S, step::Lift>) {
          // An index past the end of the ladder is ignored.
          if (s.index < ladder.rungs.size()) ladder.rungs[s.index].taken = std::is_same_v<S, step::Apply>;
        } else {
          budget_ = BitBudget{s.request, s.base};
        }
      },
      step.kind);
}

// `from` is read from the present levers, so ask before `take`: afterwards it would equal the
// step's own level.
thinking::Lever Governor::lever(const Step& step) const {
  return std::visit(
      [&](const auto& s) -> thinking::Lever {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, step::Inner>) {
          const std::uint8_t from = std::min(effective()[knob_of(s.inner)].value, lever_of(s.inner).level);
          if (s.inner == inner::Inner::RenderScale) {
            return thinking::lever::RenderScale{from, s.level, vey_render::pass::render_scale(s.level)};
          }
          return thinking::lever::MeshDistance{from, s.level, vey_render::cull::mesh_distance_bias(vey_render::quality::Level{s.level})};
        } else if constexpr (std::is_same_v<S, step::Apply>) {
          return thinking::lever::Apply{s.knob, s.level.value};
        } else if constexpr (std::is_same_v<S, step::Lift>) {
          return thinking::lever::Lift{s.knob, s.level.value};
        } else {
          return thinking::lever::Budget{s.request};
        }
      },
      step.kind);
}

void Governor::ladder_remove(Resource r, std::size_t index) { ladders_[static_cast<std::size_t>(r)].remove(index); }

}  // namespace vey_client::play::governor
