#include "vey-client/src/play/ui/panels/match_banner.hpp"

#include <fmt/format.h>

#include <chrono>

#include "vey-client/src/play/screens/live.hpp"
#include "vey-client/src/play/ui/casing.hpp"
#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::ui::panels::match_banner {

namespace {

namespace status = vey_protocol::match_status;

// The viewer's team in the ended match, as the record has it: none without one.
std::optional<vey_protocol::Team> viewer_team(picture::EndTeam team) {
  if (team == picture::EndTeam::Alpha) return vey_protocol::Team::Alpha;
  if (team == picture::EndTeam::Bravo) return vey_protocol::Team::Bravo;
  return std::nullopt;
}

// The last match's result banner, with "Back in the lobby" when `lobby`. The team is the record's
// as it stands; the banner does not check it against the ended match's tick.
std::optional<Banner> result_banner(const picture::MatchEnd& ended, bool lobby) {
  if (!ended.result) return std::nullopt;
  auto [title, reason] = screens::live::result_words(viewer_team(ended.team), *ended.result);
  Banner banner{std::move(title), palette::kText, {{std::move(reason), palette::kText}}};
  if (lobby) banner.lines.emplace_back(std::string(kBackInLobby), palette::kMuted);
  return banner;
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
  upper_case(team);
  return Banner{fmt::format("TEAM {} HAS NO PLAYER CONNECTED", team), palette::kAmber,
                {{fmt::format("It forfeits in {} s", seconds), palette::kText}}};
}

}  // namespace vey_client::play::ui::panels::match_banner
