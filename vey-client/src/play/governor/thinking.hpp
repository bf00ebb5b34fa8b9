#pragma once
// The governor's turn log: every turn it takes and every judgement of one is logged as
// "the governor turned" with the `Turn` and the `Measures` of the three resources.
//
//   {"frame":412,"kind":"Down","resource":"Gpu",
//    "lever":{"MeshDistance":{"bias":1.409999966621399,"from":5,"to":4}},
//    "why":{"measured":null,"measures":{…},"predicted":2.5}}
//
// Times are in milliseconds and memory in MiB; `headroom_s` is in seconds.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "vey-client/src/play/governor/resource.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/face/quality.hpp"

namespace vey_client::play::governor::thinking {

inline constexpr std::string_view kTurned = "the governor turned";
inline constexpr std::string_view kResumes = "the governor resumes: the player watches its window";
inline constexpr std::string_view kHolds = "the governor holds: the player doesn't watch its window";

// `Down`, `Panic` and `Up` are turns taken; `Undo`, `Kept` and `Unjudged` are judgements of a step
// down a second or more after it: it saved too little and was turned back, it saved at least half
// of what it promised, or its measurement can't be trusted (the window didn't fill, the surface
// changed size, or the frame got slower by more than the step was to save) and it stays.
enum class TurnKind : std::uint8_t { Down, Panic, Up, Undo, Kept, Unjudged };
[[nodiscard]] std::string_view name(TurnKind kind);
inline auto describe(TurnKind k) { return vey_common::error::describing::unit_variant(name(k)); }

namespace lever {
struct RenderScale {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  float scale = 0.0f;
};
struct MeshDistance {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  float bias = 0.0f;
};
struct Apply {
  vey_render::quality::Knob knob = vey_render::quality::Knob::RenderScale;
  std::uint8_t cap = 0;
};
struct Lift {
  vey_render::quality::Knob knob = vey_render::quality::Knob::RenderScale;
  std::uint8_t cap = 0;
};
struct Budget {
  std::optional<std::uint32_t> request_bps;
};
inline auto describe(const RenderScale& l) {
  using namespace vey_common::error::describing;
  return variant("RenderScale", field("from", l.from), field("to", l.to), field("scale", l.scale));
}
inline auto describe(const MeshDistance& l) {
  using namespace vey_common::error::describing;
  return variant("MeshDistance", field("from", l.from), field("to", l.to), field("bias", l.bias));
}
inline auto describe(const Apply& l) {
  using namespace vey_common::error::describing;
  return variant("Apply", field("knob", l.knob), field("cap", l.cap));
}
inline auto describe(const Lift& l) {
  using namespace vey_common::error::describing;
  return variant("Lift", field("knob", l.knob), field("cap", l.cap));
}
inline auto describe(const Budget& l) {
  using namespace vey_common::error::describing;
  return variant("Budget", field("request_bps", l.request_bps));
}
}  // namespace lever

// The lever a turn moved, as the log names it.
using Lever = std::variant<lever::RenderScale, lever::MeshDistance, lever::Apply, lever::Lift, lever::Budget>;

// A resource's window and limit when a turn is logged.
struct Measures {
  std::optional<float> median;
  std::optional<float> high;
  std::optional<float> limit;  // none for `Memory` without a memory budget
  std::uint64_t over_frames = 0;
  float headroom_s = 0.0f;
};
inline auto describe(const Measures& m) {
  using namespace vey_common::error::describing;
  return record("Measures", field("median", m.median), field("high", m.high), field("limit", m.limit),
                field("over_frames", m.over_frames), field("headroom_s", m.headroom_s));
}

struct Why {
  Measures measures;               // of the turn's resource
  float predicted = 0.0f;          // the step's effect, or for `Up` its predicted value
  std::optional<float> measured;   // the saving a judgement measured
};
inline auto describe(const Why& w) {
  using namespace vey_common::error::describing;
  return record("Why", field("measures", w.measures), field("predicted", w.predicted), field("measured", w.measured));
}

struct Turn {
  std::uint64_t frame = 0;
  TurnKind kind = TurnKind::Down;
  Resource resource = Resource::Cpu;
  std::optional<Lever> lever;
  Why why;
};
inline auto describe(const Turn& t) {
  using namespace vey_common::error::describing;
  return record("Turn", field("frame", t.frame), field("kind", t.kind), field("resource", t.resource),
                field("lever", t.lever), field("why", t.why));
}

// Logs the turn with the measures of every resource, in `kAllResources` order.
void log_turn(const Turn& turn, const std::array<Measures, kResourceCount>& measures);

}  // namespace vey_client::play::governor::thinking
