#pragma once
// The quality governor: after each presented frame it is handed the frame's report and may turn
// the drawing quality down or up, or ask the spoke for another bit rate, so that a match runs at
// what the machine sustains.
//
//   Governor governor = Governor::make({}, fitted_ceiling, kTargetFps);   // off; nothing turns it on
//   if (governor.is_on()) verdict = governor.given(drawn, decode_time, now);
//   draw_at(smaller(ceiling, verdict->quality));  send_with_view(verdict->request);
//
// It keeps one-second windows of the frame's CPU time, each view's GPU time, the memory in use,
// the GPU time of the stages each inner lever acts on, and the session's decode time. Each frame,
// in order: the clock advances; a change of watching empties the windows; old samples expire; new
// samples are held; each resource counts its frames over the limit and its headroom; the pending
// turn is judged; then one decision: a step down of the resource over its limit for three frames
// (several at once when it is far over: a panic), or a step up of one with three seconds of
// headroom. A step down is judged a second later and undone when it saved too little; the lever
// undone may not go below its old level for a while. Every turn and judgement is logged
// (thinking.hpp); after any turn every window starts again and the GPU's skip three samples.
//
// The governed quality never exceeds the starting quality; the governor never fails: absent
// figures mean no limit, no measure or no action.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "vey-client/src/play/governor/history.hpp"
#include "vey-client/src/play/governor/ladder.hpp"
#include "vey-client/src/play/governor/resource.hpp"
#include "vey-client/src/play/governor/steps.hpp"
#include "vey-client/src/play/governor/table.hpp"
#include "vey-client/src/play/governor/thinking.hpp"
#include "vey-render/src/face/quality.hpp"

namespace vey_render::gpu {
struct Drawn;
}

namespace vey_client::play::governor {

using history::Duration;
using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::uint16_t kTargetFps = 60;

struct GovernorTuning {
  std::uint32_t window_ms = 1000;               // every window's length; full after this long
  float panic_factor = 1.5f;                    // a panic when the recent samples all exceed limit × this
  std::uint32_t judge_after_ms = 1000;          // a turn is judged no earlier than this
  std::uint32_t settle_ms = 3000;               // a lever settles, and headroom must last, this long
  double headroom_fraction = 0.9;               // a step up only while predicted below limit × this
  double keep_fraction = 0.5;                   // a step is kept when it saved this share of its promise
  std::uint32_t render_scale_hold_ms = 30000;   // the floor after an undone render-scale step
  std::uint32_t mesh_distance_hold_ms = 120000; // the floor after an undone mesh-distance step
  double memory_fraction = 0.9;                 // the memory limit's share of the memory budget
  double decode_share = 0.25;                   // the bit rate is cut only above this share of the frame
  double budget_factor = 0.5;                   // each bit-rate step halves (down) or doubles (up)
  std::uint32_t budget_max_bps = 4'000'000;     // at or above: no request; assumed while none is made
  std::uint32_t budget_min_bps = 250'000;       // the lowest request
  std::uint16_t over_needed = 3;                // over frames before a step down; samples that decide a panic
  std::uint16_t panic_steps = 3;                // steps a panic takes at most
  std::uint8_t percentile = 90;                 // a window's high value
  std::uint16_t target_fps = kTargetFps;        // the frame budget is 1 s / this
};

// The last turn, waiting to be judged.
struct PendingTurn {
  Step step;
  std::uint8_t was = 0;  // an inner step's lever level before it, to turn back to
  double before = 0.0;   // the judging window's median when the turn was taken
  double effect = 0.0;   // the predicted saving
  table::Units units{};
  std::uint8_t judge = kUnjudged;  // 0 or 1: the report's timing flag (both judged); 2: not judged
  Resource resource = Resource::Cpu;
  Duration taken_at{0};

  static constexpr std::uint8_t kUnjudged = 2;
};

// What the play root keeps of a turn: the bit rate to ask for and the quality to draw at.
struct Verdict {
  std::optional<std::uint32_t> request;
  vey_render::quality::Quality quality;
};

class Governor {
 public:
  // Every knob of `ceiling` clamped to its highest level is the starting quality; the ladders come
  // from `table`. Built off and watching, with empty windows and no request.
  [[nodiscard]] static Governor make(const table::CostTable& table, const vey_render::quality::Quality& ceiling,
                                     std::uint16_t target_fps);

