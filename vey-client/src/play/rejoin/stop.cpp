/*
 * Visits the StopReason variant and picks a fixed text or a menu note by the type of the
 * alternative alone; the data some alternatives carry is not read. Both visitors branch with `if
 * constexpr` and have no return after the last branch, so an alternative added to StopReason needs
 * a branch in each of them.
 */
#include "vey-client/src/play/rejoin/stop.hpp"

#include <type_traits>

namespace vey_client::play::rejoin {

std::string_view reason_text(const StopReason& reason) noexcept {
  return std::visit(
      [](const auto& r) -> std::string_view {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, stop_reason::NameInUse>) return kReasonNameInUse;
        if constexpr (std::is_same_v<R, stop_reason::MatchFull>) return kReasonMatchFull;
        if constexpr (std::is_same_v<R, stop_reason::Kicked>) return kReasonKicked;
        if constexpr (std::is_same_v<R, stop_reason::GoodbyeTwice>) return kReasonGoodbyeTwice;
        if constexpr (std::is_same_v<R, stop_reason::OursTooOften>) return kReasonOursTooOften;
      },
      reason);
}

screens::view::Note note_of(const StopReason& reason) noexcept {
  namespace note = screens::view::note;
  return std::visit(
      [](const auto& r) -> screens::view::Note {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, stop_reason::NameInUse>) return note::NameInUse{};
        if constexpr (std::is_same_v<R, stop_reason::MatchFull>) return note::MatchFull{};
        if constexpr (std::is_same_v<R, stop_reason::Kicked>) return note::Removed{};
        // Two reasons share one note: the menu says the same for both, while `reason_text` keeps
        // them apart in the log.
        if constexpr (std::is_same_v<R, stop_reason::GoodbyeTwice> || std::is_same_v<R, stop_reason::OursTooOften>) {
          return note::KeptFailing{};
        }
      },
      reason);
}

}  // namespace vey_client::play::rejoin
