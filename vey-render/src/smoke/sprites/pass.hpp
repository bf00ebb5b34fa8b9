#pragma once
// The smoke sprite pass: the smoke of engines and blasts, drawn at half size per view. It keeps the
// smoke flipbook that the smoke install sets, its bind-group layout and its atlas sampler.
// FIXME: otherwise inert until the smoke is drawn: no jobs, no lists, nothing recorded; it notes
// its calls.
//
//   VEY_TRY(renderer.sprites().set_flipbook(context, smoke));   // a refusal keeps the previous one
#include <optional>
#include <span>

#include "vey-asset/src/smoke.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pass/request.hpp"
#include "vey-render/src/smoke/sprites/flipbook.hpp"
#include "vey-render/src/smoke/sprites/kernel.hpp"

namespace vey_render::smoke::sprites {

// A view's smoke sprite lists.
struct SpritesView {};

class SpritesPass {
 public:
  [[nodiscard]] static pass::Made<SpritesPass> make(const pass::ContextView& context, pass::Jobs& jobs);
  [[nodiscard]] pass::Made<SpritesView> open_view(const pass::ContextView& context);
  // Grows the per-frame lists over the frame's requests; it never fails.
  void prepare(const pass::ContextView& context, std::span<const pass::ViewRequest> requests);

  // Replaces the flipbook whole with one made from `smoke`. On the memory line's refusal the
  // previous flipbook, if any, stays and nothing of the new one is kept.
  [[nodiscard]] pass::Done set_flipbook(const pass::ContextView& context, const vey_asset::smoke::SmokeFile& smoke);

  // Empty until the smoke is installed.
  [[nodiscard]] const std::optional<Flipbook>& flipbook() const { return flipbook_; }
  // Group 2 of the sprite draws: frame table, density, normal, the atlas sampler.
  [[nodiscard]] const vk::BindGroupLayout& flipbook_layout() const { return flipbook_layout_; }
  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  SpritesPass(vk::BindGroupLayout flipbook_layout, vk::Sampler sampler)
      : flipbook_layout_(std::move(flipbook_layout)), sampler_(std::move(sampler)) {}

  vk::BindGroupLayout flipbook_layout_;
  vk::Sampler sampler_;
  std::optional<Flipbook> flipbook_;
  pass::CallLog log_;
};

}  // namespace vey_render::smoke::sprites
