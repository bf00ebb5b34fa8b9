/*
 * Draws the sky and the sun's flare, and owns the scene light buffer derived from the sun and the
 * sky image. `make` creates the resources and queues three pipeline jobs; until their slots are
 * filled, `draw` returns false and `flares` returns nothing. `open_view` gives each view its own
 * parameter and coverage buffers but binds the shared light buffer. A new sky goes through
 * `set_sky_in_steps`, which updates the light at once, and then `upload_step` until it returns
 * false. For the flare, `draw_coverage` writes the buffer that `draw_flare` binds as a uniform.
 */
#include "vey-render/src/sky/pass.hpp"

#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "shader-common/src/post.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/material/mip.hpp"
#include "vey-render/src/render_pipeline.hpp"
#include "vey-render/src/colour/tint.hpp"

namespace vey_render::sky {

namespace {

namespace vk = vey_render::vk;
using vey_shader_common::vec3;

constexpr const char* kSkyLayout = "sky";
constexpr const char* kFlareCoverageLayout = "flare coverage";
constexpr const char* kFlareLayout = "flare";
constexpr const char* kSkyImageGroup = "sky image";
constexpr const char* kSceneDepthGroup = "scene depth";
constexpr const char* kSkyGroup = "sky";
constexpr const char* kFlareGroup = "flare";
constexpr const char* kSamplerLabel = "sky";

constexpr vk::TextureFormat kSceneFormat = vk::TextureFormat::Rgba16Float;
// The sky pipeline is built for this sample count; the two flare pipelines use one sample and so
// need a single-sampled target.
constexpr std::uint32_t kSceneSamples = 4;
constexpr float kPi = 3.14159265f;

// Counts halvings of the longer side down to 1: 1024 by 512 gives 1024, 512, …, 1, which is 11
// levels. A size of zero by zero gives 0.
std::uint32_t full_chain(pass::Size size) {
  std::uint32_t levels = 0;
  for (std::uint32_t side = std::max(size.width, size.height); side != 0; side >>= 1) ++levels;
  return levels;
}

// A view, not a copy: the value must stay alive and unchanged for as long as the bytes are read.
template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span(&value, 1));
}

vk::BindGroupLayoutEntry uniform(std::uint32_t binding) { return {binding, vk::BindingType::Uniform}; }

// The three uniforms every sky layout starts with: view, scene light, sky parameters.
std::vector<vk::BindGroupLayoutEntry> view_entries() { return {uniform(0), uniform(1), uniform(2)}; }

SkyLayouts make_layouts(const vk::Device& device) {
  auto coverage = view_entries();
  // Binding 3 is the coverage buffer in both flare layouts: storage here, where fragments count
  // into it, and uniform in the flare layout, where it is read. `open_view` therefore creates that
  // buffer with both usages.
  coverage.push_back({3, vk::BindingType::Storage});
  auto flare = view_entries();
  flare.push_back(uniform(3));
  vk::BindGroupLayoutEntry depth{0, vk::BindingType::SampledTexture};
  // The layout must agree with the texture bound to it, so the depth targets given to `make` and
  // `rebind_depth` have to be multisampled.
  depth.multisampled = true;
  return {device.create_bind_group_layout({kSkyLayout, view_entries()}),
          device.create_bind_group_layout({kFlareCoverageLayout, coverage}),
          device.create_bind_group_layout({kFlareLayout, flare}),
          device.create_bind_group_layout(
              {kSkyImageGroup, {{0, vk::BindingType::SampledTexture}, {1, vk::BindingType::Sampler}}}),
          device.create_bind_group_layout({kSceneDepthGroup, {depth}})};
}

}  // namespace

