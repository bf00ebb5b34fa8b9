#include "vey-client/src/play/ui/panels/match_banner.hpp"

#include <fmt/format.h>

#include <chrono>

#include "vey-client/src/play/ui/figures.hpp"

namespace vey_client::play::ui::panels::match_banner {

namespace {

namespace status = vey_protocol::match_status;

// The last match's result banner; `lobby` adds "Back in the lobby".
std::optional<Banner> result_banner(const picture::MatchEnd& ended, bool lobby) {
  if (!ended.result) return std::nullopt;
  // FIXME: the title and the reason come from the screens' `result_words` (VICTORY, DEFEAT, DRAW or
  // MATCH OVER, and the reason line), which this branch does not have yet; until it is merged no
  // result banner is shown.
  (void)lobby;
  return std::nullopt;
}

}  // namespace

std::optional<Banner> match_banner(const PictureView& view, vey_render::view::RenderTime time) {
  const picture::Contents& contents = view.contents();
  if (std::holds_alternative<status::NotStarted>(contents.status)) return result_banner(contents.ended, true);
  if (std::holds_alternative<status::Ended>(contents.status)) return result_banner(contents.ended, false);
  const auto* running = std::get_if<status::Running>(&contents.status);
  if (running == nullptr || !running->forfeit) return std::nullopt;
  const long long seconds = std::chrono::ceil<std::chrono::seconds>(figures::until(running->forfeit->at, time)).count();
  std::string team(vey_protocol::name(running->forfeit->team));
  for (char& c : team) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return Banner{fmt::format("TEAM {} HAS NO PLAYER CONNECTED", team), kAmber,
                {{fmt::format("It forfeits in {} s", seconds), kInk}}};
}

}  // namespace vey_client::play::ui::panels::match_banner
