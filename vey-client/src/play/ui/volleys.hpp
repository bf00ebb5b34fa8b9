#pragma once
// The volleys shown this frame: the live volleys the renderer read back from the GPU (a frame
// late), brought forward to the render time and joined with their facts from the picture; and the
// words and ordered rows through which the panels show them.
//
//   std::swap(ui.watch.volleys, kept.volleys);                     // last frame's list
//   volleys::shown(read_back, read_back_time, time, view, ui.watch.volleys, &kept);   // "ui.volleys"
//   volleys::rows(ui.watch.volleys, view, eye, sub_step, focus, rows);         // rows kept by the caller
//   volleys::nearest_rows(ui.watch.volleys, view, eye, sub_step, focus, 12, room, rows);  // the first 12
//   volleys::title(volley)                                   // "Volley ×12"
//
// A volley the picture has no facts for is not shown; a read-back count of 0 never is. Unknown
// ships and classes are named "a ship". Main thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shader-common/src/glsl.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/picture/missiles.hpp"
#include "vey-client/src/play/ui/kept_text.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-render/src/face/readbacks.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {

// One volley shown this frame.
struct ShownVolley {
  // From `Missiles::volley`: the launcher ship or only its class, the target, the team, and the
  // first live missile (which a facing aimed at the volley names).
  picture::Volley facts;
  vey_protocol::MissileId missile;  // the missile that stands for the volley: its item
  vey_shader_common::GridPos place;
  vey_shader_common::vec3 velocity;  // m/s
  std::uint16_t count = 0;           // never 0
};

// One row of the overview panel's volleys.
struct VolleyRow {
  std::optional<vey_protocol::ShipId> launcher;
  std::optional<vey_protocol::ClassId> launcher_class;  // when only the launcher's class is known
  vey_protocol::MissileId missile;
  vey_protocol::ShipId target;
  std::uint32_t shown = 0;  // its volley's index in the shown volleys the rows were made from
  pass::Premul colour;  // the side colour
  float distance = 0;   // metres from the eye
  std::uint16_t count = 0;
  bool ours = false;     // the viewer has a team and it is the volley's
  bool focused = false;  // the volley is the focus item
};

}  // namespace vey_client::play::ui

namespace vey_client::play::ui::volleys {

inline constexpr std::string_view kOurs = "ours";
inline constexpr std::string_view kEnemy = "enemy";
inline constexpr std::string_view kRoute = "{} → {}";
inline constexpr std::string_view kArrow = " → ";  // between the route's names, as `kRoute` has it
inline constexpr std::string_view kSub = "{} · {} · {} · {:.0f} m/s";
inline constexpr std::string_view kVolley = "Volley";
inline constexpr std::string_view kTimes = "×{}";
inline constexpr std::string_view kTitle = "{} {}";

// The volleys shown last frame and the stamp of the picture's held chains their facts were read
// under (`Missiles::chains_stamp`): while the stamp stays, a volley shown again takes its facts
// from here rather than from the chains. The frame keeps it, and swaps its list with the shown.
struct KeptFacts {
  std::vector<ShownVolley> volleys;
  std::optional<std::uint64_t> stamp;
};

// The read-back volleys that the picture knows, in the read-back's order, each moved on by its
// velocity over the time from the read-back's render time to `now` (left at its read-back place
// when that leaves the grid); into `made` (emptied first), whose room the frame keeps. With `kept`,
// the facts come from it where it holds them, and it takes the stamp they hold under.
void shown(std::span<const vey_render::missiles::Volley> read_back, vey_render::view::RenderTime read_back_time,
           vey_render::view::RenderTime now, const PictureView& view, std::vector<ShownVolley>& made,
           KeptFacts* kept = nullptr);
// One row per shown volley, nearest the eye first (floats in their total order), then by missile
// id; into `made` (emptied first), kept by the caller. Only the first `ordered` rows are put in
// that order (a panel orders no more rows than it can show); the rest follow in no set order.
void rows(std::span<const ShownVolley> shown, const PictureView& view, vey_shader_common::GridPos eye,
          vey_shader_common::vec3 eye_offset, const std::optional<Item>& focus, std::vector<VolleyRow>& made,
          std::size_t ordered = SIZE_MAX);
// What `rows` orders a volley's row by, and the volley's index in the shown volleys. `order` is
// the distance's bits laid out so that integers compare as the floats' total order.
struct RowKey {
  std::int32_t order = 0;
  std::uint32_t shown = 0;
  vey_protocol::MissileId missile;
  float distance = 0;
};
// A volley as `nearest_rows` keyed it: its missile and its place.
struct KeyedVolley {
  vey_protocol::MissileId missile;
  vey_shader_common::GridPos place;
};
// Room for `nearest_rows`, kept by the caller from frame to frame: the keys, and the key of the
// last call's farthest row, where the next call first splits its keys (volleys move little from
// one frame to the next). Any key there gives the same rows; a near one gives them sooner.
//
// The leading keys are a pure function of the volleys' missiles and places in their order, the
// eye, its offset (to the bit) and how many are ordered: the room keeps what they were ordered
// from, and a call that asks the same again (a still frame) takes them as they are. The rows are
// made anew from them each call, since what else a row says (side, colour, focus) is read then.
struct NearestRoom {
  std::vector<RowKey> keys;
  std::optional<RowKey> cut;
  std::vector<KeyedVolley> keyed;  // the volleys the leading keys were ordered from
  vey_shader_common::GridPos eye{};
  vey_shader_common::vec3 eye_offset{0.0f, 0.0f, 0.0f};
  std::optional<std::size_t> ordered;  // how many keys lead in order; none before a first call
};
// The rows of the `count` volleys `rows` puts first, in its order and the same to the bit, made
// without the rows of the others, into `made` (emptied first) with `room`.
void nearest_rows(std::span<const ShownVolley> shown, const PictureView& view, vey_shader_common::GridPos eye,
                  vey_shader_common::vec3 eye_offset, const std::optional<Item>& focus, std::size_t count,
                  NearestRoom& room, std::vector<VolleyRow>& made);
// How many of the volleys are at the viewer's own ships from another side; none while the viewer
// has no team.
[[nodiscard]] std::size_t inbound(std::span<const ShownVolley> shown, const PictureView& view);
// "{launcher} → {target}": the launcher ship's name, or its class's name when only that is known.
[[nodiscard]] std::string route(const picture::Volley& facts, vey_protocol::ShipId target, const PictureView& view);
// The same written into `room`, kept there until its next `clear`.
[[nodiscard]] std::string_view route(const picture::Volley& facts, vey_protocol::ShipId target, const PictureView& view,
                                     KeptText& room);
// "{ours|enemy} · {route} · {distance} · {speed} m/s".
[[nodiscard]] std::string sub(const ShownVolley& volley, float distance, const PictureView& view);
// "Volley ×{count}".
[[nodiscard]] std::string title(const ShownVolley& volley);

}  // namespace vey_client::play::ui::volleys
