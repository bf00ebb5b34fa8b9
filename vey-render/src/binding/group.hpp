#pragma once
// Bind groups numbered one way everywhere: the i-th resource given is binding i.
//
//   auto group = binding::group(device, "cull rows", layout, {whole(rows), whole(kinds), sampler(s)});
//   auto draws = binding::draws_group<DrawUniform>(device, {"mesh draws", layout}, records, materials, uniforms);
//   pass.set_bind_group(1, draws, std::array{stride * draw});   // one record per dynamic offset
//   KeptGroup kept;                                              // a member beside the layout
//   pass.set_bind_group(0, kept.get(device, "effects kinds", layout, {whole(kinds), whole(engines)}));
//
// Neither helper fails by itself: a resource that does not fit its layout is the GPU layer's
// validation error, caught by the caller's error scope.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shader-common/src/draws.hpp"
#include "vey-render/src/vk/device.hpp"

namespace vey_render::binding {

// One resource of a group, without its binding number: a buffer range, the textures of a
// sampled-texture binding, or a sampler.
using Resource = vk::BindGroupEntry;

[[nodiscard]] Resource whole(const vk::Buffer& buffer);
[[nodiscard]] Resource range(const vk::Buffer& buffer, std::uint64_t offset, std::uint64_t size);
[[nodiscard]] Resource textures(std::vector<vk::Texture> textures);
[[nodiscard]] Resource texture(const vk::Texture& texture);
[[nodiscard]] Resource sampler(const vk::Sampler& sampler);

// The entries of a group over `first` then `then`, then `last` when present, numbered from 0 in
// that order. Every composed list the passes use (one buffer and a list, eight and an optional
// ninth, …) is a split of one sequence.
[[nodiscard]] std::vector<vk::BindGroupEntry> numbered(std::span<const Resource> first,
                                                            std::span<const Resource> then = {},
                                                            const std::optional<Resource>& last = std::nullopt);

[[nodiscard]] vk::BindGroup group(const vk::Device& device, std::string_view label,
                                       const vk::BindGroupLayout& layout, std::span<const Resource> first,
                                       std::span<const Resource> then = {},
                                       const std::optional<Resource>& last = std::nullopt);
[[nodiscard]] inline vk::BindGroup group(const vk::Device& device, std::string_view label,
                                              const vk::BindGroupLayout& layout,
                                              std::initializer_list<Resource> resources) {
  return group(device, label, layout, std::span(resources.begin(), resources.size()));
}

// A group made again only when what it binds changes: a frame's recording asks for it with the
// frame's resources, and gets the group made earlier while every resource (buffer, range, texture,
// sampler) and the layout are the same objects. Buffer contents may change freely; a buffer made
// anew (a list that grew, a target of a new size) makes a new group. The kept group holds its
// resources, as every group does, until the next one replaces it.
class KeptGroup {
 public:
  [[nodiscard]] const vk::BindGroup& get(const vk::Device& device, std::string_view label,
                                         const vk::BindGroupLayout& layout, std::span<const Resource> resources);
  [[nodiscard]] const vk::BindGroup& get(const vk::Device& device, std::string_view label,
                                         const vk::BindGroupLayout& layout,
                                         std::initializer_list<Resource> resources) {
    return get(device, label, layout, std::span(resources.begin(), resources.size()));
  }

 private:
  vk::BindGroupLayout layout_;
  std::vector<Resource> resources_;
  vk::BindGroup group_;
  bool made_ = false;
};

struct Labelled {
  std::string label;
  vk::BindGroupLayout layout;
};

// The per-draw uniform records that dynamic offsets step through.
template <class U>
concept PerDrawUniform = std::is_same_v<U, vey_shader_common::DrawUniform> || std::is_same_v<U, vey_shader_common::QuadUniform>;

// Bindings 0 and 1 whole; binding 2 the first record of `per_draw` (16 bytes for a DrawUniform, 48
// for a QuadUniform), which the draw's dynamic offset moves to its own record.
[[nodiscard]] vk::BindGroup draws_group(const vk::Device& device, const Labelled& labelled,
                                             const vk::Buffer& first, const vk::Buffer& second,
                                             const vk::Buffer& per_draw, std::uint64_t record_size);
template <PerDrawUniform U>
[[nodiscard]] vk::BindGroup draws_group(const vk::Device& device, const Labelled& labelled,
                                             const vk::Buffer& first, const vk::Buffer& second,
                                             const vk::Buffer& per_draw) {
  return draws_group(device, labelled, first, second, per_draw, sizeof(U));
}

}  // namespace vey_render::binding