  [[nodiscard]] bool is_on() const { return on_; }
  // For tests and a later switch; the play root never calls it.
  void set_on(bool on) { on_ = on; }

  // One presented frame: its report, the session's decode time since the previous one (none: the
  // player doesn't watch the window) and its instant. Gives the governed quality and request.
  [[nodiscard]] Verdict given(const vey_render::gpu::Drawn& report, std::optional<Duration> decode, Instant now);

  // The step down or up of a resource (none when its window is empty or no lever can move).
  [[nodiscard]] std::optional<Step> down(Resource r, bool panic) const;
  [[nodiscard]] std::optional<Step> up(Resource r) const;
  // Applies a step to the levers.
  void take(Resource r, const Step& step);
  // Whether an inner lever can't usefully go further: not lowered below its knob's effective level,
  // and settled or held by a floor.
  [[nodiscard]] bool inner_sat(inner::Inner i) const;
  // The lever the turn log shows for a step about to be taken.
  [[nodiscard]] thinking::Lever lever(const Step& step) const;
  // Removes a rung from a resource's ladder; an index beyond it does nothing.
  void ladder_remove(Resource r, std::size_t index);

  // The starting quality lowered by every taken rung.
  [[nodiscard]] vey_render::quality::Quality effective() const;
  [[nodiscard]] const vey_render::quality::Quality& start() const { return start_; }
  [[nodiscard]] std::uint64_t frames() const { return frame_; }
  [[nodiscard]] const InnerLever& lever_of(inner::Inner i) const { return inner_[static_cast<std::size_t>(i)]; }
  [[nodiscard]] const history::Window& window(Resource r) const { return windows_[static_cast<std::size_t>(r)]; }

 private:
  enum class Judged : std::uint8_t { GoOn, Wait, Undone };
  enum class Action : std::uint8_t { Down, Panic, Up };

  explicit Governor(const vey_render::quality::Quality& start) : start_(start) {}

  [[nodiscard]] history::Window& window_of(Resource r) { return windows_[static_cast<std::size_t>(r)]; }
  [[nodiscard]] const history::Window& inner_window(inner::Inner i) const {
    return inner_windows_[static_cast<std::size_t>(i)];
  }
  [[nodiscard]] history::Window& inner_window_of(inner::Inner i) { return inner_windows_[static_cast<std::size_t>(i)]; }
  [[nodiscard]] InnerLever& lever_state(inner::Inner i) { return inner_[static_cast<std::size_t>(i)]; }
  [[nodiscard]] double frame_budget() const;
  [[nodiscard]] Duration ms(std::uint32_t count) const { return std::chrono::milliseconds(count); }
  [[nodiscard]] std::optional<double> limit(Resource r) const;
  [[nodiscard]] std::optional<double> high(const history::Window& w) const { return w.high(tuning_.percentile); }
  [[nodiscard]] bool floor_holds(const InnerLever& lever) const;

  void watch(bool watching_now);
  void sample(const vey_render::gpu::Drawn& report, std::optional<Duration> decode);
  void count(Resource r);
  [[nodiscard]] Judged judge();
  // `timing`: the report's timing flag, which a judged turn keeps.
  void decide(std::uint8_t timing);
  [[nodiscard]] std::optional<Action> over_or_panic(Resource r) const;
  void act(Resource r, Action action, std::uint8_t timing);
  void stepped(PendingTurn turn);
  void log(thinking::TurnKind kind, Resource r, std::optional<thinking::Lever> lever, double predicted,
           std::optional<double> measured) const;
  [[nodiscard]] thinking::Measures measures(Resource r) const;

  std::optional<double> memory_limit_;
  std::array<history::Window, kResourceCount> windows_;
  std::array<history::Window, inner::kInnerCount> inner_windows_;
  history::Window decode_window_;
  std::array<ladder::Ladder, kResourceCount> ladders_;
  BitBudget budget_;
  std::array<InnerLever, inner::kInnerCount> inner_;
  Duration clock_{0};
  std::optional<Instant> last_present_;
  std::uint64_t frame_ = 0;
  std::array<std::uint64_t, kResourceCount> over_frames_{};
  std::array<std::optional<Duration>, kResourceCount> headroom_since_{};
  std::optional<PendingTurn> pending_;
  vey_render::quality::Quality start_;
  GovernorTuning tuning_;
  bool on_ = false;
  bool watching_ = true;
  table::Units units_{};  // the report's unit counts, which the ladders price against
};

}  // namespace vey_client::play::governor
