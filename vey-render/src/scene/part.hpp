#pragma once
// A feature's share of an open scene (the missile mirror, the effect rings, the trails, the kept
// overlays): its own books and GPU tables, fed the scene's changes beside the scene's rows. The
// scene holds its parts without knowing them, so the features sit above it and read its rows and
// their own part, which they find by type:
//
//   auto scene = VEY_TRY(Scene::open(context, field, kind_named, renderer::scene_parts()));
//   scene.part<missiles::Mirror>().ledger()   // the part the missile feature registered
//
// For every batch of changes the scene calls, in the order the parts were registered:
// `begin_changes` once, then `take_change` for each change (before the scene's rows take it), then
// after the scene's own tables grew `settle`, and `refresh` whenever its handle refreshes.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vey-render/src/assets/assets.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/scene/handle.hpp"
#include "vey-render/src/scene/records/change.hpp"
#include "vey-render/src/scene/records/rows.hpp"

namespace vey_render::scene {

class ScenePart {
 public:
  virtual ~ScenePart() = default;

  // A batch begins: the installed model kinds (by KindId) and their kind tables, which stay alive
  // until its `settle` returns.
  virtual void begin_changes(std::span<const assets::Installed> /*installed*/, const assets::KindTables& /*tables*/) {}
  // One change at the render time (`tick`, its low 32 bits; `fraction`), with the scene's rows as
  // they stood before it.
  virtual void take_change(const pass::ContextView& /*context*/, const SceneChange& /*change*/, std::uint32_t /*tick*/,
                           float /*fraction*/, const SceneRows& /*rows*/) {}
  // After the batch, once the scene's tables grew: the part's own tables follow the rows the batch
  // `changed`. Every step runs; the first refusal is returned.
  [[nodiscard]] virtual std::expected<void, memory::OutOfBudget> settle(const pass::ContextView& /*context*/,
                                                                        std::uint32_t /*tick*/,
                                                                        const SceneRows& /*rows*/,
                                                                        const SceneRows::Changed& /*changed*/) {
    return {};
  }
  // Its instances by kind, chained after the scene's ships and placed objects.
  virtual void add_instances(std::vector<InstanceCount>& /*counts*/) const {}
  // Its figures on the handle the frame reads.
  virtual void refresh(SceneHandle& /*handle*/) const {}

 protected:
  ScenePart() = default;
  ScenePart(const ScenePart&) = default;
  ScenePart(ScenePart&&) = default;
  ScenePart& operator=(const ScenePart&) = default;
  ScenePart& operator=(ScenePart&&) = default;
};

// Makes a feature's part for a scene that opens; a refusal ends the opening.
using OpenPart = std::function<std::expected<std::unique_ptr<ScenePart>, memory::OutOfBudget>(const pass::ContextView&)>;

// Keeps the first refusal of a sequence of steps that all run.
struct FirstRefusal {
  std::optional<memory::OutOfBudget> refusal;
  template <class T>
  void note(const std::expected<T, memory::OutOfBudget>& step) {
    if (!step && !refusal) refusal = step.error();
  }
  [[nodiscard]] std::expected<void, memory::OutOfBudget> result() const {
    if (refusal) return std::unexpected(*refusal);
    return {};
  }
};

}  // namespace vey_render::scene
