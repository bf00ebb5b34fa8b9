#pragma once
// The frame driver's view of the UI renderer: the three things a frame asks of it (take the frame's
// texture uploads, draw the frame's primitives last, release the textures the frame frees), the
// key of what a frame's UI looks like (a frame that would draw the picture shown is not drawn) and
// the font atlas that the overlay labels sample.
//
//   ui.upload(device, request.ui);                      // before anything is recorded
//   … the 3-D frame …
//   if (ui.draws(request.ui)) { push "UI"; VEY_TRY(ui.record(device, encoder, request.ui, surface)); pop }
//   ui.release(request.ui);                             // on every path out of the frame
//
// The UI module implements it over its `UiRenderer` and `UiFrame`; the frame driver never looks
// inside a UI frame.
#include <cstdint>
#include <expected>
#include <optional>

#include "vey-render/src/memory/out_of_budget.hpp"
#include "vey-render/src/vk/device.hpp"

namespace vey_render::ui {
struct UiFrame;
}  // namespace vey_render::ui

namespace vey_render::gpu {

// The UI renderer's texture 0, the toolkit's glyphs, with its size.
struct FontAtlas {
  vk::Texture texture;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class UiSteps {
 public:
  virtual ~UiSteps() = default;
  // Every texture set of the frame, in list order.
  virtual void upload(const vk::Device& device, const ui::UiFrame* frame) = 0;
  // True when the frame has any primitive to draw.
  [[nodiscard]] virtual bool draws(const ui::UiFrame* frame) const = 0;
  // The UI pass over `target` (loaded and stored), sized by it and scaled by the frame's pixels
  // per point; the caller holds the debug group. Gives the memory line's refusal of the frame's
  // vertex or index buffer (the pass is then recorded empty).
  [[nodiscard]] virtual std::expected<void, memory::OutOfBudget> record(const vk::Device& device,
                                                                        vk::CommandEncoder& encoder,
                                                                        const ui::UiFrame* frame,
                                                                        const vk::Texture& target) = 0;
  // What the frame's UI looks like on the surface, as a key: frames of equal keys draw the same UI.
  // None when it cannot tell (the frame sets a texture or carries labels, or the UI is not drawn
  // yet): such a frame is always drawn.
  [[nodiscard]] virtual std::optional<std::uint64_t> picture_key(const ui::UiFrame* frame) const = 0;
  // Every texture the frame frees.
  virtual void release(const ui::UiFrame* frame) = 0;
  // The font atlas, once the toolkit's first upload set it.
  [[nodiscard]] virtual std::optional<FontAtlas> font_atlas() const = 0;
};

}  // namespace vey_render::gpu
