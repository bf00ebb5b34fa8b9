#pragma once
// The one material every rock primitive is drawn with: a base-colour texture and a normal map,
// projected from world space along the surface's dominant axis at two tile lengths, and the
// 16-byte "rock params" uniform that carries those lengths and the albedo scale.
//
//   auto rock = RockMaterial::make(device);        // absent: rock slots are not drawn
//   VEY_TRY(rock.set(context, std::move(file)));   // all or nothing
//   if (const auto* group = rock.group()) pass.set_bind_group(3, *group);
//
// A later `set` replaces textures, parameters and group together; a refused one leaves the
// previous material in use. Main thread only.
#include <expected>
#include <optional>

#include "shader-common/src/view.hpp"
#include "vey-asset/src/rock.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"
#include "vey-render/src/pass/targets.hpp"

namespace vey_render::rock {

inline constexpr const char* kLayoutLabel = "rock material";
inline constexpr const char* kGroupLabel = "rock material";
inline constexpr const char* kParamsLabel = "rock params";
// Rocks reflect a little less than their textures say, so they sit darker than the hulls.
inline constexpr float kAlbedoScale = 0.85f;

// The parameters of a rock material file: its first length is the base tile, its second the
// detail tile, in metres.
[[nodiscard]] vey_shader_common::RockParams params_of(const vey_asset::rock::RockMaterialFile& file);

class RockMaterial {
 public:
  // Group 3 of the rock pipelines: 0 base colour, 1 normal map, 2 the parameters; fragment only.
  [[nodiscard]] static RockMaterial make(const vk::Device& device);

  // Uploads the file's first texture (base colour) and second (normal map) whole, then "rock
  // params" and the group. Fails with the first refusal of the memory line; nothing of the new
  // material stays then.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> set(const pass::ContextView& context,
                                                             vey_asset::rock::RockMaterialFile file);

  [[nodiscard]] bool is_set() const { return set_.has_value(); }
  // Null until a material is set.
  [[nodiscard]] const vk::BindGroup* group() const { return set_ ? &set_->group : nullptr; }
  [[nodiscard]] const vk::BindGroupLayout& layout() const { return layout_; }

 private:
  explicit RockMaterial(vk::BindGroupLayout layout) : layout_(std::move(layout)) {}

  struct Set {
    pass::Target base;
    pass::Target normal;
    binding::TrackedBuffer params;
    vk::BindGroup group;
  };
  vk::BindGroupLayout layout_;
  std::optional<Set> set_;
};

}  // namespace vey_render::rock
