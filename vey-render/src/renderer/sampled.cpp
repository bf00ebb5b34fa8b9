// The renderer's sampled view and sampler states, and which meet (see sampled.hpp).
#include "vey-render/src/renderer/sampled.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "vey-asset/src/texture_encoding.hpp"
#include "vey-render/src/impostor/pass.hpp"
#include "vey-render/src/material/material.hpp"
#include "vey-render/src/overlay/pass.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/src/post/pass.hpp"
#include "vey-render/src/sky/pass.hpp"
#include "vey-render/src/smoke/sprites/flipbook.hpp"
#include "vey-render/src/ui/renderer.hpp"

namespace vey_render::renderer {

vk::Sampled sampled() {
  vk::Sampled out;
  const auto view = [&](vk::SampledView v) {
    const auto found = std::ranges::find(out.views, v);
    if (found != out.views.end()) return static_cast<std::uint32_t>(found - out.views.begin());
    out.views.push_back(v);
    return static_cast<std::uint32_t>(out.views.size() - 1);
  };
  const auto sampler = [&](vk::SamplerDescriptor s) {
    const auto found = std::ranges::find_if(
        out.samplers, [&](const vk::SamplerDescriptor& kept) { return vk::state_text(kept) == vk::state_text(s); });
    if (found != out.samplers.end()) return static_cast<std::uint32_t>(found - out.samplers.begin());
    out.samplers.push_back(std::move(s));
    return static_cast<std::uint32_t>(out.samplers.size() - 1);
  };
  using Way = vk::SampledWay;
  const auto meet = [&](std::uint32_t v, std::optional<std::uint32_t> s, Way way = Way::LevelZero) {
    const vk::SampledPair pair{v, s, s ? way : Way::LevelZero};
    if (std::ranges::find(out.pairs, pair) == out.pairs.end()) out.pairs.push_back(pair);
  };
  // The pairs in the order the helpers probe them: what the first frames of a match read (its
  // targets, the post chain, the sky, the UI) before the encoded textures' many pairs.
  // The targets are read by texel; the resolved scene, and the bloom chain whole and by level views
  // (the first of which has one level), through the post chain's sampler at level 0 too.
  const std::uint32_t post_sampler = sampler(post::sampler_descriptor());
  for (const vk::SampledView& target : pass::sampled_target_views()) meet(view(target), std::nullopt);
  for (const bool mipmapped : {false, true}) meet(view({post::kBloomFormat, 1, mipmapped}), post_sampler, Way::LevelZero);
  meet(view({sky::kSkyImageFormat, 1, true}), sampler(sky::image_sampler()), Way::Gradients);
  // The UI's textures at the implicit level, and the overlay's glyph atlas at level 0.
  const std::uint32_t ui_view = view({ui::kTextureFormat});
  meet(ui_view, sampler(ui::sampler_descriptor()), Way::Implicit);
  meet(ui_view, sampler(overlay::atlas_sampler_descriptor()), Way::LevelZero);
  // Materials, their fallbacks, the smoke's flipbook and the impostors' atlases take their formats
  // from the encodings, with one level or more: the meshes and rocks read them with gradients
  // through any of the materials' samplers, the smoke at the implicit level, the impostors at a
  // level of their own.
  std::vector<std::pair<std::uint32_t, Way>> encoded_readers;
  for (const std::uint16_t clamp : material::kAnisotropyClamps) {
    encoded_readers.emplace_back(sampler(material::sampler_descriptor(clamp)), Way::Gradients);
  }
  encoded_readers.emplace_back(sampler(smoke::sprites::flipbook_sampler()), Way::Implicit);
  encoded_readers.emplace_back(sampler(impostor::atlas_sampler_descriptor()), Way::LevelVaried);
  for (const auto encoding : vey_asset::texture::kAllEncodings) {
    for (const bool mipmapped : {false, true}) {
      const std::uint32_t v = view({material::format_of(encoding), 1, mipmapped});
      for (const auto& [s, way] : encoded_readers) meet(v, s, way);
    }
  }
  return out;
}

}  // namespace vey_render::renderer
