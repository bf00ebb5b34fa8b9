/*
 * Runs one frame's UI against a UiRenderer: texture sets go in first, then the primitives are
 * buffered and drawn in one render pass, and the frees are applied last. The renderer holds the
 * state that lasts between these steps; the functions here only hand the frame's data on. A budget
 * refusal travels from update_buffers through draw and both record functions to the caller.
 */
#include "vey-render/src/ui/pass.hpp"

#include "vey-render/src/markers/markers.hpp"

namespace vey_render::ui {

namespace vk = vey_render::vk;

std::expected<void, memory::OutOfBudget> UiPass::draw(UiRenderer& renderer, const vk::Device& device,
                                                      vk::CommandEncoder& encoder, const UiPrimitives& primitives,
                                                      const ScreenDescriptor& screen, const vk::Texture& target) {
  const vk::Texture into = renderer.target_view(device, target);
  ScreenDescriptor on = screen;
  // The renderer picks its pipeline by this format, so it must be that of the view drawn into,
  // which can differ from the format of `target`.
  on.format = into.descriptor().format;
  // A refusal is held until the end instead of returned here, so the pass is still begun and
  // ended; render then finds nothing buffered and draws nothing.
  auto queued = renderer.update_buffers(device, primitives, on);
  auto pass = encoder.begin_render_pass(
      {std::string(kUiPassLabel), {{into, {}, vk::LoadOp::Load, vk::StoreOp::Store, {}}}, std::nullopt, std::nullopt});
  renderer.render(pass, primitives, on);
  pass.end();
  return queued;
}

void upload_textures(UiRenderer& renderer, const vk::Device& device, const UiFrame& frame) {
  for (const auto& [id, delta] : frame.texture_sets) renderer.set_texture(device, id, delta);
}

std::expected<void, memory::OutOfBudget> detail::record(bool groups, UiRenderer& renderer, const vk::Device& device,
                                                        vk::CommandEncoder& encoder, const UiFrame& frame,
                                                        const vk::Texture& target) {
  if (frame.primitives.empty()) return {};
  const auto& size = target.descriptor().size;
  const ScreenDescriptor screen{size.width, size.height, frame.pixels_per_point};
  std::expected<void, memory::OutOfBudget> drawn;
  markers::detail::group(groups, encoder, kUiGroup, [&](vk::CommandEncoder& e) {
    drawn = UiPass::draw(renderer, device, e, frame.primitives, screen, target);
  });
  // Still the default, a success, if the callback did not set it.
  return drawn;
}

std::expected<void, memory::OutOfBudget> record(UiRenderer& renderer, const vk::Device& device,
                                                vk::CommandEncoder& encoder, const UiFrame& frame,
                                                const vk::Texture& target) {
  return detail::record(markers::on(), renderer, device, encoder, frame, target);
}

void release_textures(UiRenderer& renderer, const UiFrame& frame) {
  for (const auto id : frame.texture_frees) renderer.free_texture(id);
}

}  // namespace vey_render::ui
