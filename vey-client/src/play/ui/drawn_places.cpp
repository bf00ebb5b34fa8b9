#include "vey-client/src/play/ui/drawn_places.hpp"


#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui {

void DrawnPlaces::build(const PictureView& view, const vey_shader_common::View& camera,
                        vey_render::view::RenderTime time) {
  built_ = true;
  next_ = 0;
  camera_ = camera;
  time_ = time;
  entries_.clear();
  radius_known_.assign(radius_known_.size(), false);
  // A match has a few classes; each one's hull radius is looked up once.
  const auto radius_of = [&](vey_protocol::ClassId class_id) {
    const std::size_t at = class_id.value;
    if (at >= radius_known_.size()) {
      radius_known_.resize(at + 1, false);
      radii_.resize(at + 1);
    }
    if (!radius_known_[at]) {
      radii_[at] = view.radius_m(class_id);
      radius_known_[at] = true;
    }
    return radii_[at];
  };
  const picture::PlayerId viewer = view.contents().viewer;
  for (const auto& [id, held] : view.contents().ships.all()) {
    // Made in its place: an entry put together on the side and copied in stalls on reading back
    // the narrow fields just written.
    Entry& entry = entries_.emplace_back(id, view.drawn(id, camera.origin, time), std::nullopt);
    const picture::presence::In* in = held.in_picture();
    if (in == nullptr || !in->motion) continue;
    entry.moving = true;
    entry.own = picture::owner_id(in->appearance.owner) == viewer;
    entry.class_id = in->appearance.class_id;
    if (entry.drawn) {
      entry.mark = screen_mark_at(camera, entry.drawn->place, radius_of(in->appearance.class_id).value_or(0.0f));
    }
  }
}

}  // namespace vey_client::play::ui
