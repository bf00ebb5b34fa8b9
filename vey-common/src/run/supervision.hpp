#pragma once
// The supervision of a run: the async runtime with its one worker and the stuck record on which
// every supervision tree runs, with the notice that the stuck sweeper wakes.
//
//   auto supervision = VEY_TRY(Supervision::build(), escalating());
//   notice task:   co_await supervision.notice()->notified();   // stuck paths were found
//   trees:         SpawnTree<…>::make(supervision.stuck().recorded(), "transport", …);
//   …
//   std::optional<Stuck> stuck = std::move(supervision).end(last_finish + 3s);
//
// Build it and end it on the main thread, outside every task: the stuck record blocks its callers
// and the end waits for the runtime's worker.
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/runtime/notify.hpp"
#include "vey-common/src/runtime/runtime.hpp"
#include "vey-common/src/signal/signal.hpp"

namespace vey_common::run {

// The grace with which the ledger stops what is dropped unfinished (a handle, a tree).
inline constexpr std::chrono::seconds kSupervisionDropGrace{3};

// Why a supervision (or a part the client shell supervises) could not be set up.
namespace supervision_error {
struct Runtime {  // the async runtime could not be built
  error::IoFailure error;
};
struct Spawn {  // a supervised thread or task did not start (here the stuck sweeper)
  isolation::SpawnError error;
};
struct Signal {  // the termination signals could not be registered
  signal::SignalError error;
};

inline auto describe(const Runtime& e) { return error::describing::newtype_variant("Runtime", e.error); }
inline auto describe(const Spawn& e) { return error::describing::newtype_variant("Spawn", e.error); }
inline auto describe(const Signal& e) { return error::describing::newtype_variant("Signal", e.error); }
}  // namespace supervision_error

using SupervisionError =
    std::variant<supervision_error::Runtime, supervision_error::Spawn, supervision_error::Signal>;

namespace supervision_error {
constexpr std::string_view escalated_type_name(std::type_identity<SupervisionError>) {
  return "vey_common::run::SupervisionError";
}
}  // namespace supervision_error

// A waker over the shared notice: each wake notifies one waiter, or leaves the one permit for the
// next wait, so a stuck notice that finds nobody waiting is not lost.
[[nodiscard]] isolation::record::NoticeWaker notice_waker(std::shared_ptr<runtime::Notify> notice);

class Supervision {
 public:
  // The runtime (one worker), the notice and the stuck record with the "stuck-sweeper" thread.
  [[nodiscard]] static std::expected<Supervision, SupervisionError> build();

  Supervision(Supervision&&) noexcept = default;
  Supervision& operator=(Supervision&&) = delete;

  [[nodiscard]] runtime::RuntimeHandle runtime() const { return runtime_.handle(); }
  [[nodiscard]] isolation::record::StuckRecord& stuck() noexcept { return stuck_; }
  // The notice the stuck sweeper wakes; the client shell's "stuck-notice" task waits on it.
  [[nodiscard]] const std::shared_ptr<runtime::Notify>& notice() const noexcept { return notice_; }

  // Shuts the runtime down, waiting for its worker at most until `deadline` (not at all once it
  // has passed), then takes the stuck paths found since the last take.
  [[nodiscard]] std::optional<isolation::record::Stuck> end(std::chrono::steady_clock::time_point deadline) &&;

 private:
  Supervision(runtime::Runtime runtime, isolation::record::StuckRecord stuck, std::shared_ptr<runtime::Notify> notice)
      : runtime_(std::move(runtime)), stuck_(std::move(stuck)), notice_(std::move(notice)) {}

  runtime::Runtime runtime_;
  isolation::record::StuckRecord stuck_;
  std::shared_ptr<runtime::Notify> notice_;
};

}  // namespace vey_common::run
