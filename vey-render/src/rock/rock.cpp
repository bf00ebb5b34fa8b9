/*
 * Turns a rock material file into two textures, a small uniform and the bind group that ties them
 * together. `make` creates only the layout, so `group()` stays null until a `set` succeeds. `set`
 * builds everything in locals first and touches the member `set_` only in its last step.
 */
#include "vey-render/src/rock/rock.hpp"

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/material/material.hpp"

namespace vey_render::rock {

namespace vk = vey_render::vk;

vey_shader_common::RockParams params_of(const vey_asset::rock::RockMaterialFile& file) {
  return vey_shader_common::RockParams::make(file.params()[0], file.params()[1], kAlbedoScale);
}

RockMaterial RockMaterial::make(const vk::Device& device) {
  return RockMaterial(device.create_bind_group_layout({kLayoutLabel,
                                                       {{.binding = 0, .type = vk::BindingType::SampledTexture},
                                                        {.binding = 1, .type = vk::BindingType::SampledTexture},
                                                        {.binding = 2, .type = vk::BindingType::Uniform}}}));
}

std::expected<void, memory::OutOfBudget> RockMaterial::set(const pass::ContextView& context,
                                                           vey_asset::rock::RockMaterialFile file) {
  const auto& textures = file.textures();
  // An early return here or at the next two tries drops the locals made so far and leaves `set_`
  // untouched. The previous material is still held meanwhile, so a replacement needs budget for
  // both at once.
  auto base = VEY_TRY(material::upload_texture(context, textures[0], 0));
  auto normal = VEY_TRY(material::upload_texture(context, textures[1], 0));
  const auto params = params_of(file);
  auto buffer = VEY_TRY(binding::holding(context, kParamsLabel, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst,
                                         memory::Subsystem::Textures, std::as_bytes(std::span(&params, 1))));
  // The entries follow the layout's bindings 0, 1 and 2.
  auto group = binding::group(context.device, kGroupLabel, layout_,
                              {binding::texture(base.texture.get()), binding::texture(normal.texture.get()),
                               binding::whole(buffer.get())});
  // Nothing can be refused any more, so the old set may go.
  set_.emplace(Set{std::move(base), std::move(normal), std::move(buffer), std::move(group)});
  return {};
}

}  // namespace vey_render::rock
