#include "vey-render/src/smoke/sprites/pass.hpp"

#include "vey-common/src/error/try.hpp"

namespace vey_render::smoke::sprites {

namespace {

namespace vk = vey_render::vk;

// The frame table, then the density and normal atlases, then the atlas sampler.
vk::BindGroupLayout make_flipbook_layout(const vk::Device& device) {
  return device.create_bind_group_layout({std::string(kFlipbookLabel),
                                          {{0, vk::BindingType::Uniform},
                                           {1, vk::BindingType::SampledTexture},
                                           {2, vk::BindingType::SampledTexture},
                                           {3, vk::BindingType::Sampler}}});
}

// Clamped on every axis, trilinear over every level, no anisotropy.
vk::Sampler make_atlas_sampler(const vk::Device& device) {
  vk::SamplerDescriptor d;
  d.label = kFlipbookLabel;
  d.address_mode = vk::AddressMode::ClampToEdge;
  d.mag_filter = d.min_filter = d.mipmap_filter = vk::FilterMode::Linear;
  d.lod_min_clamp = 0.0f;
  d.lod_max_clamp = 32.0f;
  d.max_anisotropy = 1;
  return device.create_sampler(d);
}

}  // namespace

pass::Made<SpritesPass> SpritesPass::make(const pass::ContextView& context, pass::Jobs&) {
  SpritesPass pass(make_flipbook_layout(context.device), make_atlas_sampler(context.device));
  pass.log_.note("make");
  return pass;
}

pass::Made<SpritesView> SpritesPass::open_view(const pass::ContextView&) {
  log_.note("open_view");
  return SpritesView{};
}

void SpritesPass::prepare(const pass::ContextView&, std::span<const pass::ViewRequest> requests) {
  log_.note("prepare", requests.size());
}

pass::Done SpritesPass::set_flipbook(const pass::ContextView& context, const vey_asset::smoke::SmokeFile& smoke) {
  flipbook_ = VEY_TRY(Flipbook::make(context, flipbook_layout_, sampler_, smoke));
  log_.note("set_flipbook", flipbook_->frame_count);
  return {};
}

}  // namespace vey_render::smoke::sprites
