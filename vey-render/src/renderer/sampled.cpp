// The renderer's sampled view and sampler states (see sampled.hpp).
#include "vey-render/src/renderer/sampled.hpp"

#include <algorithm>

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
    if (std::ranges::find(out.views, v) == out.views.end()) out.views.push_back(v);
  };
  const auto sampler = [&](vk::SamplerDescriptor s) {
    const auto same = [&](const vk::SamplerDescriptor& kept) { return vk::state_text(kept) == vk::state_text(s); };
    if (std::ranges::none_of(out.samplers, same)) out.samplers.push_back(std::move(s));
  };
  // Materials, their fallbacks and the smoke's flipbook take their formats from the encodings, with
  // one level or more.
  for (const auto encoding : vey_asset::texture::kAllEncodings) {
    for (const bool mipmapped : {false, true}) view({material::format_of(encoding), 1, mipmapped});
  }
  for (const vk::SampledView& target : pass::sampled_target_views()) view(target);
  // The bloom chain is read whole and by level views, the first of which has one level.
  for (const bool mipmapped : {false, true}) view({post::kBloomFormat, 1, mipmapped});
  view({sky::kSkyImageFormat, 1, true});
  view({ui::kTextureFormat});
  for (const std::uint16_t clamp : material::kAnisotropyClamps) sampler(material::sampler_descriptor(clamp));
  sampler(post::sampler_descriptor());
  sampler(sky::image_sampler());
  sampler(impostor::atlas_sampler_descriptor());
  sampler(overlay::atlas_sampler_descriptor());
  sampler(smoke::sprites::flipbook_sampler());
  sampler(ui::sampler_descriptor());
  return out;
}

}  // namespace vey_render::renderer
