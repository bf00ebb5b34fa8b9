#pragma once
// The frame's drawn places: where the render scene draws each ship of the picture at the frame's
// render time, relative to the frame's eye, and its mark on the frame's screen, worked out once a
// frame. The separation, the groups, the hit test and the labels all place the same ships; once the
// frame lends its table to the picture view, `PictureView::drawn` and `screen_mark` read it instead
// of placing a ship again.
//
//   places.build(view, projection.view, time);       // after the frame's camera step
//   view.lend(&places);                              // until the frame's end, then view.lend(nullptr)
//   if (const auto* at = places.drawn_at(ship, origin, time)) …   // *at is what drawn() would give
//
// A question the table was not built for (another origin, camera view or render time, or a ship
// it does not list) gets none, and the asker places the ship itself: the answers are the same
// either way, the table only saves the work. It holds while the picture does not change, which is
// true within a frame (the play step changes the picture between frames). Main thread only.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/view.hpp"
#include "vey-client/src/play/picture/ships.hpp"
#include "vey-client/src/play/ui/screen_mark.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {

class PictureView;

class DrawnPlaces {
 public:
  // One ship of the picture's ship table, in id order.
  struct Entry {
    vey_protocol::ShipId ship;
    std::optional<picture::DrawnShip> drawn;  // as `PictureView::drawn` from the camera's origin
    std::optional<ScreenMark> mark;           // as `screen_mark` through the camera
    // In the picture with a motion: the ships that are marked and picked.
    bool moving = false;
    bool own = false;                  // moving, and the viewer's
    vey_protocol::ClassId class_id{};  // when moving
  };

  // Places every ship of the picture's ship table once, from `camera`'s origin through `camera`.
  // The view must lend no table while it builds (it asks the view itself).
  void build(const PictureView& view, const vey_shader_common::View& camera, vey_render::view::RenderTime time);

  // The ship's entry when the table was built from `origin` at `time`; otherwise none. Render
  // times compare as values: a fraction that is not a number never matches, and is placed anew.
  [[nodiscard]] const Entry* drawn_at(vey_protocol::ShipId ship, vey_shader_common::GridPos origin,
                                      vey_render::view::RenderTime time) const {
    if (!built_ || origin != camera_.origin || !(time == time_)) return nullptr;
    return find(ship);
  }
  // The ship's entry when the table was built through exactly `camera` (bit for bit: the same bits
  // give the same projection, whatever the figures) at `time`.
  [[nodiscard]] const Entry* marked_at(vey_protocol::ShipId ship, const vey_shader_common::View& camera,
                                       vey_render::view::RenderTime time) const {
    return built_through(camera, time) ? find(ship) : nullptr;
  }
  // Whether `marked_at` would read the table for `camera` and `time`: a caller that asks of many
  // ships checks once, then reads each ship's entry with `entry`.
  [[nodiscard]] bool built_through(const vey_shader_common::View& camera, vey_render::view::RenderTime time) const {
    return built_ && std::memcmp(&camera, &camera_, sizeof camera) == 0 && time == time_;
  }
  [[nodiscard]] const Entry* entry(vey_protocol::ShipId ship) const { return find(ship); }
  // Every entry, in id order: a walk over the picture's ships without the walk of its table.
  [[nodiscard]] std::span<const Entry> entries() const { return entries_; }

 private:
  // The lookups are inline: the picture view, in the library below the UI, reads the table
  // without linking its build.
  [[nodiscard]] const Entry* find(vey_protocol::ShipId ship) const {
    // Most askers walk the ships in id order, as the table lists them: the entry after the last
    // one found is tried first.
    if (next_ < entries_.size() && entries_[next_].ship == ship) return &entries_[next_++];
    const auto at = std::ranges::lower_bound(entries_, ship, {}, &Entry::ship);
    if (at == entries_.end() || at->ship != ship) return nullptr;
    next_ = static_cast<std::size_t>(at - entries_.begin()) + 1;
    return &*at;
  }

  bool built_ = false;
  vey_shader_common::View camera_{};
  vey_render::view::RenderTime time_{};
  std::vector<Entry> entries_;                // sorted by ship id
  mutable std::size_t next_ = 0;              // the entry after the last one found
  std::vector<std::optional<float>> radii_;  // by class id: the hull radius, looked up once a build
  std::vector<bool> radius_known_;
};

}  // namespace vey_client::play::ui
