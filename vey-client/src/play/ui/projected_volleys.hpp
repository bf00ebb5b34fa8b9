#pragma once
// The frame's shown volleys on its screen: each volley's place relative to the frame's eye and its
// pixel, worked out once a frame for the hit test, which runs once a frame and again on every
// pointer move. The ships have their twin in the frame's drawn places (drawn_places.hpp).
//
//   volley_marks.build(projection, ui.watch.volleys);        // after the frame's camera step
//   const auto marks = volley_marks.through(projection, ui.watch.volleys);   // empty: not built so
//   if (const auto* mark = ProjectedVolleys::of(marks, volleys, i)) …        // none: project it anew
//
// A question the record was not built for (another eye, view or screen, another list, or a
// volley whose place has changed since) gets none, and the asker projects the volley itself: the
// answers are the same either way, the record only saves the work. Main thread only.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "shader-common/src/glsl.hpp"
#include "shader-common/src/units.hpp"
#include "shader-common/src/view.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/volleys.hpp"

namespace vey_client::play::ui {

// The frame's pixel of a point in metres from its eye, on a screen of its size (at least 1 by 1);
// none nearer than the near plane. A place that is not a number gives a pixel that is not one.
[[nodiscard]] std::optional<vey_shader_common::vec2> on_screen(const camera::Projection& frame,
                                                               vey_shader_common::vec3 relative);

class ProjectedVolleys {
 public:
  struct Entry {
    vey_shader_common::GridPos place;               // the volley's place it was made from
    vey_shader_common::vec3 relative;               // metres from the frame's eye
    std::optional<vey_shader_common::vec2> at;      // as `on_screen` gives it
  };

  // Projects every volley of `volleys` once through `frame`.
  void build(const camera::Projection& frame, std::span<const ShownVolley> volleys);

  // The entries, one per volley in `volleys`' order, when the record was built through exactly
  // `frame` (its eye, size and view bit for bit) for a list of the same length; else empty.
  [[nodiscard]] std::span<const Entry> through(const camera::Projection& frame,
                                               std::span<const ShownVolley> volleys) const;

  // The entry of `volleys[i]` in `entries` (as `through` gave them) when it was made from the
  // volley's present place; else none.
  [[nodiscard]] static const Entry* of(std::span<const Entry> entries, std::span<const ShownVolley> volleys,
                                       std::size_t i) {
    if (i >= entries.size() || !(entries[i].place == volleys[i].place)) return nullptr;
    return &entries[i];
  }

 private:
  bool built_ = false;
  camera::Projection frame_{};
  std::vector<Entry> entries_;
};

}  // namespace vey_client::play::ui
