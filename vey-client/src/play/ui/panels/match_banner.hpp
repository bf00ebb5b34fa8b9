#pragma once
// The large centred message over the match: a coming forfeit while a team has no player
// connected, and the last match's result once it has ended (and back in the lobby after it).
// Decided afresh each frame; the notes display draws it.
//
//   if (const auto banner = match_banner::match_banner(in.view, in.time)) draw(*banner);
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/panels/pen.hpp"

namespace vey_client::play::ui::panels::match_banner {

inline constexpr std::string_view kBackInLobby = "Back in the lobby";

struct Banner {
  std::string title;
  Premul title_colour;
  std::vector<std::pair<std::string, Premul>> lines;
  friend bool operator==(const Banner&, const Banner&) = default;
};

// The frame's banner, or none: a forfeit due while running, the last result once ended or back in
// the lobby after it.
[[nodiscard]] std::optional<Banner> match_banner(const PictureView& view, vey_render::view::RenderTime time);

}  // namespace vey_client::play::ui::panels::match_banner