// Repeat around the sky (u), clamped at the poles (v and w); trilinear over every level.
vk::SamplerDescriptor image_sampler() {
  vk::SamplerDescriptor d;
  d.label = kSamplerLabel;
  d.address_mode = {vk::AddressMode::Repeat, vk::AddressMode::ClampToEdge, vk::AddressMode::ClampToEdge};
  d.mag_filter = d.min_filter = d.mipmap_filter = vk::FilterMode::Linear;
  d.lod_min_clamp = 0.0f;
  // Above any possible level: a 32-bit side allows at most 32 levels, numbered 0 to 31, so this
  // clamp cuts nothing off.
  d.lod_max_clamp = 32.0f;
  return d;
}

namespace {

// Each job's lambda holds its own copies of the group layouts, so it does not depend on `layouts`,
// which `make` moves away after this call. A layout's position in `groups` is the group index the
// draw methods must bind it at.
void append_jobs(pass::Jobs& jobs, const SkyLayouts& layouts, const pipeline::RenderSlot& sky,
                 const pipeline::RenderSlot& coverage, const pipeline::RenderSlot& flare) {
  using render_pipeline::FragmentStage;
  using render_pipeline::MultisampleState;
  using render_pipeline::PrimitiveState;
  using render_pipeline::VertexStage;
  const auto module = shader::Module::sky;

  jobs.push_back(pipeline::PipelineJob::render(
      kSkyPipeline, false, sky, [groups = std::vector{layouts.sky, layouts.sky_image}](const pipeline::PipelineContext& c) {
        // Drawn at depth 0 behind everything: tested against the cleared depth, never written.
        const vk::DepthStencilState depth{vk::TextureFormat::Depth32Float, false, vk::CompareFunction::GreaterEqual};
        // With GreaterEqual, depth 0 passes only where the buffer still holds its cleared 0.
        // Nearer surfaces have greater depths and keep their pixels, so the sky may be drawn after
        // them without covering them.
        return render_pipeline::render_pipeline(c, kSkyPipeline, groups, module, VertexStage{"sky_vertex", {}},
                                                PrimitiveState{vk::PrimitiveTopology::TriangleList, vk::CullMode::None},
                                                depth, MultisampleState{kSceneSamples, false},
                                                FragmentStage{"sky_fragment", {{kSceneFormat, std::nullopt}}});
      }));
  jobs.push_back(pipeline::PipelineJob::render(
      kFlareCoveragePipeline, true, coverage,
      [groups = std::vector{layouts.flare_coverage, layouts.scene_depth}](const pipeline::PipelineContext& c) {
        // The fragment only counts into the coverage buffer: the target keeps every channel.
        const vk::ColorTargetState target{kSceneFormat, std::nullopt, vk::ColorWrite::kNone};
        // There is no depth state: the scene's depth reaches this pipeline as a texture in group 1
        // instead of as an attachment.
        return render_pipeline::render_pipeline(c, kFlareCoveragePipeline, groups, module,
                                                VertexStage{"flare_coverage_vertex", {}},
                                                PrimitiveState{vk::PrimitiveTopology::PointList, vk::CullMode::None},
                                                std::nullopt, MultisampleState{1, false},
                                                FragmentStage{"flare_coverage_fragment", {target}});
      }));
  jobs.push_back(pipeline::PipelineJob::render(
      kFlarePipeline, true, flare, [groups = std::vector{layouts.flare}](const pipeline::PipelineContext& c) {
        // Light added to the scene; the scene's alpha stays as it was.
        const vk::BlendState add{{vk::BlendFactor::One, vk::BlendFactor::One},
                                 {vk::BlendFactor::Zero, vk::BlendFactor::One}};
        // The strip topology goes with the four vertices per instance that `draw_flare` issues;
        // changing one means changing the other.
        return render_pipeline::render_pipeline(c, kFlarePipeline, groups, module, VertexStage{"flare_vertex", {}},
                                                PrimitiveState{vk::PrimitiveTopology::TriangleStrip, vk::CullMode::None},
                                                std::nullopt, MultisampleState{1, false},
                                                FragmentStage{"flare_fragment", {{kSceneFormat, add}}});
      }));
}

}  // namespace

