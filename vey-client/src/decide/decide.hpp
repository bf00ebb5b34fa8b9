#pragma once
// Why a run ends and how the process leaves because of it.
//
//   Ending ending = ending::Panicked{std::move(panicked)};     // handed once to the supervisor's end
//   auto [settled, beside] = beside_early(record.take(), std::move(ending));
//   Decision decision = decide(std::move(settled.ending), {launch.attempt, now - started, foreground.now()});
//
// An `Ending` says what happened; the `Decision` says what the process does about it. A stuck path
// found before the ending outranks it (`beside_early`), except a quit, which stays a quit with the
// stuck paths beside it (the run still counts as failed).
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

#include "vey-client/src/notice/player_notice.hpp"
#include "vey-common/src/error/error.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/poison.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-render/src/face/failures.hpp"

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

// A successor process takes over: a failure that a new process may cure, while attempts remain.
struct Relaunch {
  vey_common::error::VEYError error;
  std::uint32_t attempt = 2;  // the successor's, never 0
  bool foreground = false;    // the successor may raise its notices above other windows
  bool after_device_lost = false;
};

// How the process leaves: a clean quit, or a client exit (an error exit or a relaunch).
using Decision = std::variant<decision::CleanQuit, ErrorExit, Relaunch>;

// An attempt from this one on ends with the error-exit notice instead of another successor.
inline constexpr std::uint32_t kLastAttempt = 3;
// A run that lasted this long in whole seconds counts as attempt 1 again.
inline constexpr std::chrono::seconds kAttemptsForgottenAfter{300};

// What the decision weighs besides the ending.
struct Circumstances {
  std::uint32_t attempt = 1;          // this process's (`--attempt`, else 1)
  std::chrono::nanoseconds lasted{};  // since the supervisor was made
  bool foreground = false;            // the supervisor's flag as it stands now
};

// Quit → a clean quit; Exit → its own `ErrorExit`, never relaunched; Panicked, Gpu, Stuck,
// Poisoned → a relaunch as the attempt in force plus one (with `--after-device-lost` only for a
// lost device), or the error-exit notice with the carried value as the run's error once the attempt
// in force is the last.
[[nodiscard]] Decision decide(Ending ending, const Circumstances& circumstances);

// Whether the window counts as in the foreground: set at a first start or with `--foreground`,
// then following the window's focus once it has had the focus (a loss before that changes nothing).
class Foreground {
 public:
  Foreground(std::uint32_t attempt, bool foreground_flag) noexcept : now_(attempt == 1 || foreground_flag) {}
  void focused(bool focused) noexcept {
    if (!focused && !focus_seen_) return;
    focus_seen_ = true;
    now_ = focused;
  }
  [[nodiscard]] bool now() const noexcept { return now_; }
  [[nodiscard]] bool focus_seen() const noexcept { return focus_seen_; }

 private:
  bool now_;
  bool focus_seen_ = false;
};

// The error that a decided failure carries, if any (for the end's report).
[[nodiscard]] const vey_common::error::VEYError* decided_error(const Decision& decision) noexcept;

}  // namespace vey_client::decide
