/*
 * Turns the reason a run ended into what the process does next. beside_early comes first and may
 * replace the ending with an earlier stuck path; decide then maps the result to a clean quit, an
 * error exit or a relaunch. Failures other than Exit share one rule that counts attempts, so a
 * fault that returns quickly can't relaunch without end. The decision is only returned here, not
 * carried out.
 */
#include "vey-client/src/decide/decide.hpp"

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/run/run.hpp"

namespace vey_client::decide {

VEY_LOG_TARGET("vey_client::supervisor");

using vey_common::error::escalate;
using vey_common::error::json;

ErrorExit ErrorExit::unexpected(vey_common::error::VEYError error) {
  return ErrorExit{notice::player_notice::ErrorExit{}, std::move(error)};
}

namespace {

// The superseded ending, logged with the one field that carries it.
void log_superseded(Ending& ending) {
  const auto message = vey_common::run::kSupersededMessage;
  // Quit has no branch and would log nothing; beside_early returns before this call when it has
  // one.
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ending::Exit>) {
          if (e.exit.error) {
            vey_common::run::log_superseded(*e.exit.error);
          } else {
            VEY_ERROR(message, "notice"_f = json(e.exit.notice));
          }
        } else if constexpr (std::is_same_v<E, ending::Panicked>) {
          VEY_ERROR(message, "panicked"_f = json(e.panicked));
        } else if constexpr (std::is_same_v<E, ending::Gpu>) {
          VEY_ERROR(message, "gpu"_f = json(e.failure));
        } else if constexpr (std::is_same_v<E, ending::Stuck>) {
          VEY_ERROR(message, "stuck"_f = json(e.stuck));
        } else if constexpr (std::is_same_v<E, ending::Poisoned>) {
          VEY_ERROR(message, "poisoned"_f = json(e.poisoned));
        }
      },
      ending);
}

}  // namespace

Settled beside_early(std::optional<Stuck> early, Ending ending) {
  if (!early) return Settled{std::move(ending), std::nullopt};
  if (std::holds_alternative<ending::Quit>(ending)) return Settled{std::move(ending), std::move(early)};
  // Logged before the replacement, since the Settled returned below no longer holds this ending.
  log_superseded(ending);
  return Settled{ending::Stuck{std::move(*early)}, std::nullopt};
}

Decision decide(Ending ending, const Circumstances& circumstances) {
  using std::chrono::duration_cast;
  // The cast drops the fraction: 299.9 seconds count as 299 and keep the attempt, 300 seconds
  // reset it.
  const bool forgotten = duration_cast<std::chrono::seconds>(circumstances.lasted) >= kAttemptsForgottenAfter;
  const std::uint32_t in_force = forgotten ? 1 : circumstances.attempt;
  const auto failed = [&](vey_common::error::VEYError error, bool after_device_lost) -> Decision {
    // Attempt 1 relaunches as 2 and 2 as 3, while a failing attempt 3 ends with the notice. If
    // attempt 3 lasted 300 seconds it counts as 1, so its failure starts attempt 2.
    if (in_force >= kLastAttempt) return ErrorExit::unexpected(std::move(error));
    return Relaunch{std::move(error), in_force + 1, circumstances.foreground, after_device_lost};
  };
  return std::visit(
      [&](auto&& e) -> Decision {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ending::Quit>) {
          return decision::CleanQuit{};
        } else if constexpr (std::is_same_v<E, ending::Exit>) {
          return std::move(e.exit);
        } else if constexpr (std::is_same_v<E, ending::Panicked>) {
          return failed(escalate(std::move(e.panicked)), false);
        } else if constexpr (std::is_same_v<E, ending::Gpu>) {
          // Read into a local first, because the next line moves the failure away.
          const bool lost = std::holds_alternative<vey_render::gpu::DeviceLost>(e.failure);
          return failed(escalate(std::move(e.failure)), lost);
        } else if constexpr (std::is_same_v<E, ending::Stuck>) {
          return failed(escalate(std::move(e.stuck)), false);
        } else {
          // Only Poisoned is left here. A new kind of ending would also land in this branch, and
          // compiles only if it has a member named poisoned.
          return failed(escalate(std::move(e.poisoned)), false);
        }
      },
      std::move(ending));
}

// The pointer leads into the decision passed in, so it must not outlive or be used after a change
// to that decision. It is null for a clean quit and for an ErrorExit without an error.
const vey_common::error::VEYError* decided_error(const Decision& decision) noexcept {
  if (const auto* exit = std::get_if<ErrorExit>(&decision); exit && exit->error) return &*exit->error;
  if (const auto* relaunch = std::get_if<Relaunch>(&decision)) return &relaunch->error;
  return nullptr;
}

}  // namespace vey_client::decide