Sun default_sun() {
  // The direction is normalised because the vector as written is slightly too long: 0.16 + 0.36 +
  // 0.49 = 1.01, a length of about 1.005.
  return Sun{vey_shader_common::unit_or_zero(vec3(0.4f, 0.6f, 0.7f)), 0.0046524228f, kPi / 2.0f, 4150.0f};
}

// The sun's colour temperature gives a tint, the scale turns it into irradiance, and the radius
// turns that into radiance. The sky's ambient coefficients are passed along beside it, so `sh` can
// change without touching the sun.
vey_shader_common::SceneLight scene_light(const Sun& sun, const std::array<vec3, 9>& sh) {
  const auto tint = colour::sun_tint(sun.kelvin);
  const vec3 irradiance = vec3(tint[0], tint[1], tint[2]) * sun.irradiance_scale;
  const vec3 radiance = vey_shader_common::sun_radiance(irradiance, sun.radius);
  return vey_shader_common::sky::scene_light(sun.direction, sun.radius, radiance, sh, kAmbientScale);
}

// Projects the sky onto nine ambient coefficients from the first level narrow enough, which bounds
// the work however large the image is. If the limit were 64, a 4096-wide texture with halving
// levels would be read at level 6.
std::array<vec3, 9> ambient(const vey_asset::texture::Texture& texture) {
  const auto& levels = texture.levels();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const auto level = static_cast<std::uint32_t>(i);
    const std::uint32_t width = material::mip::level_side(texture.width(), level);
    if (width > kAmbientMaxWidth) continue;
    const std::uint32_t height = material::mip::level_side(texture.height(), level);
    // A copy: the level's bytes carry no promise of 4-byte alignment.
    std::vector<std::uint32_t> texels(levels[i].size() / 4);
    std::memcpy(texels.data(), levels[i].data(), texels.size() * 4);
    return vey_shader_common::sky::sh_project(texels, width, height);
  }
  // Reached when the texture has no levels or all of them are too wide; the light then gets
  // value-initialised coefficients, as `make` gives it before a sky is set.
  return {};
}

// Only stores what it is given. `make` still has to fill in the light and the two bind groups
// before the pass can draw.
SkyPass::SkyPass(binding::TrackedBuffer scene_light, pass::Target image, vk::Sampler sampler, SkyLayouts layouts,
                 Pipelines pipelines, Sun sun)
    : scene_light_buffer_(std::move(scene_light)), image_(std::move(image)), sampler_(std::move(sampler)),
      layouts_(std::move(layouts)), pipelines_(std::move(pipelines)), sun_(sun) {}

