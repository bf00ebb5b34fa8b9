#pragma once
// The scripted match of the first picture, on the "tiny" set's field "arena": a welcome with the
// frigate and station classes (frigates carry a launcher and turret point defence), then one batch
// with both stations at their field positions, three frigates before the camera (near, mid and
// far; the near one accelerating), two more frigates for the engines' effects (one pushing, one
// turning), a salvo of eight missiles from the near frigate at the mid one and a stray missile from
// the turning frigate; a second batch with what befell them since (of the salvo one burns out, one
// hits, one is shot down, and the mid frigate's turret fires at another; the stray ends in a flash
// at the picture's tick); the records that arrive on the way (two beams, the pushing frigate's
// ignition); and the camera shots the references are taken from.
//
//   const Shot shot = field_shot();
//   auto batch = field_batch(shot);       // at tick kBatchTick, after the welcome at kWelcomeTick
//   auto later = field_later_batch();     // once the first batch's salvo is in flight
//   CameraPose pose = shot.pose;
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/src/records.hpp"
#include "vey-render/src/face/records.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::first_picture {

inline constexpr std::string_view kField = "arena";
inline constexpr std::uint64_t kWelcomeTick = 10;
inline constexpr std::uint64_t kBatchTick = 20;
// The picture's instant: the frames walk up to it (field_match.hpp), then stand still there while
// the exposure adapts.
inline constexpr vey_render::view::RenderTime kRenderTime{40, 0.25f};

// A camera and where it puts the three frigates: ahead of the eye along its view, at these
// distances in metres, each moved sideways a little so that none hides another.
struct Shot {
  vey_render::view::CameraPose pose;
  std::vector<vey_shader_common::vec3> frigates;  // positions in metres: near, mid, far
  vey_render::overlay::Overlays overlays;  // handed to the scene once it holds the batch
  // Missiles launched out of sight, far behind the eye, with the salvo: how much smoke a frame
  // affords falls with the missiles the scene holds, whether they are seen or not.
  std::uint32_t crowd = 0;
};

// The crowd that brings the missiles held at the picture's instant to 2,000 (the salvo keeps six):
// from there on each smoke detail level draws the near salvo's smoke with its own puff spacing and
// thin limit, where up to 50 every level draws it alike.
inline constexpr std::uint32_t kCrowd = 1994;

// The field from far behind the rock, looking slightly up: both stations low left and right, the
// rock between them, the sun high in the picture, the frigates at 250 m, 2 km and 14 km (drawn as
// a mesh, an impostor and a dot at any MeshDistance level: the tier thresholds scale with it),
// with the fixture overlay over them.
[[nodiscard]] Shot field_shot();
// The field shot's frigates, seen from 110 m behind and above the near one's engine, on the sun's
// side.
[[nodiscard]] Shot close_frigate_shot();
// The close shot with kCrowd missiles more, flying away 3 km behind its eye.
[[nodiscard]] Shot close_crowd_shot();

[[nodiscard]] vey_protocol::Welcome field_welcome();
// The field shot's tactical overlay, as the viewer (player 1) sees it: own, friendly and enemy
// styles, class marks for the frigate and station classes, a held lock on the mid frigate, a lock
// half made on the far one, a screen ring and corner brackets on the stations, and two range
// rings with a ring of arrows around the near frigate.
[[nodiscard]] vey_render::overlay::Overlays field_overlays();
[[nodiscard]] std::vector<std::pair<std::uint64_t, vey_protocol::StreamRecord>> field_batch(const Shot& shot);
// Two beams of tick kBeamTick, applied when the frames' render time reaches that tick (a beam
// starts no earlier than the scene's time when it arrives), so that at kRenderTime they and the
// shield hit of the one have aged a tick: one with the shield flag from a frigate between the
// camera and the near one at the near one (it ends on the near one's shield and lights a hit
// there), one without from the near frigate at the far one (it runs on past beside it).
inline constexpr std::uint64_t kBeamTick = 39;
[[nodiscard]] std::vector<std::pair<std::uint64_t, vey_protocol::StreamRecord>> field_beams();
// The pushing frigate beside the mid one lights its engines at kIgnitionTick, applied when the
// frames' render time reaches that tick: at kRenderTime its plumes burn at full length while its
// ribbon has only its first sample, so the orange plumes do not lie under a bright pale ribbon.
inline constexpr std::uint64_t kIgnitionTick = 40;
[[nodiscard]] std::vector<std::pair<std::uint64_t, vey_protocol::StreamRecord>> field_ignition();
// Records of ticks after the salvo's launch and before kRenderTime; applied as a batch of their own
// after field_batch's, since a missile's end that arrives with its launch keeps it from flying.
[[nodiscard]] std::vector<std::pair<std::uint64_t, vey_protocol::StreamRecord>> field_later_batch();

}  // namespace vey_client::first_picture
