#pragma once
// Why a run ends and how the process leaves because of it.
//
//   Ending ending = ending::Panicked{std::move(panicked)};     // handed once to the supervisor's end
//   auto [settled, beside] = beside_early(record.take(), std::move(ending));
//   Decision decision = decide(std::move(settled));            // a clean quit or an error exit
//
// An `Ending` says what happened; the `Decision` says what the process does about it. A stuck path
// found before the ending outranks it (`beside_early`), except a quit, which stays a quit with the
// stuck paths beside it (the run still counts as failed).
#include <optional>
#include <variant>

#include "vey-client/src/notice/player_notice.hpp"
#include "vey-common/src/error/error.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/poison.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-render/src/gpu/failure.hpp"

namespace vey_client::decide {

using vey_common::isolation::record::Stuck;

// A run-ending failure shown to the player. Without an error it is a refusal the player can act on
// (no graphics, an unsupported GPU); with one, the error also goes into a failure report.
struct ErrorExit {
  notice::PlayerNotice notice;
  std::optional<vey_common::error::VEYError> error;

  // The plain error-exit notice with `error`: what every unexpected failure shows.
  [[nodiscard]] static ErrorExit unexpected(vey_common::error::VEYError error);
};

namespace ending {
struct Exit {  // a failure that carries its own notice (an app failure, the supervisor's own)
  ErrorExit exit;
};
struct Panicked {  // a panic caught in a handler, or reported by the app or a supervised task
  vey_common::isolation::Panicked panicked;
};
struct Gpu {  // the GPU failed during the run
  vey_render::gpu::GpuFailure failure;
};
struct Stuck {  // supervised scopes did not end by their deadline
  decide::Stuck stuck;
};
struct Poisoned {  // a lock was found poisoned
  vey_common::isolation::Poisoned poisoned;
};
struct Quit {};  // the player's quit: a window close, a signal, the loop's exit
}  // namespace ending

using Ending = std::variant<ending::Exit, ending::Panicked, ending::Gpu, ending::Stuck, ending::Poisoned, ending::Quit>;

// The ending to decide on, and the stuck paths kept beside it.
struct Settled {
  Ending ending;
  std::optional<Stuck> beside;
};

// With no early stuck paths the ending goes on unchanged. With some, a quit keeps them beside it;
// every other ending is superseded by `Stuck` with the early paths, and the superseded ending is
// logged at error level ("a stuck path came first and decides the run's end").
[[nodiscard]] Settled beside_early(std::optional<Stuck> early, Ending ending);

namespace decision {
struct CleanQuit {};
}  // namespace decision

// How the process leaves. FIXME: a successor process (relaunch) for the failures a new process may
// cure; until it exists every failure is decided as an error exit, as once relaunches are used up.
using Decision = std::variant<decision::CleanQuit, ErrorExit>;

// Quit → a clean quit; Exit → its own `ErrorExit`; Panicked, Gpu, Stuck, Poisoned → the error-exit
// notice with the carried value as the run's error.
[[nodiscard]] Decision decide(Ending ending);

// The error that a decided failure carries, if any (for the end's report).
[[nodiscard]] const vey_common::error::VEYError* decided_error(const Decision& decision) noexcept;

}  // namespace vey_client::decide
