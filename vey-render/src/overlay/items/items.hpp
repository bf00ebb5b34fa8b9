#pragma once
// The overlay items of a view: the client's entries turned, once a frame, into the 112-byte rows
// the item kernel draws from, with their targets resolved against the scene as it stands.
//
//   std::vector<OverlayItem> rows;                       // kept by the view, reused every frame
//   items(*scene.part<overlay::SceneOverlays>().overlays(), targets_of(scene), ship_rows, request.time, rows);
//
// Entries come first, in list order (a path gives one item per leg; a hologram request gives
// none), then, when the spoke anchor resolves, a ring item per range ring and the bearing ticks.
// Entry kind → item kind: 0 → 0, 1 → 1, 2 → 2, 3 → 4, 4 → 3, 5…11 → the same; see items.cpp
// for the words each carries.
#include <cstdint>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "vey-render/src/overlay/items/targets.hpp"
#include "vey-render/src/overlay/kept/overlays.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::overlay::items {

using vey_shader_common::OverlayItem;
using vey_shader_common::OverlayStyle;

// The colour of the bearing ticks: white at alpha 13.
inline constexpr std::uint32_t kBearingColour = 0x0DFFFFFFu;

// The style record of an item or hologram: colour, width, the flags as bits 0-2, 0.
[[nodiscard]] OverlayStyle style_record(const Style& style);

// How far a lock being made has come at `now`, in [0, 1]: 1 when its duration is not positive.
// Tick differences are signed, so an end before its start gives 1 and a start after `now` gives 0.
[[nodiscard]] float lock_progress(const LockTimes& times, view::RenderTime now);

// Appends the bearing ticks around `spoke`: ceil(360 ÷ step) ticks at 0, step, 2 × step, …
// degrees, none for step 0.
void spoke_bearings(const BearingTicks& ticks, const vey_shader_common::Anchor& spoke, std::vector<OverlayItem>& out);

// Replaces `out` with the view's items in order.
void items(const Overlays& overlays, const SceneTargets& scene, std::uint32_t ship_rows, view::RenderTime now,
           std::vector<OverlayItem>& out);

}  // namespace vey_render::overlay::items
