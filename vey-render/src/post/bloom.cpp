/*
 * Builds the bloom texture, its views and the bind groups for one size of the scene target. `make`
 * plans the chain first, since the texture's size and mip count come from it, then takes the
 * texture through the memory tracker, makes a view of each mip and binds the groups over those
 * views. The results return as one value, so chain, views and groups always describe the same
 * size.
 */
#include "vey-render/src/post/bloom.hpp"

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"

namespace vey_render::post {

namespace vk = vey_render::vk;

std::expected<ChainImages, memory::OutOfBudget> ChainImages::make(const pass::ContextView& context, const Shared& shared,
                                                                  const vk::Texture& scene, pass::Size scene_size) {
  Chain chain = Chain::plan(scene_size);
  const vk::TextureDescriptor descriptor{kBloomLabel,
                                         {chain.base.width, chain.base.height, 1},
                                         chain.mips(),
                                         1,
                                         vk::TextureDimension::D2,
                                         kBloomFormat,
                                         vk::TextureUsage::kRenderAttachment | vk::TextureUsage::kTextureBinding |
                                             vk::TextureUsage::kCopySrc};
  auto texture = VEY_TRY(context.memory.texture(context.device, descriptor, memory::Subsystem::Post));
  std::vector<vk::Texture> levels;
  // View i is mip i, the index the passes use; separate views let a pass sample one mip while it
  // draws into another.
  for (std::uint32_t mip = 0; mip < chain.mips(); ++mip) levels.push_back(context.device.create_level_view(texture.get(), mip));
  const vk::Device& device = context.device;
  const vk::Texture& base = levels.front();
  PassGroups groups{
      binding::group(device, "exposure", shared.layouts.exposure,
                     {binding::texture(scene), binding::texture(base), binding::sampler(shared.sampler),
                      binding::whole(shared.histogram)}),
      binding::group(device, "tonemap", shared.layouts.tonemap,
                     {binding::texture(scene), binding::texture(base), binding::sampler(shared.sampler)}),
      {}};
  for (const ChainPass& p : chain.passes) {
    // The prefilter's `source_mip` of 0 is also its target, so it has to read the scene instead.
    // Pushing in pass order keeps group i with pass i.
    const vk::Texture& source = p.step == ChainStep::Prefilter ? scene : levels[p.source_mip];
    groups.bloom.push_back(binding::group(device, kBloomLabel, shared.layouts.bloom,
                                          {binding::texture(source), binding::sampler(shared.sampler)}));
  }
  return ChainImages{std::move(chain), std::move(texture), std::move(levels), std::move(groups)};
}

}  // namespace vey_render::post
