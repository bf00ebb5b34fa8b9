#pragma once
// The overlay description the client hands to the renderer once it changes: what the tactical
// overlay of one scene shows. Targets are named by id and resolved against the scene's rows every
// frame, so an entry follows its ship, missile or volley without the client knowing GPU rows.
//
//   Overlays overlays;
//   overlays.entries.push_back({target::Ship{ship}, entry::Halo{{kWhite, 2.0f}}});
//   overlays.entries.push_back({target::Ship{ship}, entry::Lock{style, LockTimes{since, made_at}}});
//   overlays.class_marks = {ClassMark{std::nullopt, 5.0f, 0, 0}};
//   gpu.set_overlays(scene, overlays);
//
// The entry kind is the index of its alternative in `OverlayKind` (0 to 12), the number the items
// and the programs know it by. `==` compares floats as numbers, the client's "did it change" test;
// the scene's own test of the class marks compares their bits (`same_class_marks`, kept.hpp).
#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "protocol/src/ids.hpp"
#include "protocol/src/teams.hpp"
#include "shader-common/src/units.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::overlay {

using vey_protocol::MissileId;
using vey_protocol::PlayerId;
using vey_protocol::ShipId;
using vey_protocol::Team;
using vey_shader_common::GridPos;

// What an entry is drawn at: an anchor request. One that the scene does not hold this frame (a
// ship that left, a missile no longer live, an index beyond the placed objects) makes no item.
namespace target {
struct Fixed {  // a position on the grid
  GridPos position{0, 0, 0};
  friend bool operator==(const Fixed&, const Fixed&) = default;
};
struct Ship {  // a ship with a live row
  ShipId id;
  friend bool operator==(const Ship&, const Ship&) = default;
};
struct Missile {  // a live missile, by its row in the mirror's missile table
  MissileId id;
  friend bool operator==(const Missile&, const Missile&) = default;
};
struct Chain {  // a held chain, by one of its missile ids: drawn at its volley's mean place
  MissileId id;
  friend bool operator==(const Chain&, const Chain&) = default;
};
struct Placed {  // a placed object (a rock) by its index among the placed rows
  std::uint32_t index = 0;
  friend bool operator==(const Placed&, const Placed&) = default;
};
}  // namespace target
using AnchorRequest = std::variant<target::Fixed, target::Ship, target::Missile, target::Chain, target::Placed>;

// How a mark is drawn: packed RGBA (red in the low byte), line width in overlay pixels and the
// three style flags, in order (bits 0, 1 and 2 of the mark flags).
struct Style {
  std::uint32_t colour = 0;
  float width = 0.0f;
  bool dashed = false;        // the first flag
  bool never_dimmed = false;  // the second: keeps its full alpha where the scene hides it
  bool pulsing = false;       // the third
  friend bool operator==(const Style&, const Style&) = default;
};

// A lock being made: from `start` to `end`, its progress taken at the frame's render time.
struct LockTimes {
  view::RenderTime start{0, 0.0f};
  view::RenderTime end{0, 0.0f};
  friend bool operator==(const LockTimes&, const LockTimes&) = default;
};

