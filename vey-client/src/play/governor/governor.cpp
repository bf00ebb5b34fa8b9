/*
 * Steers picture quality from the measured CPU time, GPU time and memory of each drawn frame.
 * `given` runs once per frame: it advances an internal clock, records samples into sliding
 * windows, counts how long each resource has been over its limit or had headroom, judges the last
 * turn and only then may decide on a new one. `decide` picks a resource and an action, `act`
 * carries it out, and `stepped` clears the evidence and leaves the turn pending. Windows, holds
 * and waits are all measured on the internal clock, which is the sum of the present intervals.
 */
#include "vey-client/src/play/governor/governor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vey-common/src/logging/log.hpp"
#include "vey-render/src/face/frame.hpp"

namespace vey_client::play::governor {

VEY_LOG_TARGET("vey_client::play::governor");

namespace {

using vey_render::quality::Knob;
using Seconds = std::chrono::duration<double>;

// The GPU windows drop this many samples after a turn or a resume: frames already in flight were
// drawn at the old quality.
constexpr std::uint64_t kSkipAfterTurn = 3;
constexpr double kMsPerSecond = 1000.0;
constexpr double kMibPerByte = 1.0 / (1024.0 * 1024.0);

// The stages of a view's frame that the render scale acts on (the scene to the bloom), and the one
// the mesh distance acts on.
constexpr std::size_t kFirstScaledStage = static_cast<std::size_t>(vey_render::quality::Stage::Scene);
// The range is walked by number, so the stages to be scaled must stay contiguous in the Stage
// enum.
constexpr std::size_t kLastScaledStage = static_cast<std::size_t>(vey_render::quality::Stage::Exposure);
constexpr std::size_t kMeshStage = static_cast<std::size_t>(vey_render::quality::Stage::Scene);

// The room left is compared before adding, so the sum stops at the maximum instead of overflowing.
// `a` must not be negative, or the subtraction itself could overflow.
Duration saturating_add(Duration a, Duration b) {
  if (b > Duration::max() - a) return Duration::max();
  return a + b;
}

double seconds(Duration d) { return Seconds(d).count(); }

std::optional<float> scaled(std::optional<double> value, double unit) {
  if (!value) return std::nullopt;
  return static_cast<float>(*value * unit);
}

std::size_t index(Resource r) { return static_cast<std::size_t>(r); }

}  // namespace

// The ceiling is clamped knob by knob, and the ladders and both inner levers start from that one
// result, so they agree before the first step.
Governor Governor::make(const table::CostTable& table, const vey_render::quality::Quality& ceiling,
                        std::uint16_t target_fps) {
  vey_render::quality::Quality start;
  for (const Knob k : vey_render::quality::kAllKnobs) start[k] = vey_render::quality::clamp(k, ceiling[k]);
  Governor g(start);
  g.tuning_.target_fps = target_fps;
  g.ladders_ = {ladder::Ladder(table.cpu, start), ladder::Ladder(table.gpu, start),
                ladder::Ladder(table.memory, start)};
  g.lever_state(inner::Inner::MeshDistance).level = start[Knob::MeshDistance].value;
  g.lever_state(inner::Inner::RenderScale).level = start[Knob::RenderScale].value;
  return g;
}

// A target of 60 gives about 16.7 ms. A target of 0 counts as 1, which avoids dividing by zero.
double Governor::frame_budget() const { return 1.0 / std::max<double>(tuning_.target_fps, 1.0); }

// Memory may have no limit; `count` then treats it as neither over nor with headroom.
std::optional<double> Governor::limit(Resource r) const {
  if (r == Resource::Memory) return memory_limit_;
  return frame_budget();
}

Verdict Governor::given(const vey_render::gpu::Drawn& report, std::optional<Duration> decode, Instant now) {
  // The clock: a present that goes back in time counts as no time.
  const Duration interval = last_present_
                                ? std::max(Duration{0}, std::chrono::duration_cast<Duration>(now - *last_present_))
                                : std::chrono::duration_cast<Duration>(Seconds(frame_budget()));
  // The first frame has no earlier present, so its interval was taken to be one frame budget.
  last_present_ = now;
  ++frame_;
  // Later steps compare against this clock, so it has to move before anything expires or is
  // sampled.
  clock_ = saturating_add(clock_, interval);
  // Watching, expiry and the samples.
  if (decode.has_value() != watching_) watch(decode.has_value());
  const Duration length = ms(tuning_.window_ms);
  for (auto& w : windows_) w.expire(clock_, length);
  for (auto& w : inner_windows_) w.expire(clock_, length);
  decode_window_.expire(clock_, length);
  // Only the pixel count is filled in. The zero entries compare as 0 > 0 in `judge` and so never
  // disqualify a turn.
  units_ = {report.pixels, 0, 0, 0, 0, 0};
  sample(report, decode);
  // Over frames and headroom.
  for (const Resource r : kAllResources) count(r);
  // Judge the pending turn; decide only when it neither waits nor was undone.
  // The device measures stage times exactly when it reports some.
  const std::uint8_t timing = report.stage_times.empty() ? 0 : 1;
  if (judge() == Judged::GoOn) decide(timing);
  // The governed quality.
  vey_render::quality::Quality q = effective();
  // The inner levers can only lower what the ladders allow: the smaller of the two levels wins.
  q[Knob::RenderScale].value = std::min(q[Knob::RenderScale].value, lever_of(inner::Inner::RenderScale).level);
  q[Knob::MeshDistance].value = std::min(q[Knob::MeshDistance].value, lever_of(inner::Inner::MeshDistance).level);
  return Verdict{budget_.request, q};
}

// Runs when decode times start or stop arriving. Both ways the timing windows restart, so samples
// from before a pause never mix with those after it.
void Governor::watch(bool watching_now) {
  if (watching_now) {
    VEY_INFO(thinking::kResumes, "frame"_f = frame_);
  } else {
    VEY_INFO(thinking::kHolds, "frame"_f = frame_);
  }
  const std::uint64_t skip = watching_now ? kSkipAfterTurn : 0;
  window_of(Resource::Cpu).restart(clock_, 0);
  window_of(Resource::Gpu).restart(clock_, skip);
  for (auto& w : inner_windows_) w.restart(clock_, skip);
  decode_window_.restart(clock_, 0);
  // Memory is left out because it is sampled with or without a decode time, so its window and
  // counts stay valid.
  for (const Resource r : {Resource::Cpu, Resource::Gpu}) {
    over_frames_[index(r)] = 0;
    headroom_since_[index(r)].reset();
  }
  watching_ = watching_now;
}

void Governor::sample(const vey_render::gpu::Drawn& report, std::optional<Duration> decode) {
  if (decode) {
    window_of(Resource::Cpu).push(clock_, seconds(report.cpu));
    // The renderer gives one set of stage times per frame whose timestamps arrived, its views added
    // up; each counts as one view here. Without timestamp queries there are none, so the mesh
    // distance never sees the zero samples an untimed device would give it.
    for (const auto& view : report.stage_times) {
      Duration total{0};
      for (const Duration d : view.stages) total = saturating_add(total, d);
      Duration scaled_stages{0};
      for (std::size_t s = kFirstScaledStage; s <= kLastScaledStage; ++s) {
        scaled_stages = saturating_add(scaled_stages, view.stages[s]);
      }
      // The GPU's cost is the sum over all stages, while the two inner levers below each get only
      // the stages they act on, so a step of theirs can be judged on its own effect.
      window_of(Resource::Gpu).push(clock_, seconds(total));
      inner_window_of(inner::Inner::MeshDistance).push(clock_, seconds(view.stages[kMeshStage]));
      inner_window_of(inner::Inner::RenderScale).push(clock_, seconds(scaled_stages));
    }
    decode_window_.push(clock_, seconds(*decode));
  }
  using Source = vey_render::gpu::FrameMemory::Source;
  // This stands outside the decode test, so memory is still watched while the timing samples are
  // on hold.
  window_of(Resource::Memory).push(clock_, static_cast<double>(report.memory.allocated));
  if (report.memory.source == Source::System) {
    // With a fraction of 0.5, for example, a working set of 8 GiB gives a limit of 4 GiB.
    memory_limit_ = static_cast<double>(report.memory.working_set) * tuning_.memory_fraction;
  } else {
    memory_limit_.reset();
  }
}

// Keeps two runs per resource: consecutive frames over the limit, and the moment since which a
// step up would fit. One frame that breaks the condition ends the run. Both need a full window, so
// nothing builds up right after a restart.
void Governor::count(Resource r) {
  const history::Window& w = window(r);
  const bool full = w.full(clock_, ms(tuning_.window_ms));
  const auto cap = limit(r);
  // The order of the tests matters: the high value and the limit are dereferenced only once the
  // window is full and a limit exists.
  if (full && cap && *high(w) > *cap) {
    ++over_frames_[index(r)];
  } else {
    over_frames_[index(r)] = 0;
  }
  const auto step = up(r);
  // With a limit of 16 ms and a fraction of 0.75, the step up counts as fitting while its effect
  // is under 12 ms.
  if (full && cap && step && step->effect < *cap * tuning_.headroom_fraction) {
    // Only the first frame of the run sets the time, so that `decide` can measure how long the
    // headroom has lasted.
    if (!headroom_since_[index(r)]) headroom_since_[index(r)] = clock_;
  } else {
    headroom_since_[index(r)].reset();
  }
}

// Compares the median after a turn with the one before it and keeps or undoes the step. Wait and
// Undone both stop `decide` for this frame; GoOn lets it run.
Governor::Judged Governor::judge() {
  if (!pending_) return Judged::GoOn;
  // The turn is taken out here, so each path that still has to wait must put it back.
  PendingTurn turn = *std::exchange(pending_, std::nullopt);
  const Duration judge_at = saturating_add(turn.taken_at, ms(tuning_.judge_after_ms));
  // An unjudged turn is no more than a pause: nothing new is decided until the judging time has
  // come.
  if (turn.judge == PendingTurn::kUnjudged) {
    if (clock_ >= judge_at) return Judged::GoOn;
    pending_ = turn;
    return Judged::Wait;
  }
  const auto* inner_step = std::get_if<step::Inner>(&turn.step.kind);
  // An inner step is measured on its own stages, any other step on its resource's whole window.
  const history::Window& w = inner_step ? inner_window(inner_step->inner) : window(turn.resource);
  const Duration length = ms(tuning_.window_ms);
  const bool full = w.full(clock_, length);
  // Waits for a full window, but at most two window lengths past the judging time. With a window
  // of 1000 ms and a judging delay of 2000 ms, it gives up once more than 4000 ms have passed
  // since the turn.
  if (clock_ < judge_at || (!full && clock_ <= saturating_add(judge_at, 2 * length))) {
    pending_ = turn;
    return Judged::Wait;
  }
  // Too few samples came in, so the step stands without a verdict.
  if (!full) {
    log(thinking::TurnKind::Unjudged, turn.resource, std::nullopt, turn.effect, std::nullopt);
    return Judged::GoOn;
  }
  // A surface that changed size by more than the share the step was to save moved the window by
  // itself. Compared without dividing: `before` is a median above 0 for every judged step.
  for (std::size_t i = 0; i < units_.size(); ++i) {
    const double now = units_[i];
    const double then = turn.units[i];
    // For a median of 10 ms and an effect of 1 ms the share is a tenth. Going from 1000 to 1120
    // pixels gives 1200 > 1000 and ends the judging; going to 1050 gives 500, and it goes on.
    if (std::abs(now - then) * turn.before > then * turn.effect) {
      log(thinking::TurnKind::Unjudged, turn.resource, std::nullopt, turn.effect, std::nullopt);
      return Judged::GoOn;
    }
  }
  const double measured = turn.before - *w.median();
  // The cost rose by more than the step was to save, so the load itself must have changed and the
  // step is not blamed. With an effect of 2 ms, going from 12 to 15 ms measures −3 and lands here.
  if (measured < -turn.effect) {
    log(thinking::TurnKind::Unjudged, turn.resource, std::nullopt, turn.effect, measured);
    return Judged::GoOn;
  }
  // With an effect of 2 ms and a keep fraction of 0.5, a saving of 1 ms or more keeps the step;
  // between −2 and 1 ms it is undone.
  if (measured >= turn.effect * tuning_.keep_fraction) {
    log(thinking::TurnKind::Kept, turn.resource, std::nullopt, turn.effect, measured);
    return Judged::GoOn;
  }
  // Undo: the step saved too little to be worth what it costs the picture.
  Step undo = turn.step;
  if (const auto* apply = std::get_if<step::Apply>(&turn.step.kind)) {
    undo.kind = step::Lift{apply->index, apply->knob, apply->level};
    // The lever is described for the log before `ladder_remove` changes the ladder it belongs to.
    log(thinking::TurnKind::Undo, turn.resource, lever(undo), turn.effect, measured);
    ladder_remove(turn.resource, apply->index);
  } else if (inner_step != nullptr) {
    undo.kind = step::Inner{inner_step->inner, turn.was};
    log(thinking::TurnKind::Undo, turn.resource, lever(undo), turn.effect, measured);
    // From here on the local `lever` hides the member function of that name, so the log call above
    // has to come first.
    InnerLever& lever = lever_state(inner_step->inner);
    const std::uint32_t hold = inner_step->inner == inner::Inner::RenderScale ? tuning_.render_scale_hold_ms
                                                                              : tuning_.mesh_distance_hold_ms;
    lever.level = turn.was;
    // The restored level also becomes the floor until the hold runs out, with a separate hold time
    // for each lever.
    lever.floor = turn.was;
    lever.floor_until = saturating_add(clock_, ms(hold));
    lever.changed_at = clock_;
  }
  // An undo is a change of quality too, so it goes through `stepped`, which clears the windows and
  // makes it the pending turn.
  stepped(PendingTurn{.step = undo, .resource = turn.resource});
  return Judged::Undone;
}

// Chooses how hard to step down, or none when nothing is left to lower. Panic needs the newest
// samples all far over: with a limit of 16 ms, a factor of 2 and 3 samples needed, the last three
// must each exceed 32 ms.
std::optional<Governor::Action> Governor::over_or_panic(Resource r) const {
  const history::Window& w = window(r);
  const auto cap = limit(r);
  // The empty test matters because all_of over no samples would be true and start a panic.
  if (cap && !w.empty()) {
    const double threshold = *cap * static_cast<double>(tuning_.panic_factor);
    const std::size_t recent = std::min<std::size_t>(tuning_.over_needed, w.size());
    const auto& held = w.held();
    const bool far_over = std::all_of(held.end() - static_cast<std::ptrdiff_t>(recent), held.end(),
                                      [&](const history::Held& h) { return h.value > threshold; });
    if (far_over && down(r, true)) return Action::Panic;
  }
  if (down(r, false)) return Action::Down;
  return std::nullopt;
}

// Takes at most one action per frame, stepping down before stepping up.
void Governor::decide(std::uint8_t timing) {
  const std::uint64_t needed = tuning_.over_needed;
  // Memory first: while it is over, nothing else moves until it has been over long enough.
  if (over_frames_[index(Resource::Memory)] > 0) {
    // When memory has no step left, this falls through so that the CPU and GPU are still governed.
    if (const auto action = over_or_panic(Resource::Memory)) {
      if (over_frames_[index(Resource::Memory)] >= needed) act(Resource::Memory, *action, timing);
      return;
    }
  }
  // The CPU or the GPU, whichever is further over its frame budget.
  const auto over = [&](Resource r) { return over_frames_[index(r)] >= needed && !window(r).empty(); };
  const bool cpu_over = over(Resource::Cpu);
  const bool gpu_over = over(Resource::Gpu);
  if (cpu_over || gpu_over) {
    Resource chosen = cpu_over ? Resource::Cpu : Resource::Gpu;
    if (cpu_over && gpu_over) {
      const double budget = frame_budget();
      // With highs of 20 ms for the CPU and 25 ms for the GPU, the GPU is chosen; a tie also goes
      // to the GPU.
      chosen = *high(window(Resource::Cpu)) / budget > *high(window(Resource::Gpu)) / budget ? Resource::Cpu
                                                                                             : Resource::Gpu;
    }
    // The other one, when it is over too: a resource with nothing left to lower (a bit rate at its
    // lowest, say) must not keep the other over its budget for good.
    const Resource other = chosen == Resource::Cpu ? Resource::Gpu : Resource::Cpu;
    for (const Resource r : {chosen, other}) {
      if (!over(r)) continue;
      if (const auto action = over_or_panic(r)) {
        act(r, *action, timing);
        return;
      }
    }
  }
  // A step down is near: don't step up meanwhile.
  if ((over_frames_[index(Resource::Cpu)] > 0 && down(Resource::Cpu, false)) ||
      (over_frames_[index(Resource::Gpu)] > 0 && down(Resource::Gpu, false))) {
    return;
  }
  // One step up, of the resource with lasting headroom, memory before the GPU before the CPU.
  for (const Resource r : {Resource::Memory, Resource::Gpu, Resource::Cpu}) {
    const auto& since = headroom_since_[index(r)];
    // The headroom must have lasted for the whole settle time without a break, which keeps a short
    // lull from raising the quality.
    if (over_frames_[index(r)] == 0 && since && clock_ - *since >= ms(tuning_.settle_ms)) {
      act(r, Action::Up, timing);
      return;
    }
  }
}

// Asks again for the step, since the decision carries only the kind of action. Each turn is logged
// before `take` and `stepped`, because the log reads the windows and counts that `stepped` clears.
void Governor::act(Resource r, Action action, std::uint8_t timing) {
  switch (action) {
    case Action::Down: {
      const auto step = down(r, false);
      if (!step) return;
      log(thinking::TurnKind::Down, r, lever(*step), step->effect, std::nullopt);
      const auto* inner_step = std::get_if<step::Inner>(&step->kind);
      // The old level is read before the step is taken, since an undo has to return to it.
      const std::uint8_t was = inner_step ? lever_of(inner_step->inner).level : 0;
      take(r, *step);
      // Only ladder applies and inner steps get a window to be judged on. Any other kind, or an
      // empty window, leaves the turn unjudged.
      const history::Window* w = nullptr;
      if (inner_step) w = &inner_window(inner_step->inner);
      if (std::holds_alternative<step::Apply>(step->kind)) w = &window(r);
      const bool judged = w != nullptr && !w->empty();
      // The median is copied into the turn here, because `stepped` restarts the window it comes
      // from.
      stepped(PendingTurn{.step = *step,
                          .was = was,
                          .before = judged ? *w->median() : 0.0,
                          .effect = step->effect,
                          .units = units_,
                          .judge = judged ? timing : PendingTurn::kUnjudged,
                          .resource = r});
      return;
    }
    case Action::Panic: {
      std::optional<Step> last;
      // Takes several steps in one frame without judging between them. Each is asked for afresh
      // because the one before may have changed what comes next, and the loop ends early when
      // nothing is left.
      for (std::uint16_t i = 0; i < tuning_.panic_steps; ++i) {
        const auto step = down(r, true);
        if (!step) break;
        log(thinking::TurnKind::Panic, r, lever(*step), step->effect, std::nullopt);
        take(r, *step);
        last = step;
      }
      // Only the last step is kept as the pending turn, so the whole batch shares one restart and
      // one wait.
      if (last) stepped(PendingTurn{.step = *last, .effect = last->effect, .units = units_, .resource = r});
      return;
    }
    case Action::Up: {
      const auto step = up(r);
      if (!step) return;
      log(thinking::TurnKind::Up, r, lever(*step), step->effect, std::nullopt);
      take(r, *step);
      stepped(PendingTurn{.step = *step, .effect = step->effect, .units = units_, .resource = r});
      return;
    }
  }
}

// Ends every turn by discarding evidence gathered at the old quality: windows, over counts and
// headroom times. The GPU and stage windows also skip the next few samples. The time of the turn
// is stamped here, so callers need not set it.
void Governor::stepped(PendingTurn turn) {
  for (const Resource r : kAllResources) window_of(r).restart(clock_, r == Resource::Gpu ? kSkipAfterTurn : 0);
  for (auto& w : inner_windows_) w.restart(clock_, kSkipAfterTurn);
  decode_window_.restart(clock_, 0);
  over_frames_.fill(0);
  headroom_since_.fill(std::nullopt);
  turn.taken_at = clock_;
  pending_ = turn;
}

// Gives a resource's numbers in readable units: 0.016 s becomes 16 ms, and 1048576 bytes become 1
// MiB. A missing value stays missing instead of turning into 0.
thinking::Measures Governor::measures(Resource r) const {
  const history::Window& w = window(r);
  const double unit = r == Resource::Memory ? kMibPerByte : kMsPerSecond;
  const auto& since = headroom_since_[index(r)];
  return thinking::Measures{
      .median = scaled(w.median(), unit),
      .high = scaled(high(w), unit),
      .limit = scaled(limit(r), unit),
      .over_frames = over_frames_[index(r)],
      .headroom_s = since ? static_cast<float>(seconds(clock_ - *since)) : 0.0f,
  };
}

void Governor::log(thinking::TurnKind kind, Resource r, std::optional<thinking::Lever> lever, double predicted,
                   std::optional<double> measured) const {
  // The prediction and the measured saving are in the resource's base unit, so they need the same
  // conversion as its measures.
  const double unit = r == Resource::Memory ? kMibPerByte : kMsPerSecond;
  const thinking::Turn turn{
      .frame = frame_,
      .kind = kind,
      .resource = r,
      .lever = std::move(lever),
      .why = {.measures = measures(r),
              .predicted = static_cast<float>(predicted * unit),
              .measured = scaled(measured, unit)},
  };
  // All three resources are logged with the turn, not only the one that moved, so that the choice
  // between them can be followed.
  thinking::log_turn(turn, {measures(Resource::Cpu), measures(Resource::Gpu), measures(Resource::Memory)});
}

}  // namespace vey_client::play::governor
