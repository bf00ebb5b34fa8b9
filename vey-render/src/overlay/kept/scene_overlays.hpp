#pragma once
// The client's overlays a scene keeps, a part of the scene (scene/part.hpp) that takes no changes:
// the description last handed over and its class tables.
//
//   auto& kept = scene.part<overlay::SceneOverlays>();
//   VEY_TRY(kept.set_overlays(context, overlays));   // when the client hands new ones over
//   if (kept.kept_overlays() && kept.overlays()) …   // the overlay pass, once both exist
#include <expected>
#include <memory>
#include <optional>

#include "vey-render/src/memory/out_of_budget.hpp"
#include "vey-render/src/overlay/kept/kept.hpp"
#include "vey-render/src/overlay/kept/overlays.hpp"
#include "vey-render/src/scene/part.hpp"

namespace vey_render::overlay {

class SceneOverlays : public scene::ScenePart {
 public:
  // None kept yet; this allocates nothing on the GPU.
  [[nodiscard]] static std::expected<std::unique_ptr<scene::ScenePart>, memory::OutOfBudget> make_part(
      const pass::ContextView& context);

  // Keeps the client's overlays; whether they differ from the kept ones (equal ones are not copied
  // again). When the kept ones have the same class marks (bit for bit), only the description is
  // replaced; otherwise new class tables replace the old ones, which stay (with the old description)
  // on a refusal.
  [[nodiscard]] std::expected<bool, memory::OutOfBudget> set_overlays(const pass::ContextView& context,
                                                                      const Overlays& overlays);

  [[nodiscard]] const std::optional<Overlays>& overlays() const { return overlays_; }
  [[nodiscard]] const std::optional<KeptOverlays>& kept_overlays() const { return kept_; }

 private:
  std::optional<Overlays> overlays_;
  std::optional<KeptOverlays> kept_;
};

}  // namespace vey_render::overlay
