/*
 * Builds bind groups from resources whose binding numbers come purely from their position. The
 * one-line helpers wrap a buffer, texture or sampler as a `Resource`, `numbered` turns sequences
 * of these into entries, and the group functions pass them to the device. `KeptGroup` adds a cache
 * of one group in front of that.
 */
#include "vey-render/src/binding/group.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vey_render::binding {

Resource whole(const vk::Buffer& buffer) { return Resource{.buffer = buffer}; }

Resource range(const vk::Buffer& buffer, std::uint64_t offset, std::uint64_t size) {
  return Resource{.buffer = buffer, .offset = offset, .size = size};
}

Resource textures(std::vector<vk::Texture> textures) { return Resource{.textures = std::move(textures)}; }

Resource texture(const vk::Texture& texture) { return Resource{.textures = {texture}}; }

Resource sampler(const vk::Sampler& sampler) { return Resource{.sampler = sampler}; }

std::vector<vk::BindGroupEntry> numbered(std::span<const Resource> first, std::span<const Resource> then,
                                              const std::optional<Resource>& last) {
  std::vector<vk::BindGroupEntry> entries;
  entries.reserve(first.size() + then.size() + (last ? 1 : 0));
  const auto add = [&](const Resource& r) {
    entries.push_back(r);
    // Overwrites any number the resource carried. Two resources in `first`, one in `then` and a
    // `last` become bindings 0, 1, 2 and 3.
    entries.back().binding = static_cast<std::uint32_t>(entries.size() - 1);
  };
  for (const auto& r : first) add(r);
  for (const auto& r : then) add(r);
  if (last) add(*last);
  return entries;
}

vk::BindGroup group(const vk::Device& device, std::string_view label, const vk::BindGroupLayout& layout,
                         std::span<const Resource> first, std::span<const Resource> then,
                         const std::optional<Resource>& last) {
  return device.create_bind_group({std::string(label), layout, numbered(first, then, last)});
}

const vk::BindGroup& KeptGroup::get(const vk::Device& device, std::string_view label,
                                    const vk::BindGroupLayout& layout, std::span<const Resource> resources) {
  // The label is not compared, so a new label alone returns the old group. `made_` keeps the first
  // call from matching the empty initial state.
  if (made_ && layout == layout_ && std::ranges::equal(resources, resources_)) return group_;
  group_ = group(device, label, layout, resources);
  layout_ = layout;
  resources_.assign(resources.begin(), resources.end());
  made_ = true;
  // The reference is to the member, so a later call that rebuilds the group changes what it refers
  // to.
  return group_;
}

vk::BindGroup draws_group(const vk::Device& device, const Labelled& labelled, const vk::Buffer& first,
                               const vk::Buffer& second, const vk::Buffer& per_draw,
                               std::uint64_t record_size) {
  // The range spans one record because the dynamic offset is added to it; a range over the whole
  // buffer would leave no room for a nonzero offset.
  const std::array resources{whole(first), whole(second), range(per_draw, 0, record_size)};
  return device.create_bind_group({labelled.label, labelled.layout, numbered(resources)});
}

}  // namespace vey_render::binding