// Both fallible allocations come before `append_jobs`, so a failure returns with no job queued for
// a pass that does not exist.
pass::Made<SkyPass> SkyPass::make(const pass::ContextView& context, const pass::Target& depth,
                                      pass::Size image, pass::Jobs& jobs) {
  namespace usage = vk::TextureUsage;
  const Sun sun = default_sun();
  // No sky is loaded yet, so the light starts from the sun alone with empty ambient coefficients.
  // This gives the buffer defined contents from the start.
  const vey_shader_common::SceneLight light = sky::scene_light(sun, {});
  auto light_buffer = VEY_TRY(binding::holding(context, kSceneLightLabel, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst,
                                               memory::Subsystem::Sky, bytes_of(light)));
  // Nothing is written into the image: a new texture reads zero, a black sky.
  const vk::TextureDescriptor descriptor{kSkyImageLabel,         {image.width, image.height, 1}, full_chain(image), 1,
                                         vk::TextureDimension::D2, kSkyImageFormat,
                                         usage::kTextureBinding | usage::kCopyDst};
  auto texture = VEY_TRY(context.memory.texture(context.device, descriptor, memory::Subsystem::Sky));

  // The slots are held by shared pointers, so they stay at the same address when `pipelines` is
  // moved into the pass and when the pass itself is moved out to the caller.
  Pipelines pipelines{std::make_shared<pipeline::Slot<vk::RenderPipeline>>(),
                      std::make_shared<pipeline::Slot<vk::RenderPipeline>>(),
                      std::make_shared<pipeline::Slot<vk::RenderPipeline>>()};
  SkyLayouts layouts = make_layouts(context.device);
  // Has to run before the next statement, which moves both `layouts` and `pipelines` away.
  append_jobs(jobs, layouts, pipelines.sky, pipelines.flare_coverage, pipelines.flare);
  SkyPass pass(std::move(light_buffer), pass::Target{std::move(texture), image},
               context.device.create_sampler(image_sampler()), std::move(layouts), std::move(pipelines), sun);
  pass.light_ = light;
  // The groups are made after the pass is built because they refer to the image, sampler and
  // layouts it now owns.
  pass.sky_image_group_ = binding::group(context.device, kSkyImageGroup, pass.layouts_.sky_image,
                                         {binding::texture(pass.image()), binding::sampler(pass.sampler_)});
  pass.scene_depth_group_ = binding::group(context.device, kSceneDepthGroup, pass.layouts_.scene_depth,
                                           {binding::texture(depth.texture.get())});
  // The width is widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits.
  pass.log_.note("make", std::uint64_t{image.width} * image.height);
  return pass;
}

// The same path as the stepped version, with the whole upload done before returning. On a size
// mismatch it returns the error and uploads nothing.
std::expected<void, assets::InstallError> SkyPass::set_sky(const vk::Queue& queue, vey_asset::sky::SkyFile file) {
  VEY_TRY(set_sky_in_steps(queue, std::move(file)));
  finish_upload(queue);
  return {};
}

std::expected<void, assets::InstallError> SkyPass::set_sky_in_steps(const vk::Queue& queue,
                                                                    vey_asset::sky::SkyFile file) {
  const auto& texture = file.texture();
  // Checked before anything changes, so a rejected file leaves the light, the image and an upload
  // in progress as they were. The image is not resized to fit: its size is fixed by `make`.
  if (texture.width() != image_.size.width || texture.height() != image_.size.height) {
    return std::unexpected(assets::InstallError{assets::InstallError::SkySize{
        {image_.size.width, image_.size.height}, {texture.width(), texture.height()}}});
  }
  light_ = sky::scene_light(sun_, ambient(texture));
  // Written into the existing buffer, so views opened earlier see the new light without new bind
  // groups. It takes effect ahead of the image, whose rows follow in later steps.
  queue.write_buffer(scene_light_buffer(), 0, bytes_of(light_));
  log_.note("set_sky", texture.levels().size());
  // Comes last because it moves `file`, which `texture` was taken from. An unfinished upload is
  // replaced, and the new one starts from a fresh position.
  upload_.emplace(Upload{std::move(file), {}});
  return {};
}

// Call repeatedly with a budget, for example once a frame, until it returns false. It returns true
// while levels remain, and false both when the last one is done and when there was nothing to
// upload.
bool SkyPass::upload_step(const vk::Queue& queue, std::uint64_t budget) {
  if (!upload_) return false;
  const auto& texture = upload_->file.texture();
  material::mip::write_rows(queue, image(), texture.width(), texture.height(), texture.levels(), upload_->at, budget);
  // `upload_->at` keeps the position between calls, so the next step resumes where this one
  // stopped.
  if (upload_->at.level < texture.levels().size()) return true;
  // Also releases the sky file, which the upload has owned since `set_sky_in_steps`.
  upload_.reset();
  return false;
}

void SkyPass::finish_upload(const vk::Queue& queue) {
  // The largest budget asks for all remaining rows in one step, so the result is not needed.
  // Without a pending upload this does nothing.
  static_cast<void>(upload_step(queue, std::numeric_limits<std::uint64_t>::max()));
}

