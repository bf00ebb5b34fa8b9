/*
 * Connects the frame driver's UI steps to the UI renderer, which RendererSteps owns. A frame goes
 * through upload, then record if draws said so, then release, and each step takes a null frame as
 * one with nothing to do. picture_key stands apart: it changes nothing and only tells whether two
 * frames would look alike.
 */
#include "vey-render/src/gpu/ui_renderer_steps.hpp"

#include <bit>

#include "vey-render/src/ui/frame.hpp"
#include "vey-render/src/ui/pass.hpp"
#include "vey-render/src/ui/word_hash.hpp"

namespace vey_render::gpu {

namespace {

class RendererSteps final : public UiSteps {
 public:
  explicit RendererSteps(ui::UiRenderer renderer) : renderer_(std::move(renderer)) {}

  void upload(const vk::Device& device, const ui::UiFrame* frame) override {
    if (frame) ui::upload_textures(renderer_, device, *frame);
  }
  [[nodiscard]] bool draws(const ui::UiFrame* frame) const override { return frame && !frame->primitives.empty(); }
  std::expected<void, memory::OutOfBudget> record(const vk::Device& device, vk::CommandEncoder& encoder,
                                                  const ui::UiFrame* frame, const vk::Texture& target) override {
    if (!frame) return {};
    const auto& size = target.descriptor().size;
    return ui::UiPass::draw(renderer_, device, encoder, frame->primitives,
                            {size.width, size.height, frame->pixels_per_point}, target);
  }
  [[nodiscard]] std::optional<std::uint64_t> picture_key(const ui::UiFrame* frame) const override {
    if (!frame) return 0;  // no UI drawn
    // Each of these can change the picture while the primitives stay equal, so no key is given.
    if (!frame->texture_sets.empty() || frame->labels || !renderer_.ready()) return std::nullopt;
    ui::WordHash key(frame->primitives.hash());
    // The same primitives at another scale look different. The float's bits are hashed, so 1.0 and
    // 1.25 add different words.
    key.word(std::bit_cast<std::uint32_t>(frame->pixels_per_point));
    return key.value();
  }
  void release(const ui::UiFrame* frame) override {
    if (frame) ui::release_textures(renderer_, *frame);
  }
  [[nodiscard]] std::optional<FontAtlas> font_atlas() const override {
    auto atlas = renderer_.font_texture();
    if (!atlas) return std::nullopt;
    return FontAtlas{atlas->texture, atlas->width, atlas->height};
  }

 private:
  ui::UiRenderer renderer_;
};

}  // namespace

std::unique_ptr<UiSteps> ui_renderer_steps(const vk::Device& device, const memory::Memory& memory,
                                           vk::TextureFormat surface_format, std::vector<pipeline::PipelineJob>& jobs) {
  return std::make_unique<RendererSteps>(
      ui::UiRenderer::queue(device, memory, surface_format, {.dithering = true}, jobs));
}

}  // namespace vey_render::gpu
