#pragma once
// The steps the governor may take and the state of the levers they turn.
//
//   Inner   set the mesh distance or the render scale one level down or up
//   Apply   take a rung of a cost ladder: its knob is capped at its level
//   Lift    release a taken rung
//   Budget  make the bit-rate request this one (none: no request), remembering `base`
//
// Each step carries its `effect`: for a step down the saving it is predicted to bring (seconds for
// `Cpu` and `Gpu`, bytes for `Memory`); for a step up the value the resource's high value is
// predicted to reach.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "vey-client/src/play/governor/history.hpp"
#include "vey-client/src/play/governor/resource.hpp"
#include "vey-render/src/face/quality.hpp"

namespace vey_client::play::governor {

namespace step {
struct Inner {
  inner::Inner inner = inner::Inner::MeshDistance;
  std::uint8_t level = 0;
};
struct Apply {
  std::size_t index = 0;
  vey_render::quality::Knob knob = vey_render::quality::Knob::RenderScale;
  vey_render::quality::Level level;
};
struct Lift {
  std::size_t index = 0;
  vey_render::quality::Knob knob = vey_render::quality::Knob::RenderScale;
  vey_render::quality::Level level;
};
struct Budget {
  std::optional<std::uint32_t> request;  // bits per second
  double base = 0.0;                     // seconds: the median decode time when the first cut was made
};
}  // namespace step

struct Step {
  std::variant<step::Inner, step::Apply, step::Lift, step::Budget> kind;
  double effect = 0.0;
};

// An inner lever: its level, when it last changed and, after an undone step, the floor it may not
// go below until `floor_until`.
struct InnerLever {
  std::uint8_t level = 0;
  history::Duration changed_at{0};
  std::uint8_t floor = 0;
  std::optional<history::Duration> floor_until;
};

// The bit-rate request that travels with the camera view.
struct BitBudget {
  std::optional<std::uint32_t> request;
  double base = 0.0;
};

}  // namespace vey_client::play::governor
