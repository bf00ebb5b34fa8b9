#pragma once
// What the loss policy decided after one loss; `decided` carries it out.
//
//   Rejoin   join again after `delay`; `report`, when present, is reported first
//   Stop     stop rejoining, with the reason the main menu shows
//   Notice   the spoke runs another build: stop without a reason, and the run goes on
//   Poisoned, Panicked   the run's failure
#include <chrono>
#include <optional>
#include <variant>

#include "vey-client/src/notice/player_notice.hpp"
#include "vey-client/src/play/rejoin/report.hpp"
#include "vey-client/src/play/rejoin/stop.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/poison.hpp"

namespace vey_client::play::rejoin {

namespace decision {
struct Rejoin {
  std::optional<LossReport> report;
  std::chrono::nanoseconds delay;
};
struct Stop {
  StopReason reason;
};
// Only ever the build mismatch: a notice of any other kind would end the run, which no loss does.
struct Notice {
  notice::player_notice::BuildMismatch mismatch;
};
struct Poisoned {
  vey_common::isolation::Poisoned poisoned;
};
struct Panicked {
  vey_common::isolation::Panicked panicked;
};
}  // namespace decision

using Decision =
    std::variant<decision::Rejoin, decision::Stop, decision::Notice, decision::Poisoned, decision::Panicked>;

}  // namespace vey_client::play::rejoin