// The bind group refers to one particular depth texture, so this must follow each replacement of
// the depth target, before the next `draw_coverage`. Open views need no change, since the depth
// group belongs to the pass.
void SkyPass::rebind_depth(const pass::ContextView& context, const pass::Target& depth) {
  scene_depth_group_ = binding::group(context.device, kSceneDepthGroup, layouts_.scene_depth,
                                      {binding::texture(depth.texture.get())});
  log_.note("rebind_depth", depth.size.width);
}

pass::Made<SkyView> SkyPass::open_view(const pass::ContextView& context, const vk::Buffer& view) {
  using namespace vk::BufferUsage;
  auto params = VEY_TRY(binding::buffer(context, kSkyParamsLabel, kUniform | kCopyDst, memory::Subsystem::Sky,
                                        kSkyParamsBytes));
  auto coverage = VEY_TRY(binding::buffer(context, kFlareCoverageLabel, kStorage | kUniform | kCopyDst,
                                          memory::Subsystem::Sky, kFlareCoverageBytes));
  const auto light = binding::whole(scene_light_buffer());
  // The order gives the binding numbers 0, 1 and 2 and must match `view_entries`; the coverage
  // buffer follows at 3.
  const std::array views{binding::whole(view), light, binding::whole(params.get())};
  const std::array with_coverage{binding::whole(coverage.get())};
  auto sky = binding::group(context.device, kSkyGroup, layouts_.sky, views);
  auto flare_coverage = binding::group(context.device, kFlareCoverageLabel, layouts_.flare_coverage, views, with_coverage);
  auto flare = binding::group(context.device, kFlareGroup, layouts_.flare, views, with_coverage);
  log_.note("open_view");
  // The view owns the two buffers its groups refer to, while the light buffer stays with the pass
  // and `view` with the caller.
  return SkyView{std::move(params), std::move(coverage), std::move(sky), std::move(flare_coverage), std::move(flare)};
}

bool SkyPass::draw(vk::RenderPass& pass, const SkyView& view) const {
  const auto* pipeline = pipelines_.sky->get();
  // Checked before anything is recorded, so a pipeline that is not ready leaves the render pass
  // untouched and the caller learns that no sky was drawn.
  if (!pipeline) return false;
  pass.set_pipeline(*pipeline);
  pass.set_bind_group(0, view.sky);
  pass.set_bind_group(1, sky_image_group_);
  // Three vertices for a single triangle. The pipeline declares no vertex buffers, so the vertex
  // stage has only the vertex index and its bindings to work from.
  pass.draw(3, 1);
  return true;
}

// Both pipelines or neither: a flare without its coverage pass would read counts nobody had
// written, and coverage alone would serve nothing. Callers pass the result on to the two draw
// methods below.
std::optional<FlarePipelines> SkyPass::flares() const {
  const auto* coverage = pipelines_.flare_coverage->get();
  const auto* flare = pipelines_.flare->get();
  if (!coverage || !flare) return std::nullopt;
  return FlarePipelines{*coverage, *flare};
}

// Draws a single point. Record it before `draw_flare` for the same view, in a separate render
// pass, because the flare reads the buffer this one writes.
void SkyPass::draw_coverage(vk::RenderPass& pass, const SkyView& view, const FlarePipelines& pipelines) const {
  pass.set_pipeline(pipelines.coverage);
  pass.set_bind_group(0, view.flare_coverage);
  pass.set_bind_group(1, scene_depth_group_);
  pass.draw(1, 1);
}

void SkyPass::draw_flare(vk::RenderPass& pass, const SkyView& view, const FlarePipelines& pipelines) const {
  pass.set_pipeline(pipelines.flare);
  pass.set_bind_group(0, view.flare);
  // Four strip vertices make one quad, drawn as three instances.
  pass.draw(4, 3);
}

}  // namespace vey_render::sky
