/*
 * Builds bind-group layouts from ordered lists of binding types, where a type's position in the
 * list becomes its binding number. One recipe serves both kernels and draws, so the two flavours
 * agree on numbering and differ only in access and in one extra texture.
 */
#include "vey-render/src/effects/layouts.hpp"

#include <string>
#include <vector>

namespace vey_render::effects {

namespace {

using vk::BindingType;

vk::BindGroupLayout layout(const vk::Device& device, const std::string& label, std::vector<BindingType> types) {
  std::vector<vk::BindGroupLayoutEntry> entries;
  // Reordering the types renumbers the bindings, and the resource lists passed when groups are
  // made must follow.
  for (std::uint32_t i = 0; i < types.size(); ++i) entries.push_back({i, types[i]});
  return device.create_bind_group_layout({label, std::move(entries)});
}

}  // namespace

GroupLayouts GroupLayouts::make(const vk::Device& device, Flavour flavour) {
  const bool kernels = flavour == Flavour::kernels;
  const std::string name = kernels ? "effect kernels" : "effect draws";
  // What the kernels write: the rings in the scene group, the draw records and lists in the view's.
  const BindingType written = kernels ? BindingType::Storage : BindingType::ReadOnlyStorage;
  const BindingType read = BindingType::ReadOnlyStorage;
  // Bindings 4 to 7 are the draw records and three lists, writable for kernels only. Planar depth
  // goes last, as binding 8, so numbers 0 to 7 are the same in both flavours.
  std::vector<BindingType> view{BindingType::Uniform, BindingType::Uniform, read, read, written, written, written, written};
  if (!kernels) view.push_back(BindingType::SampledTexture);
  return GroupLayouts{
      layout(device, name + " scene",
             {BindingType::Uniform, read, written, read, written, written, read, read}),
      layout(device, name + " kinds", {read, read, read}),
      layout(device, name + " view", std::move(view))};
}

vk::BindGroupLayout depth_resolve_layout(const vk::Device& device) {
  return device.create_bind_group_layout({"effects depth resolve",
                                          {{.binding = 0, .type = BindingType::Uniform},
                                           {.binding = 1, .type = BindingType::SampledTexture, .multisampled = true}}});
}

}  // namespace vey_render::effects
