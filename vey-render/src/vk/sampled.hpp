#pragma once
// What a driver compiles texture sampling for: the static state of each view a shader samples and
// of each sampler. lavapipe compiles its sampling functions per (view state, sampler state,
// sampling operation) and keys its disk cache by those states; a view's size and label take no
// part, its levels only as whether its last level is above level 0. Older Mesa compiles them when
// a view, a sampler or a pipeline is made; Mesa 25 when a shader first samples the pair (see
// pipeline/ahead.hpp).
//
//   const vk::SampledView shape = vk::sampled_view_of(texture.descriptor());
//   vk::state_text(shape)          // "sampled_view 2 1 0 1 0": equal texts, equal states
//
// Pure values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/texture_format.hpp"

namespace vey_render::vk {

struct SampledView {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t samples = 1;
  bool mipmapped = false;  // its last level is above level 0 (a level view of level 1 or more too)
  TextureDimension dimension = TextureDimension::D2;
  bool layered = false;  // an array of 1-D or 2-D layers
  friend bool operator==(const SampledView&, const SampledView&) = default;
};

// How a fragment program reads a view through a sampler; each makes a sampling function of its
// own.
enum class SampledWay : std::uint8_t {
  LevelZero,    // textureLod at a constant level 0
  LevelVaried,  // textureLod at a level worked out per pixel
  Gradients,    // textureGrad
  Implicit,     // texture
};

// A view state the renderer reads through a sampler state (indices into `Sampled`'s lists) in
// `way`, or by texel (and sample) alone where `sampler` is none.
struct SampledPair {
  std::uint32_t view = 0;
  std::optional<std::uint32_t> sampler;
  SampledWay way = SampledWay::LevelZero;  // where `sampler` is some
  friend bool operator==(const SampledPair&, const SampledPair&) = default;
};

// Every view state and sampler state a renderer samples, and which meet in its programs.
struct Sampled {
  std::vector<SampledView> views;
  std::vector<SamplerDescriptor> samplers;
  std::vector<SampledPair> pairs;
};

// The state of a view of `descriptor`'s levels from `base_level` on.
[[nodiscard]] SampledView sampled_view_of(const TextureDescriptor& descriptor, std::uint32_t base_level = 0);

// One line per state, the label left out: two descriptions of one state give the same text.
[[nodiscard]] std::string state_text(const SampledView& view);
[[nodiscard]] std::string state_text(const SamplerDescriptor& sampler);

}  // namespace vey_render::vk