// The thirteen entry kinds, in kind order. Lengths are metres, sizes overlay pixels.
namespace entry {
struct Ring {  // 0: a circle in space around the target, in the plane normal to `normal`
  std::array<float, 3> normal{0.0f, 1.0f, 0.0f};
  Style style;
  float radius = 0.0f;
  // Which way its arrow heads point: 0 along normal × (p − T), 2 none, anything else the other way.
  std::uint8_t code = 0;
  friend bool operator==(const Ring&, const Ring&) = default;
};
struct ScreenRing {  // 1: a ring of max(radius, on-screen radius + margin) pixels
  Style style;
  float radius_px = 0.0f;
  float margin_px = 0.0f;
  friend bool operator==(const ScreenRing&, const ScreenRing&) = default;
};
struct Line {  // 2: a segment to a second target that stops `short_of` short of it
  AnchorRequest to;
  Style style;
  float short_of = 0.0f;
  friend bool operator==(const Line&, const Line&) = default;
};
struct Arrow {  // 3: a segment of `length` from the target along `direction` (normalised here)
  std::array<float, 3> direction{};
  Style style;
  float length = 0.0f;
  friend bool operator==(const Arrow&, const Arrow&) = default;
};
struct Path {  // 4: legs from the target through each point
  std::vector<GridPos> points;
  Style style;
  friend bool operator==(const Path&, const Path&) = default;
};
struct DropLine {  // 5: a line down (or up) to the level of the overlay's target, with a dot
  Style style;
  friend bool operator==(const DropLine&, const DropLine&) = default;
};
struct Dot {  // 6: a ring of `size_px`, crossed by bars of half-length `cross_px` when given
  Style style;
  float size_px = 0.0f;
  std::optional<float> cross_px;
  friend bool operator==(const Dot&, const Dot&) = default;
};
struct Halo {  // 7: four corner brackets around the target
  Style style;
  friend bool operator==(const Halo&, const Halo&) = default;
};
struct Pointers {  // 8: four turning arrow heads pointing at the target
  Style style;
  friend bool operator==(const Pointers&, const Pointers&) = default;
};
struct Lock {  // 9: a lock mark, held (no times) or being made
  Style style;
  std::optional<LockTimes> making;
  friend bool operator==(const Lock&, const Lock&) = default;
};
struct Chevron {  // 10: a chevron above the target; blinking when `flag` is 1
  Style style;
  std::uint8_t flag = 0;
  friend bool operator==(const Chevron&, const Chevron&) = default;
};
struct Badge {  // 11: a small dot beside the target's class mark
  Style style;
  friend bool operator==(const Badge&, const Badge&) = default;
};
struct Hologram {  // 12: a wireframe of a ship class at the target, drawn, not an item
  std::uint16_t class_number = 0;
  std::array<float, 4> orientation{0.0f, 0.0f, 0.0f, 1.0f};  // rotation quaternion x, y, z, w
  Style style;
  friend bool operator==(const Hologram&, const Hologram&) = default;
};
}  // namespace entry

using OverlayKind = std::variant<entry::Ring, entry::ScreenRing, entry::Line, entry::Arrow, entry::Path,
                                 entry::DropLine, entry::Dot, entry::Halo, entry::Pointers, entry::Lock,
                                 entry::Chevron, entry::Badge, entry::Hologram>;
inline constexpr std::size_t kHologramKind = 12;
static_assert(std::variant_size_v<OverlayKind> == 13);
static_assert(std::is_same_v<std::variant_alternative_t<kHologramKind, OverlayKind>, entry::Hologram>);

// One entry of the overlay list.
struct Overlay {
  AnchorRequest target;
  OverlayKind kind;
  friend bool operator==(const Overlay&, const Overlay&) = default;
};

// A ring around the spoke point, in the horizontal plane.
struct RangeRing {
  float radius = 0.0f;  // metres
  Style style;
  friend bool operator==(const RangeRing&, const RangeRing&) = default;
};

// Ticks around the spoke point every `step_degrees` (0: none), each running from `from` to `to`
// metres out.
struct BearingTicks {
  std::uint16_t step_degrees = 0;
  float from = 0.0f;
  float to = 0.0f;
  friend bool operator==(const BearingTicks&, const BearingTicks&) = default;
};

// The overlay mark of one ship class.
struct ClassMark {
  // Points in overlay pixels around the mark's centre, +y along the ship's heading; only the first
  // kMaxOutline are used.
  std::optional<std::vector<std::array<float, 2>>> outline;
  float size = 0.0f;  // overlay pixels
  std::uint16_t class_number = 0;
  std::uint8_t flag = 0;
  friend bool operator==(const ClassMark&, const ClassMark&) = default;
};
inline constexpr std::size_t kMaxOutline = 16;

struct Overlays {
  std::vector<Overlay> entries;
  std::vector<RangeRing> rings;
  std::vector<ClassMark> class_marks;
  AnchorRequest spoke;  // the point the rings and bearing ticks surround
  std::optional<BearingTicks> bearings;
  std::optional<AnchorRequest> target;  // the view's current target; drop lines reach its level
  std::optional<PlayerId> viewer;       // none: no ship is the viewer's own
  Team team = Team::Alpha;              // the viewer's
  Style own;
  Style friendly;
  Style enemy;
  std::optional<float> leader_s;  // velocity leaders of this many seconds; none: no leaders
  bool class_icons = false;
  bool drop_lines = false;
  bool path_editing = false;  // straight drop lines instead of arcs
  friend bool operator==(const Overlays&, const Overlays&) = default;
};

}  // namespace vey_render::overlay
