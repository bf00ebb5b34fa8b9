#pragma once
// A scene's trail tables.
//
// FIXME: a stand-in until trails are drawn: a scene's trails hold no table yet, so making them
// asks the memory line for nothing and cannot be refused.
#include <expected>

#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"

namespace vey_render::smoke::trails {

class SceneTrails {
 public:
  [[nodiscard]] static std::expected<SceneTrails, memory::OutOfBudget> make(const pass::ContextView&) {
    return SceneTrails{};
  }
};

}  // namespace vey_render::smoke::trails
