/*
 * Turns the toolkit's primitives into indexed draws, with one vertex buffer, one index buffer and
 * one screen uniform for the whole frame and a bind group per texture. queue makes the layouts,
 * sampler and uniform and hands out pipeline jobs, whose slots render looks into later. A texture
 * must be set before commands naming it can draw. update_buffers must come before render with the
 * same primitives and a matching screen, since render takes its offsets from the primitives but
 * its data from the buffers; buffered_ tells it whether that upload happened.
 */
#include "vey-render/src/ui/renderer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "shader-common/src/prelude.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey_ui_module.hpp"

namespace vey_render::ui {

namespace vk = vey_render::vk;
using vey_common::isolation::panic;

namespace {

// Also the pipelines' job labels, which name their warm-up passes: apart from the pass "ui".
constexpr std::string_view kPipelineLabel = "ui pipeline";
constexpr std::string_view kDecodingPipelineLabel = "ui decoding pipeline";
constexpr std::string_view kScreenLabel = "ui screen";
constexpr std::string_view kVerticesLabel = "ui vertices";
constexpr std::string_view kIndicesLabel = "ui indices";
constexpr std::string_view kTextureLabel = "ui texture";

// The uniform `UiScreen` of the programs' bindings.
struct ScreenUniform {
  // Clip-space units per point, with y negative because points grow downward while clip space
  // grows upward.
  std::array<float, 2> scale;
  std::array<float, 2> offset;
  float dithering;
  float srgb_target;
  std::array<float, 2> pad;
};
// The struct is copied to the GPU byte for byte, so `pad` is part of the layout: 8 + 8 + 4 + 4 + 8
// bytes.
static_assert(sizeof(ScreenUniform) == 32);

// The buffers start at this size and double past what a frame needs.
constexpr std::uint64_t kSmallestBuffer = 16 * 1024;

// Whether `buffer` holds `needed` bytes, after growing it if it did not; a growth refused by the
// memory line gives the refusal. A growth the device refuses (its error goes to the device's
// scopes and so to the failure slot) gives false. Refused either way, the buffer stays as it was.
std::expected<bool, memory::OutOfBudget> grow(const vk::Device& device, const memory::Memory& memory,
                                              std::optional<memory::Tracked<vk::Buffer>>& buffer,
                                              std::string_view label, std::uint32_t usage, std::uint64_t needed) {
  if (buffer && buffer->get().valid() && buffer->get().size() >= needed) return true;
  // Rounds up to a power of two, so slowly growing frames don't make a new buffer each time: 100
  // bytes needed gives 16384, 20000 gives 32768.
  const std::uint64_t size = std::bit_ceil(std::max(needed, kSmallestBuffer));
  auto grown = VEY_TRY(memory.buffer(device, {std::string(label), size, usage | vk::BufferUsage::kCopyDst},
                                     memory::Subsystem::Mesh));
  // Leaving before the emplace keeps the old buffer; the invalid new one is dropped here.
  if (!grown.get().valid()) return false;
  buffer.emplace(std::move(grown));
  return true;
}

// The UI's pipeline into `format`, made on the context's device with its pipeline cache.
vk::RenderPipelineDescriptor ui_pipeline(const pipeline::PipelineContext& c, std::string_view label,
                                         std::span<const vk::BindGroupLayout> layouts, vk::TextureFormat format) {
  const auto module = c.device.create_shader_module("ui", shader::ui_module::ui());
  vk::RenderPipelineDescriptor d;
  d.label = std::string(label);
  d.layout = c.device.create_pipeline_layout(label, layouts);
  d.vertex_module = module;
  d.vertex_entry = "ui_vs";
  d.fragment_module = module;
  d.fragment_entry = "ui_fs";
  // Offsets and stride come from ImDrawVert itself, so they follow the toolkit's struct. Unorm8x4
  // hands the four colour bytes to the shader as floats from 0 to 1.
  d.buffers = {{.array_stride = sizeof(ImDrawVert),
                .attributes = {{vk::VertexFormat::Float32x2, offsetof(ImDrawVert, pos), 0},
                               {vk::VertexFormat::Float32x2, offsetof(ImDrawVert, uv), 1},
                               {vk::VertexFormat::Unorm8x4, offsetof(ImDrawVert, col), 2}}}};
  // The toolkit's blending: colour over, and coverage accumulating in alpha.
  const vk::BlendState blend{{vk::BlendFactor::SrcAlpha, vk::BlendFactor::OneMinusSrcAlpha},
                             {vk::BlendFactor::One, vk::BlendFactor::OneMinusSrcAlpha}};
  // Triangles of either winding are drawn.
  d.cull_mode = vk::CullMode::None;
  d.targets = {{format, blend}};
  if (c.cache) d.cache = *c.cache;
  return d;
}

}  // namespace

vk::SamplerDescriptor sampler_descriptor() {
  return {.label = "ui sampler",
          .address_mode = vk::AddressMode::ClampToEdge,
          .mag_filter = vk::FilterMode::Linear,
          .min_filter = vk::FilterMode::Linear};
}

// Makes what is cheap on the calling thread and leaves the pipelines to the jobs appended to
// `jobs`. The renderer can be given textures and primitives before any of them is built.
UiRenderer UiRenderer::queue(const vk::Device& device, const memory::Memory& memory, vk::TextureFormat target_format,
                             UiRendererOptions options, std::vector<pipeline::PipelineJob>& jobs) {
  UiRenderer r;
  r.options_ = options;
  r.memory_ = memory;
  r.target_format_ = target_format;
  const auto screen_layout = device.create_bind_group_layout(
      {std::string(kScreenLabel), {{.binding = 0, .type = vk::BindingType::Uniform}}});
  // Kept in the renderer, unlike the screen's layout, because make_texture needs it for each
  // texture's bind group.
  r.texture_layout_ = device.create_bind_group_layout(
      {std::string(kTextureLabel),
       {{.binding = 0, .type = vk::BindingType::SampledTexture}, {.binding = 1, .type = vk::BindingType::Sampler}}});

  // The job makes its module and layout on the building device, which may be a helper's own.
  const auto job = [&](std::string_view label, vk::TextureFormat format) {
    // Shared by the job, which has it filled, and the renderer, which reads it when drawing.
    auto slot = std::make_shared<pipeline::Slot<vk::RenderPipeline>>();
    // Label, format and layouts are captured by value, since the job can run after this function
    // has returned and its locals are gone.
    auto made = pipeline::PipelineJob::render(
        label, false, slot, [label, format, layouts = std::array{screen_layout, r.texture_layout_}](const pipeline::PipelineContext& c) {
          return c.device.create_render_pipeline(ui_pipeline(c, label, layouts, format));
        });
    made.first = true;
    jobs.push_back(std::move(made));
    return slot;
  };
  // An sRGB format gets two jobs: Bgra8UnormSrgb gives one pipeline for Bgra8Unorm, used through a
  // plain view, and one for Bgra8UnormSrgb itself. A plain format gets the first only, and
  // decoding_pipeline_ stays null.
  const bool srgb = vk::is_srgb(target_format);
  r.pipeline_ = job(kPipelineLabel, srgb ? *vk::srgb_twin(target_format) : target_format);
  if (srgb) r.decoding_pipeline_ = job(kDecodingPipelineLabel, target_format);

  r.sampler_ = device.create_sampler(sampler_descriptor());
  r.screen_ = device.create_buffer({std::string(kScreenLabel), sizeof(ScreenUniform),
                                    vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
  // One group serves for the renderer's life, because screen_ is only rewritten and never
  // replaced.
  r.screen_group_ = device.create_bind_group({std::string(kScreenLabel), screen_layout, {{.binding = 0, .buffer = r.screen_}}});
  return r;
}

UiRenderer UiRenderer::create(const vk::Device& device, const memory::Memory& memory, vk::TextureFormat target_format,
                              UiRendererOptions options) {
  std::vector<pipeline::PipelineJob> jobs;
  UiRenderer r = queue(device, memory, target_format, options, jobs);
  const pipeline::PipelineContext context{device, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
  // Each slot is settled here in turn, with a context that has no pipeline cache.
  for (auto& job : jobs) pipeline::settle(job.slot, job.build(context));
  return r;
}

// Replaces texture and bind group together, since a group refers to the one texture it was made
// with. The caller must fill slot.pixels to match the new size.
void UiRenderer::make_texture(const vk::Device& device, Slot& slot, std::uint32_t width, std::uint32_t height) {
  // Copy source too, so the atlas can be read back by the checks and copied by the overlay.
  slot.texture = {device.create_texture({std::string(kTextureLabel),
                                         {width, height, 1},
                                         1,
                                         1,
                                         vk::TextureDimension::D2,
                                         kTextureFormat,
                                         vk::TextureUsage::kTextureBinding | vk::TextureUsage::kCopyDst |
                                             vk::TextureUsage::kCopySrc}),
                  width, height};
  vk::BindGroupEntry texture_entry{.binding = 0};
  texture_entry.textures = {slot.texture.texture};
  slot.group = device.create_bind_group(
      {std::string(kTextureLabel), texture_layout_, {texture_entry, {.binding = 1, .sampler = sampler_}}});
}

void UiRenderer::set_texture(const vk::Device& device, TextureId id, const ImageDelta& delta) {
  // Widened to size_t before multiplying: 32768 × 32768 × 4 is 2^32, which would wrap to 0 in 32
  // bits.
  if (delta.pixels.size() != std::size_t{delta.width} * delta.height * 4) {
    panic(fmt::format("a UI texture delta of {} × {} texels carries {} bytes", delta.width, delta.height,
                      delta.pixels.size()));
  }
  // Comes after the size check, so an empty delta that carries bytes still panics. An empty whole
  // image leaves an existing texture as it was.
  if (delta.width == 0 || delta.height == 0) return;
  if (!delta.position) {
    // Finds the slot or makes a new one, so setting a whole image again under the same id replaces
    // the old texture.
    auto& slot = textures_[id];
    make_texture(device, slot, delta.width, delta.height);
    slot.pixels = delta.pixels;
  } else {
    const auto found = textures_.find(id);
    const auto [x, y] = *delta.position;
    // The sums are taken in 64 bits; in 32 bits an x near the maximum could wrap to a small number
    // and pass, and the copy below would write outside slot.pixels.
    if (found == textures_.end() || std::uint64_t{x} + delta.width > found->second.texture.width ||
        std::uint64_t{y} + delta.height > found->second.texture.height) {
      panic(fmt::format("a UI texture patch at ({}, {}) of {} × {} texels lies outside texture {}", x, y, delta.width,
                        delta.height, id));
    }
    auto& slot = found->second;
    const std::size_t row = std::size_t{delta.width} * 4;
    for (std::uint32_t r = 0; r < delta.height; ++r) {
      // Byte offset of the patch's row r in the kept copy. In a texture 512 texels wide, a patch
      // at (10, 3) starts at (3 × 512 + 10) × 4 = 6184, and its next row lies 2048 bytes on.
      std::memcpy(slot.pixels.data() + ((std::size_t{y} + r) * slot.texture.width + x) * 4,
                  delta.pixels.data() + r * row, row);
    }
  }
  // The layer writes whole levels, so a patch rewrites the level from the copy kept here.
  const auto& slot = textures_.at(id);
  device.queue().write_texture(slot.texture.texture, 0, std::as_bytes(std::span(slot.pixels)), slot.texture.width * 4);
}

// The kept pixels go with the slot, so the id needs a whole image again before it can take a
// patch.
void UiRenderer::free_texture(TextureId id) { textures_.erase(id); }

std::optional<UiTexture> UiRenderer::texture(TextureId id) const {
  const auto found = textures_.find(id);
  if (found == textures_.end()) return std::nullopt;
  return found->second.texture;
}

vk::Texture UiRenderer::target_view(const vk::Device& device, const vk::Texture& target) const {
  const auto& d = target.descriptor();
  const auto plain = vk::srgb_twin(d.format);
  // A format without a twin leaves `plain` empty, which equals no listed format, so `*plain` below
  // is reached only when it holds a value.
  if (!vk::is_srgb(d.format) || std::ranges::find(d.view_formats, plain) == d.view_formats.end()) return target;
  return device.create_format_view(target, *plain);
}

bool UiRenderer::decodes(const ScreenDescriptor& screen) const { return vk::is_srgb(screen.format.value_or(target_format_)); }

std::expected<void, memory::OutOfBudget> UiRenderer::update_buffers(const vk::Device& device,
                                                                    const UiPrimitives& primitives,
                                                                    const ScreenDescriptor& screen) {
  const auto queue = device.queue();
  // The toolkit lays out in points: 1920 × 1080 pixels at 2 pixels per point are 960 × 540 points.
  // The scale is then 2/960 and -2/540, and the point (960, 540) lands on (1, -1), the lower right
  // corner.
  const float points_wide = static_cast<float>(screen.width) / screen.pixels_per_point;
  const float points_high = static_cast<float>(screen.height) / screen.pixels_per_point;
  // Points to y-up clip space: x from -1 at the left, y from +1 at the top.
  const ScreenUniform uniform{{2.0f / points_wide, -2.0f / points_high}, {-1.0f, 1.0f},
                              options_.dithering ? 1.0f : 0.0f, decodes(screen) ? 1.0f : 0.0f, {}};
  queue.write_buffer(screen_, 0, std::as_bytes(std::span(&uniform, 1)));
  // Cleared before the first return, so each early way out leaves render with nothing to draw, not
  // with the last frame's buffers.
  buffered_ = false;
  if (primitives.empty()) return {};

  const auto vertex_bytes = std::as_bytes(std::span(primitives.vertices()));
  // 16-bit indices: an odd count is padded to the queue's 4-byte writes.
  const auto index_bytes = std::as_bytes(std::span(primitives.indices()));
  staged_.assign(index_bytes.begin(), index_bytes.end());
  // Rounds up to a multiple of 4: three indices take 6 bytes and are padded to 8. The draws count
  // indices, so they don't reach the padding.
  staged_.resize((staged_.size() + 3) & ~std::size_t{3}, std::byte{0});
  // Both buffers are grown before either is written, so a refusal of one queues no data for the
  // other. VEY_TRY passes on a budget refusal; a plain false ends here as a success with nothing
  // buffered.
  if (!VEY_TRY(grow(device, *memory_, vertices_, kVerticesLabel, vk::BufferUsage::kVertex, vertex_bytes.size()))) return {};
  if (!VEY_TRY(grow(device, *memory_, indices_, kIndicesLabel, vk::BufferUsage::kIndex, staged_.size()))) return {};
  queue.write_buffer(vertices_->get(), 0, vertex_bytes);
  queue.write_buffer(indices_->get(), 0, staged_);
  buffered_ = true;
  return {};
}

bool UiRenderer::ready() const {
  // An empty descriptor names no format, so decodes falls back to target_format_.
  const pipeline::RenderSlot& chosen = decodes({}) ? decoding_pipeline_ : pipeline_;
  return chosen && chosen->get() != nullptr;
}

void UiRenderer::render(vk::RenderPass& pass, const UiPrimitives& primitives, const ScreenDescriptor& screen) const {
  if (!buffered_ || primitives.empty() || screen.width == 0 || screen.height == 0) return;
  const pipeline::RenderSlot& chosen = decodes(screen) ? decoding_pipeline_ : pipeline_;
  // Null both when there is no such slot, as for an sRGB target on a renderer made for a plain
  // format, and while the slot's job has not been settled.
  const vk::RenderPipeline* pipeline = chosen ? chosen->get() : nullptr;
  if (pipeline == nullptr) return;
  pass.set_pipeline(*pipeline);
  pass.set_bind_group(0, screen_group_);
  pass.set_vertex_buffer(0, vertices_->get());
  static_assert(sizeof(ImDrawIdx) == 2, "the index buffer is bound as 16-bit");
  pass.set_index_buffer(indices_->get(), vk::IndexFormat::Uint16);
  const float ppp = screen.pixels_per_point;
  // Cut to [0, limit]; NaN to 0.
  const auto to_pixel = [](float v, std::uint32_t limit) {
    return std::min(vey_shader_common::saturating_u32(v), limit);
  };
  for (const auto& cmd : primitives.commands()) {
    const auto slot = textures_.find(cmd.texture);
    // Skips only this command; the others still draw.
    if (slot == textures_.end()) continue;
    // Left and top round down, right and bottom up, so a partly covered pixel stays inside: at 1.5
    // pixels per point, 10.3 to 20.2 points is 15.45 to 30.3 pixels, and the scissor runs from 15
    // to 31.
    const std::uint32_t left = to_pixel(std::floor(cmd.clip.left * ppp), screen.width);
    const std::uint32_t top = to_pixel(std::floor(cmd.clip.top * ppp), screen.height);
    const std::uint32_t right = to_pixel(std::ceil(cmd.clip.right * ppp), screen.width);
    const std::uint32_t bottom = to_pixel(std::ceil(cmd.clip.bottom * ppp), screen.height);
    // Drops rectangles that are empty or lie wholly off the target, and keeps the unsigned
    // subtractions below from wrapping.
    if (right <= left || bottom <= top) continue;
    pass.set_scissor_rect(left, top, right - left, bottom - top);
    pass.set_bind_group(1, slot->second.group);
    // All commands share the two buffers. base_vertex is added to each index, so 16-bit indices
    // can still reach vertices past 65535.
    pass.draw_indexed(cmd.index_count, 1, cmd.first_index, cmd.base_vertex, 0);
  }
}

}  // namespace vey_render::ui
