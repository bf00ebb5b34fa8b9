/*
 * Turns a view's resolved scene into its final picture: bloom draws first, then two compute
 * kernels for the exposure, then one draw that tone maps into the output. What the views share is
 * made once and the images that depend on the target size are replaced by bind, while each view
 * brings its own parameter and exposure state buffers. The exposure state stays on the GPU between
 * frames; bloom and tone mapping bind it read-only and the exposure kernels bind it for writing. A
 * view has to be opened before it is recorded, and recording does nothing until the queued
 * pipelines are built.
 */
#include "vey-render/src/post/pass.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/markers/markers.hpp"

namespace vey_render::post {

namespace {

namespace vk = vey_render::vk;

// A multiple of 0 means no alignment and returns n unchanged, which also avoids dividing by zero.
std::uint64_t round_up(std::uint64_t n, std::uint64_t to) { return to == 0 ? n : (n + to - 1) / to * to; }
// The sum is taken in 64 bits so that a width near the 32-bit limit doesn't wrap; d must not be 0.
std::uint32_t ceil_div(std::uint32_t n, std::uint32_t d) { return std::uint32_t((std::uint64_t{n} + d - 1) / d); }

template <class T>
void put(std::vector<std::byte>& bytes, std::uint64_t at, const T& record) {
  // There is no bounds check here: the caller has to make sure that at plus the record's size
  // stays within the vector.
  std::memcpy(bytes.data() + at, &record, sizeof(T));
}

// The pass's timestamp writes at the start of the first and the end of the last of its passes.
std::optional<vk::TimestampWrites> stamps(timing::ViewTiming* timing, bool first, std::uint32_t start, bool last,
                                          std::uint32_t end) {
  // A middle pass of a chain gets no timestamps, and a chain of one pass gets both the start and
  // the end.
  if (!timing || (!first && !last)) return std::nullopt;
  return timing->writes(first ? std::optional(start) : std::nullopt, last ? std::optional(end) : std::nullopt);
}

}  // namespace

float ExposureClock::frame_time_at(Clock::time_point now) {
  // Copied before the overwrite below, or the difference would be zero on each call.
  const std::optional<Clock::time_point> previous = last_record;
  last_record = now;
  if (!previous) return 0.0f;
  return std::chrono::duration<float>(now - *previous).count();
}

// The two sRGB formats encode on write, so encoding in the shader as well would apply the curve
// twice.
bool needs_srgb_encoding(vk::TextureFormat output) {
  return output != vk::TextureFormat::Rgba8UnormSrgb && output != vk::TextureFormat::Bgra8UnormSrgb;
}

PostPass::PostPass(binding::TrackedBuffer histogram, binding::TrackedBuffer tone_tables, Layouts layouts,
                   Pipelines pipelines, vk::Sampler sampler, ChainImages images, std::uint64_t stride, bool encode_srgb)
    : histogram_(std::move(histogram)), tone_tables_(std::move(tone_tables)), layouts_(std::move(layouts)),
      pipelines_(std::move(pipelines)), sampler_(std::move(sampler)), images_(std::move(images)), stride_(stride), encode_srgb_(encode_srgb) {}

vk::SamplerDescriptor sampler_descriptor() {
  // Clamping keeps a filter that reaches past one border from picking up colour from the opposite
  // one.
  return {kSamplerLabel, vk::AddressMode::ClampToEdge, vk::FilterMode::Linear, vk::FilterMode::Linear,
          vk::FilterMode::Nearest, 0.0f, 32.0f, 1};
}

pass::Made<PostPass> PostPass::make(const pass::ContextView& context, const pass::Targets& targets,
                                        pass::Jobs& jobs) {
  auto histogram = VEY_TRY(binding::buffer(context, kHistogramLabel, vk::BufferUsage::kStorage | vk::BufferUsage::kCopySrc,
                                           memory::Subsystem::Post, kHistogramBytes));
  auto tone_tables = VEY_TRY(binding::buffer(context, kToneTableLabel, vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst,
                                             memory::Subsystem::Post, kToneTableBytes));
  Layouts layouts = Layouts::make(context.device);
  vk::Sampler sampler = context.device.create_sampler(sampler_descriptor());
  auto images = VEY_TRY(ChainImages::make(context, {layouts, sampler, histogram.get()}, targets.resolved.texture.get(),
                                          targets.size()));
  // The jobs go in only once nothing more can be refused, so a refused pass leaves none behind.
  Pipelines pipelines = Pipelines::queue(layouts, context.surface_format, jobs);
  // Offsets into a uniform buffer must be multiples of the device's alignment, so records sit one
  // rounded-up size apart: 176 bytes become 256 at an alignment of 256, and 192 at 64.
  const std::uint64_t stride =
      round_up(kParamRecordBytes, context.device.limits()[vk::Limit::min_uniform_buffer_offset_alignment]);
  // The locals are moved from here, so the images and the jobs, which are made from them, have to
  // come first.
  PostPass pass(std::move(histogram), std::move(tone_tables), std::move(layouts), std::move(pipelines),
                std::move(sampler), std::move(images), stride, needs_srgb_encoding(context.surface_format));
  pass.log_.note("make");
  pass.bound_size_ = targets.size();
  pass.level_ = targets.level;
  return pass;
}

pass::Done PostPass::bind(const pass::ContextView& context, const pass::Targets& targets) {
  log_.note("bind", targets.size().width);
  // The old images are still held while the new ones are made, so both exist for a moment. Views
  // need no reopening, since their groups refer to no chain image.
  images_ = VEY_TRY(ChainImages::make(context, {layouts_, sampler_, histogram_.get()}, targets.resolved.texture.get(),
                                      targets.size()));
  bound_size_ = targets.size();
  level_ = targets.level;
  return {};
}

pass::Made<PostView> PostPass::open_view(const pass::ContextView& context, const vk::Buffer& scene_light) {
  log_.note("open_view");
  auto params = VEY_TRY(binding::buffer(context, kParamsLabel, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst,
                                        memory::Subsystem::Post, kParamSlots * stride_));
  auto state = VEY_TRY(binding::buffer(
      context, kStateLabel, vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst | vk::BufferUsage::kCopySrc,
      memory::Subsystem::Post, kStateBytes));
  const vk::Device& device = context.device;
  // This group keeps referring to the scene_light buffer given here, so a view whose light moves
  // to another buffer has to be opened again.
  auto exposure_view = binding::group(device, "exposure view", layouts_.exposure_view,
                                      {binding::range(params.get(), 0, sizeof(ExposureParams)), binding::whole(state.get()),
                                       binding::whole(scene_light)});
  // Covers one record from offset 0; record_at shifts it to the record of each chain pass with a
  // dynamic offset.
  auto bloom_view = binding::group(device, "bloom view", layouts_.bloom_view,
                                   {binding::range(params.get(), 0, sizeof(BloomParams)), binding::whole(state.get())});
  auto tonemap_view = binding::group(device, "tonemap view", layouts_.tonemap_view,
                                     {binding::range(params.get(), stride_, sizeof(TonemapParams)),
                                      binding::whole(state.get()), binding::whole(tone_tables_.get())});
  return PostView{std::move(params), std::move(state), std::move(exposure_view), std::move(bloom_view),
                  std::move(tonemap_view), {}};
}

void PostPass::record_at(const vk::Queue& queue, PostView& view, vk::CommandEncoder& encoder, const PostTarget& target,
                         ExposureClock::Clock::time_point now) {
  const auto ready = pipelines_.ready();
  // Leaving before the clock is touched means a skipped frame's time counts towards the next
  // record: recorded at 1.0 s, skipped at 1.1 s and recorded at 1.2 s gives a frame time of 0.2 s.
  if (!ready || target.view.width == 0 || target.view.height == 0) return;
  const PostTuning& tuning = target.tuning;
  // Has to be asked before frame_time_at, which starts the clock.
  const bool first = !view.clock.started();
  const float frame_time = view.clock.frame_time_at(now);
  if (!tone_tables_written_) {
    queue.write_buffer(tone_tables_.get(), 0, std::as_bytes(std::span(vey_shader_common::kToneTables)));
    tone_tables_written_ = true;
  }
  // The state is seeded once per view; writing it again later would throw away the adaptation kept
  // on the GPU.
  if (first) {
    const ExposureState state = tuning.first_state();
    queue.write_buffer(view.state.get(), 0, std::as_bytes(std::span(&state, 1)));
  }

  const Chain& chain = images_.chain;
  const PostPlacement at{target.view, target.output_origin, target.output_size, bound_size_, chain};
  std::vector<std::byte> records(kParamSlots * stride_, std::byte{0});
  put(records, 0, exposure_params(tuning, at, frame_time));
  put(records, stride_, tonemap_params(tuning, at, encode_srgb_));
  // A slot must be from 2 to 12: lower ones would overwrite the two records above, and 13 would
  // write past the end of the vector.
  for (const ChainPass& p : chain.passes) put(records, p.slot * stride_, bloom_params(tuning, at, p));
  queue.write_buffer(view.params.get(), 0, records);

  markers::encoder_group(encoder, kBloomGroup, [&](vk::CommandEncoder& e) {
    // Bounds the index for both lists and also decides which draw carries the end timestamp. With
    // no passes, no bloom timestamps are written.
    const std::size_t count = std::min(chain.passes.size(), images_.groups.bloom.size());
    for (std::size_t i = 0; i < count; ++i) {
      const ChainPass& p = chain.passes[i];
      // An up pass adds to what its target mip already holds, so it loads it; clearing there would
      // lose the earlier draws.
      const bool cleared = p.step != ChainStep::Up;
      auto pass = e.begin_render_pass(
          {kBloomLabel,
           {{images_.levels[p.target_mip], {}, cleared ? vk::LoadOp::Clear : vk::LoadOp::Load, vk::StoreOp::Store,
             {0.0, 0.0, 0.0, 1.0}}},
           std::nullopt,
           stamps(target.timing, i == 0, kBloomStartSlot, i + 1 == count, kBloomEndSlot)});
      const pass::Size region = mip_region(at, p.target_mip);
      pass.set_viewport(0.0f, 0.0f, float(region.width), float(region.height));
      pass.set_scissor_rect(0, 0, region.width, region.height);
      pass.set_pipeline(p.step == ChainStep::Prefilter ? ready->prefilter
                        : p.step == ChainStep::Down    ? ready->down
                                                       : ready->up);
      // With a stride of 256, slot 4 is read from byte 1024.
      const std::array<std::uint32_t, 1> offset{std::uint32_t(stride_ * p.slot)};
      pass.set_bind_group(0, view.bloom_view, offset);
      // Groups are picked by position and parameters by slot, so the groups must be in the order
      // of the chain's passes.
      pass.set_bind_group(1, images_.groups.bloom[i]);
      // No vertex buffer is bound; the vertex shader has to place the three corners itself.
      pass.draw(3);
      pass.end();
    }
  });

  // Bloom, recorded above, reads the exposure state as the previous record or the seed left it,
  // while tone mapping below reads it after these kernels.
  markers::encoder_group(encoder, kExposureGroup, [&](vk::CommandEncoder& e) {
    auto pass = e.begin_compute_pass(kExposureLabel, stamps(target.timing, true, kExposureStartSlot, true, kExposureEndSlot));
    const ExposureParams p = exposure_params(tuning, at, frame_time);
    const auto dispatch = [&](const vk::ComputePipeline& kernel, std::uint32_t x, std::uint32_t y) {
      pass.set_pipeline(kernel);
      pass.set_bind_group(0, view.exposure_view);
      pass.set_bind_group(1, images_.groups.exposure);
      pass.dispatch(x, y);
    };
    // Rounding up covers the partial group at the edge: a width of 1000 takes 63 groups of 16,
    // where plain division would leave out the last 8 columns.
    dispatch(ready->histogram, ceil_div(p.histogram_width, kHistogramGroupSide),
             ceil_div(p.histogram_height, kHistogramGroupSide));
    // Must follow the histogram dispatch, whose buffer it shares through the same group.
    dispatch(ready->reduce, 1, 1);
    pass.end();
  });

  markers::encoder_group(encoder, kTonemapGroup, [&](vk::CommandEncoder& e) {
    // Loading keeps what the output already holds outside this view's rectangle, such as another
    // view's picture.
    auto pass = e.begin_render_pass(
        {std::string(kTonemapLabel),
         {{target.output, {}, vk::LoadOp::Load, vk::StoreOp::Store, {}}},
         std::nullopt,
         stamps(target.timing, true, kTonemapStartSlot, true, kTonemapEndSlot)});
    pass.set_viewport(float(target.output_origin.x), float(target.output_origin.y), float(target.output_size.width),
                      float(target.output_size.height));
    pass.set_scissor_rect(target.output_origin.x, target.output_origin.y, target.output_size.width,
                          target.output_size.height);
    pass.set_pipeline(ready->tonemap);
    pass.set_bind_group(0, view.tonemap_view);
    pass.set_bind_group(1, images_.groups.tonemap);
    pass.draw(3);
    pass.end();
  });
}

}  // namespace vey_render::post
