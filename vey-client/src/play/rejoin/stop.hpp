#pragma once
// Why the client stopped rejoining: the text its stop event carries in `reason`, and the note the
// main menu shows until the next welcome.
//
//   reason_text(StopReason{stop_reason::Kicked{}})   → "the spoke kicked the player"
//   note_of(StopReason{stop_reason::Kicked{}})       → note::Removed
#include <optional>
#include <string_view>
#include <variant>

#include "protocol/src/json.hpp"
#include "protocol/src/admission.hpp"
#include "vey-client/src/play/rejoin/report.hpp"
#include "vey-client/src/play/screens/view.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_client::play::rejoin {

namespace stop_reason {
// The spoke refused the join for a name in use, and no link of ours was lost just before.
struct NameInUse {
  friend bool operator==(const NameInUse&, const NameInUse&) = default;
};
// The spoke refused the join: the match is full.
struct MatchFull {
  friend bool operator==(const MatchFull&, const MatchFull&) = default;
};
// The spoke said goodbye with `Kicked`.
struct Kicked {
  friend bool operator==(const Kicked&, const Kicked&) = default;
};
// The spoke said the same slow-client or session-panic goodbye twice within the retry window.
struct GoodbyeTwice {
  vey_protocol::GoodbyeReason goodbye;
  friend bool operator==(const GoodbyeTwice&, const GoodbyeTwice&) = default;
};
// A third loss of ours within the retry window; `report` is the last loss's, when it had one.
struct OursTooOften {
  std::optional<LossReport> report;
  friend bool operator==(const OursTooOften&, const OursTooOften&) = default;
};

[[nodiscard]] inline auto describe(const NameInUse&) { return vey_common::error::describing::unit_variant("NameInUse"); }
[[nodiscard]] inline auto describe(const MatchFull&) { return vey_common::error::describing::unit_variant("MatchFull"); }
[[nodiscard]] inline auto describe(const Kicked&) { return vey_common::error::describing::unit_variant("Kicked"); }
[[nodiscard]] inline auto describe(const GoodbyeTwice& s) {
  return vey_common::error::describing::newtype_variant("GoodbyeTwice", s.goodbye);
}
[[nodiscard]] inline auto describe(const OursTooOften& s) {
  return vey_common::error::describing::newtype_variant("OursTooOften", s.report);
}
}  // namespace stop_reason

using StopReason = std::variant<stop_reason::NameInUse, stop_reason::MatchFull, stop_reason::Kicked,
                                stop_reason::GoodbyeTwice, stop_reason::OursTooOften>;

inline constexpr std::string_view kReasonNameInUse = "the name is in use";
inline constexpr std::string_view kReasonMatchFull = "the match is full";
inline constexpr std::string_view kReasonKicked = "the spoke kicked the player";
inline constexpr std::string_view kReasonGoodbyeTwice = "the spoke said this goodbye twice within the retry window";
inline constexpr std::string_view kReasonOursTooOften = "too many losses of ours within the retry window";

// The text of the stop event's `reason` field.
[[nodiscard]] std::string_view reason_text(const StopReason& reason) noexcept;
// The main menu's note that the reason leaves.
[[nodiscard]] screens::view::Note note_of(const StopReason& reason) noexcept;

}  // namespace vey_client::play::rejoin
