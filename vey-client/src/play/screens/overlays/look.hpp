#pragma once
// What the three overlays share: the layer they paint on, the muted small text of their details,
// and the capitalised row labels.
//
//   kit::Pen::on_screen(ui, kLayer).wrapped(notice, dim(notice).style, top_left, width);
//   capitalised("locker lines");   // "Locker lines"
#include <string>
#include <string_view>

#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::screens::overlays {

// Above every screen's own layers, which are first used earlier in the frame.
inline constexpr ui::pass::Layer kLayer{ui::pass::Order::Foreground, "screens overlay"};

// Kept free at the right of a scrolling body for the region's scroll bar.
inline constexpr float kScrollBar = 14;

// `text` in "Rajdhani 500" 13, muted; the run points into `text`.
[[nodiscard]] ui::pass::TextRun dim(std::string_view text);

// `text` (UTF-8) with its first character upper-cased by its full mapping, which may give more than
// one character ("ß" gives "SS"), and the rest as it is.
// FIXME: only ASCII and Latin-1 first characters are mapped; any other is kept as it is.
[[nodiscard]] std::string capitalised(std::string_view text);

}  // namespace vey_client::play::screens::overlays
