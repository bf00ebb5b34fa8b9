#pragma once
// The UI pass and the frame driver's three UI steps: the UI is drawn last in every frame, over the
// 3-D picture, into the surface's texture.
//
//   ui::upload_textures(renderer, device, frame);        // before anything is recorded
//   … the 3-D frame …
//   VEY_TRY(ui::record(renderer, device, encoder, frame, surface_texture));   // group "UI", pass "ui"
//   … submit, present …
//   ui::release_textures(renderer, frame);                // on every path out of the frame
//
// A frame without primitives records nothing here, though its textures are uploaded and freed. A
// frame whose vertices the memory line refused records its pass empty and gives the refusal.
#include <expected>

#include "vey-render/src/memory/out_of_budget.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/ui/frame.hpp"
#include "vey-render/src/ui/renderer.hpp"

namespace vey_render::ui {

inline constexpr std::string_view kUiGroup = "UI";
inline constexpr std::string_view kUiPassLabel = "ui";

struct UiPass {
  // Queues the primitives for the next submission and records the render pass "ui" into `target`
  // (through its plain view when it is an sRGB texture that has one, `UiRenderer::target_view`):
  // loaded (the 3-D frame stays) and stored, no depth, no timestamps.
  [[nodiscard]] static std::expected<void, memory::OutOfBudget> draw(UiRenderer& renderer, const vk::Device& device, vk::CommandEncoder& encoder,
                                                                     const UiPrimitives& primitives,
                                                                     const ScreenDescriptor& screen,
                                                                     const vk::Texture& target);
};

// Gives every texture set of the frame to the renderer, in list order.
void upload_textures(UiRenderer& renderer, const vk::Device& device, const UiFrame& frame);
// When the frame has primitives: the UI pass in the debug group "UI", sized by `target` and scaled
// by the frame's pixels per point.
[[nodiscard]] std::expected<void, memory::OutOfBudget> record(UiRenderer& renderer, const vk::Device& device,
                                                             vk::CommandEncoder& encoder, const UiFrame& frame,
                                                             const vk::Texture& target);
// Releases every texture in the frame's frees list.
void release_textures(UiRenderer& renderer, const UiFrame& frame);

namespace detail {
// `record` with debug groups on or off as given (`record` follows the process's marker switch).
[[nodiscard]] std::expected<void, memory::OutOfBudget> record(bool groups, UiRenderer& renderer,
                                                             const vk::Device& device, vk::CommandEncoder& encoder,
                                                             const UiFrame& frame, const vk::Texture& target);
}  // namespace detail

}  // namespace vey_render::ui
