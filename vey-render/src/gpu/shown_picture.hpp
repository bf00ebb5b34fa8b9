#pragma once
// What the window shows: the key of the last presented picture, so that a frame that would draw the
// same picture again is left undrawn (the window keeps its image). On a CPU driver a UI frame costs
// milliseconds of rasterising; a static menu between two blinks of its caret would otherwise pay
// that every refresh.
//
//   const auto key = ShownPicture::key(still.key(views, renderer, now), ui.picture_key(request.ui), config);
//   if (shown.shows(key)) return kept;          // nothing recorded, nothing presented
//   … record, submit, present …
//   shown.presented(key);
//   shown.lost();                               // a resize, an expose, a surface configured anew
//
// A picture has a key only when its views have one (none, or views that stood still:
// still_views.hpp) and the UI can tell its own (ui_steps.hpp); a frame without one is always drawn
// and leaves nothing to compare with. The image counts as lost whenever the surface or its images
// may have changed under it: the next frame is drawn whatever its key.
#include <cstdint>
#include <optional>

#include "vey-render/src/ui/word_hash.hpp"
#include "vey-render/src/vk/surface.hpp"

namespace vey_render::gpu {

class ShownPicture {
 public:
  // The key of a frame's picture on a surface of `config`: none without the views' key or the UI's.
  [[nodiscard]] static std::optional<std::uint64_t> key(std::optional<std::uint64_t> views_key,
                                                        std::optional<std::uint64_t> ui_key,
                                                        const vk::SurfaceConfiguration& config) noexcept {
    if (!views_key || !ui_key) return std::nullopt;
    ui::WordHash key(*ui_key);
    key.word(*views_key);
    key.word(std::uint64_t{config.width} << 32 | config.height);
    key.word(static_cast<std::uint64_t>(config.format));
    return key.value();
  }

  // The window shows the picture of `key`.
  [[nodiscard]] bool shows(std::optional<std::uint64_t> key) const noexcept { return key && shown_ == key; }
  // A frame of `key` (none: one that cannot be compared) was presented.
  void presented(std::optional<std::uint64_t> key) noexcept { shown_ = key; }
  // The window's image can no longer be trusted to be the last presented one.
  void lost() noexcept { shown_.reset(); }

 private:
  std::optional<std::uint64_t> shown_;
};

}  // namespace vey_render::gpu
