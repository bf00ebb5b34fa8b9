#pragma once
// The UI renderer: draws the UI toolkit's primitives (frame.hpp) on the GPU layer, into a target of
// the format it was made for (the surface's), one sample, no depth.
//
//   auto ui = UiRenderer::queue(device, memory, surface_format, {.dithering = true}, jobs);   // or `create`
//   for (auto& [id, delta] : frame.texture_sets) ui.set_texture(device, id, delta);
//   const vk::Texture into = ui.target_view(device, surface);
//   VEY_TRY(ui.update_buffers(device, frame.primitives, screen_of(into)));  // refused: OutOfBudget{Mesh, bytes}
//   auto pass = encoder.begin_render_pass(…into…);       // loaded and stored
//   ui.render(pass, frame.primitives, screen_of(into));
//   pass.end();
//   for (auto id : frame.texture_frees) ui.free_texture(id);
//
// Colours: the toolkit's colours and textures are sRGB-coded values, and it means them to be mixed
// as such: a translucent fill over a background is a mix of the two coded values. So the UI draws
// into a plain (non-sRGB) view of an sRGB surface (`target_view`, where the surface allows one),
// whose blending mixes coded values, and into a plain target as it is. An sRGB target without a
// plain view is drawn into as it is, the product decoded to linear for the target to code back:
// opaque colours come out the same, but blending then happens in linear light and translucent
// fills read lighter.
//
// Pipelines: `queue` appends the renderer's pipelines as jobs that are built and compiled off the
// main thread like every other pipeline (pipeline/ahead.hpp): on a driver that compiles at the first
// draw, the first screen's draws would otherwise compile the UI on the frame's queue, and every
// present would wait behind that. Until a job settles its slot, `render` draws nothing and the frame
// shows what lies below the UI. `create` builds them at once on the calling thread (tests, benches).
//
// The vertex and index buffers are made under the memory line, counted as meshes; they only grow.
// FIXME: the textures (the font atlas) are still made past the memory line, uncounted.
// Main thread only.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <vector>

#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/ui/frame.hpp"

namespace vey_render::ui {

// The format of the UI's textures (the font atlas and the images it is given).
inline constexpr vk::TextureFormat kTextureFormat = vk::TextureFormat::Rgba8Unorm;
[[nodiscard]] vk::SamplerDescriptor sampler_descriptor();

// The target as the UI pass sees it: its size in pixels and the UI's scale.
struct ScreenDescriptor {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float pixels_per_point = 1.0f;
  // The format of the texture drawn into; none: the one the renderer was made for.
  std::optional<vk::TextureFormat> format;
};

struct UiRendererOptions {
  // Adds noise of half a code step to the output, so that smooth gradients show no bands.
  bool dithering = true;
};

// A texture of the UI renderer with its size in texels (the overlay's labels sample the atlas).
struct UiTexture {
  vk::Texture texture;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class UiRenderer {
 public:
  // `memory` is the renderer's memory line; the UI renderer keeps a handle on the same counts. Its
  // pipelines' jobs, required, go to `jobs` (the first screen draws them: `PipelineJob::first`).
  [[nodiscard]] static UiRenderer queue(const vk::Device& device, const memory::Memory& memory,
                                        vk::TextureFormat target_format, UiRendererOptions options,
                                        std::vector<pipeline::PipelineJob>& jobs);
  // `queue` with its jobs built at once on `device`.
  [[nodiscard]] static UiRenderer create(const vk::Device& device, const memory::Memory& memory,
                                         vk::TextureFormat target_format, UiRendererOptions options);

  // Applies one delta to texture `id`: a whole image (re)makes the texture; a patch writes into
  // the texture as it is. A patch for a texture that does not exist, or reaching outside it, and
  // pixels that are not width × height × 4 bytes, are the caller's fault: it panics.
  void set_texture(const vk::Device& device, TextureId id, const ImageDelta& delta);
  // Releases texture `id` (nothing when there is none); the GPU keeps it until it is done with it.
  void free_texture(TextureId id);
  [[nodiscard]] std::optional<UiTexture> texture(TextureId id) const;
  // Texture 0, the font atlas, once set.
  [[nodiscard]] std::optional<UiTexture> font_texture() const { return texture(kFontAtlasId); }

  // The texture to draw `target` through: its plain view when it is an sRGB texture that allows
  // one, else `target` itself.
  [[nodiscard]] vk::Texture target_view(const vk::Device& device, const vk::Texture& target) const;

  // Queues the primitives' vertices and indices and the screen's transform for the next
  // submission, growing the buffers when they are short. A growth the memory line refuses gives
  // `OutOfBudget` and keeps the buffers as they were; one the device refuses reaches the device's
  // failure slot instead. Either way the frame's primitives are not queued.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> update_buffers(const vk::Device& device,
                                                                        const UiPrimitives& primitives,
                                                                        const ScreenDescriptor& screen);
  // Draws the primitives as queued by the last `update_buffers`, each inside its clip rectangle
  // (scaled to pixels and cut to the target). Commands naming a texture the renderer does not have
  // are not drawn, nor is anything when the buffers could not grow to the primitives or while the
  // target's pipeline is not built yet.
  void render(vk::RenderPass& pass, const UiPrimitives& primitives, const ScreenDescriptor& screen) const;
  // The pipeline for targets of the renderer's own format is built: `render` draws into them.
  [[nodiscard]] bool ready() const;

  // Bytes the vertex and index buffers hold now.
  [[nodiscard]] std::uint64_t vertex_capacity() const { return vertices_ ? vertices_->get().size() : 0; }
  [[nodiscard]] std::uint64_t index_capacity() const { return indices_ ? indices_->get().size() : 0; }

 private:
  struct Slot {
    UiTexture texture;
    vk::BindGroup group;
    std::vector<std::uint8_t> pixels;  // what the texture holds, for patches
  };
  UiRenderer() = default;
  void make_texture(const vk::Device& device, Slot& slot, std::uint32_t width, std::uint32_t height);

  [[nodiscard]] bool decodes(const ScreenDescriptor& screen) const;

  UiRendererOptions options_;
  std::optional<memory::Memory> memory_;
  vk::TextureFormat target_format_ = vk::TextureFormat::Bgra8UnormSrgb;
  pipeline::RenderSlot pipeline_;           // for plain targets (the plain twin of an sRGB format)
  pipeline::RenderSlot decoding_pipeline_;  // for an sRGB target drawn into as it is; none for a plain one
  vk::BindGroupLayout texture_layout_;
  vk::Sampler sampler_;
  vk::Buffer screen_;
  vk::BindGroup screen_group_;
  std::optional<memory::Tracked<vk::Buffer>> vertices_;
  std::optional<memory::Tracked<vk::Buffer>> indices_;
  std::map<TextureId, Slot> textures_;
  bool buffered_ = false;  // the last `update_buffers` queued its primitives
  std::vector<std::byte> staged_;  // index bytes padded to the queue's 4-byte writes, kept between frames
};

}  // namespace vey_render::ui
