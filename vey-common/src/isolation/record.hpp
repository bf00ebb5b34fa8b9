// The stuck record: the ledger of everything running under the supervision trees (named scopes,
// and the bodies of supervised threads and tasks), and the "stuck-sweeper" thread that finds the
// bodies still running after their stop deadline.
//
//     auto record = VEY_TRY(StuckRecord::make(notice_waker, std::chrono::seconds(3)));
//     SpawnTree<App> tree = …(record.recorded(), "inner-app", build);   // tree.hpp
//     …
//     if (std::optional<Stuck> stuck = record.take()) report(*stuck);
//
// Every entry has a name path such as transport/receive or pipeline/build#2: a name repeated under
// one parent while its earlier holder (or anything under it) lives gets "#2", "#3", …, the
// smallest free number first; NUL, '#', '%' and '/' in a name are written %00, %23, %25, %2F.
//
// The record never kills a thread: a stop aborts the async tasks below the stopped node and starts
// the clock; what is still running at its deadline is reported once (`take`) and handed to
// whoever waits under the node (`wait_under`).
//
// Nor does it leave one behind: it holds the threads of the supervised thread bodies (`adopt`) and
// of the sweeper, and joins each once it has ended: a body's thread when a `wait_under` returns, at
// the next `adopt` or at the record's end, the sweeper at the record's end. So a tree that finished
// has no thread left running its code, and a record that ended no thread at all. Only a thread
// still stuck when the caller stops waiting runs on, as it must.
//
// Rules: one mutex guards the ledger and no other lock is taken while it is held; wakers, aborts
// and unparks happen after it is released. `wait_under` and `StuckRecord::make` block or own
// threads: never call them inside an async task.
#pragma once

#include "vey-common/src/error/describe.hpp"
// The namespace `record` below hides the describe mechanism's `record(…)` from code in
// `isolation` that calls it unqualified: those headers are read before it is declared.
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/poison.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/runtime/runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vey_common::isolation::record {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

// The waker that the sweeper wakes when stuck bodies are first found after a `take`.
using NoticeWaker = std::function<void()>;

// (stop instant, deadline) of a stopped node.
struct StopPair {
  Instant stopped;
  Instant deadline;
  friend bool operator==(const StopPair&, const StopPair&) = default;
};

// `start` plus `span`, halving `span` (rounding up odd halves) until the sum fits the clock.
[[nodiscard]] Instant checked_add(Instant start, Duration span);

// A body still running when its deadline passed: its path and the grace it had been given.
struct StuckPath {
  std::string path;
  Duration waited;
  friend bool operator==(const StuckPath&, const StuckPath&) = default;
};

struct Stuck {
  std::vector<StuckPath> paths;  // sorted by the bytes of `path` (stable)

  [[nodiscard]] static Stuck sorted(std::vector<StuckPath> paths);
  // a's paths and b's, sorted; none when both are none.
  [[nodiscard]] static std::optional<Stuck> joined(std::optional<Stuck> a, std::optional<Stuck> b);
  friend bool operator==(const Stuck&, const Stuck&) = default;
};

inline auto describe(const StuckPath& p) {
  using namespace error::describing;
  return error::describing::record("StuckPath", field("path", p.path),
                field("waited", std::chrono::duration_cast<std::chrono::nanoseconds>(p.waited)));
}
inline auto describe(const Stuck& s) {
  using namespace error::describing;
  return error::describing::record("Stuck", field("paths", s.paths));
}
constexpr std::string_view escalated_type_name(std::type_identity<Stuck>) {
  return "vey_common::isolation::record::Stuck";
}

// A value together with what was found stuck when it ended.
template <class T>
struct Ended {
  T value;
  std::optional<Stuck> stuck;
};

// The escaped form of a name (NUL, '#', '%', '/' as %00, %23, %25, %2F).
[[nodiscard]] std::string escape_name(std::string_view name);

class Recorded;

// One entry of the ledger (a named scope or a body). Shared by the tree nodes, the threads and
// tasks below it and the ledger itself.
struct Node {
  std::string path;
  std::shared_ptr<Recorded> recorded;
  std::uint64_t id = 0;
  std::shared_ptr<Node> parent;
  std::uint64_t number = 1;

  // The first stop wins; later ones change nothing. True when this call set the pair.
  bool set_stop(StopPair pair);
  [[nodiscard]] std::optional<StopPair> stop_pair() const;
  // Keeps the first abort handle; a later one is dropped. True when this call set it.
  bool set_abort(runtime::AbortHandle handle);
  [[nodiscard]] std::optional<runtime::AbortHandle> abort_handle() const;

  // The stop pair with the earliest deadline among this node and its stopped ancestors.
  [[nodiscard]] std::optional<StopPair> effective() const;
  // Whether `ancestor` is this node or one of its ancestors.
  [[nodiscard]] bool under(const Node& ancestor) const;

 private:
  mutable std::mutex mutex_;
  std::optional<StopPair> stop_;
  std::optional<runtime::AbortHandle> abort_;
};

// Stops `node` with `grace`: the first stop of a node wins; the first stop in a lineage aborts the
// tasks below it. Returns the effective deadline.
Instant stop(const std::shared_ptr<Node>& node, Duration grace);

// Ends one body in the ledger when destroyed.
class Gone {
 public:
  Gone(std::shared_ptr<Recorded> recorded, std::uint64_t id) : recorded_(std::move(recorded)), id_(id) {}
  Gone(Gone&&) noexcept = default;
  Gone& operator=(Gone&&) = delete;
  ~Gone();

 private:
  std::shared_ptr<Recorded> recorded_;
  std::uint64_t id_;
};

// What a sweep step asks of the sweeper thread.
struct Park {
  enum class Kind { Until, Forever, Stop } kind;
  Instant until{};
};

class Parker;

class Recorded : public std::enable_shared_from_this<Recorded> {
 public:
  Recorded(NoticeWaker waker, Duration drop_grace);
  ~Recorded();

  [[nodiscard]] Duration drop_grace() const { return drop_grace_; }

  [[nodiscard]] std::shared_ptr<Node> enter_scope(const std::shared_ptr<Node>& parent, std::string_view name);
  void leave_scope(const std::shared_ptr<Node>& node);
  // Refused with `ParentEnded` when the parent is no longer live. The caller builds the `Gone`.
  [[nodiscard]] std::expected<std::shared_ptr<Node>, refused::ParentEnded> enter_body(
      const std::shared_ptr<Node>& parent, std::string_view name);
  void install_abort(const std::shared_ptr<Node>& node, runtime::AbortHandle handle);
  // Takes the thread that runs the body `id` (its `Gone` is held until the thread exits), to be
  // joined once the body has ended; first joins the threads of bodies that ended.
  void adopt(std::uint64_t id, std::thread thread);
  void abort_under(const std::shared_ptr<Node>& node, StopPair pair);
  void wake_sweeper_for(Instant deadline);
  // Blocks until everything under `node` ended (none) or `deadline` passed (the stuck paths under
  // it; none when only scopes are left), then joins the threads of the bodies that ended.
  [[nodiscard]] std::optional<Stuck> wait_under(const std::shared_ptr<Node>& node, Instant deadline);
  [[nodiscard]] std::optional<Stuck> take();

  // One step of the sweeper thread.
  [[nodiscard]] static Park sweep_once(const std::weak_ptr<Recorded>& weak, Instant now);

 private:
  friend class Gone;
  friend class StuckRecord;

  struct NameSlot {
    std::uint64_t next = 1;
    std::set<std::uint64_t> free;
  };
  struct Ledger {
    std::vector<StuckPath> found;
    std::optional<Instant> wake;
    std::uint64_t next_id = 0;
    std::map<std::uint64_t, std::shared_ptr<Node>> bodies;
    std::map<std::uint64_t, std::pair<std::shared_ptr<Node>, StuckPath>> stuck;
    std::map<std::uint64_t, std::uint64_t> holds;
    std::map<std::pair<std::optional<std::uint64_t>, std::string>, NameSlot> names;
    std::set<std::uint64_t> scopes;
  };
  struct SweepResult {
    std::optional<Instant> next;
    bool notify = false;
    bool found = false;
  };

  std::shared_ptr<Node> enter_locked(const std::shared_ptr<Node>& parent, std::string_view name);
  void let_go_locked(const Node& node);
  SweepResult sweep_locked(Instant now);
  void gone(std::uint64_t id);
  void wake_notice();
  void unpark_sweeper();
  void join_ended();
  [[nodiscard]] std::optional<Stuck> wait_ledger_under(const std::shared_ptr<Node>& node, Instant deadline);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<Parker> sweeper_;  // set once, right after the sweeper starts
  std::thread sweeper_thread_;       // set with `sweeper_`
  // Adopted threads: by body id while their body runs, then in `ended_threads_` until joined.
  std::map<std::uint64_t, std::thread> threads_;
  std::vector<std::thread> ended_threads_;
  NoticeWaker waker_;
  Ledger ledger_;
  const Duration drop_grace_;
};

// The unique owner of the shared `Recorded`; the sweeper thread ends once it and every node are
// gone, and is joined then.
class StuckRecord {
 public:
  static constexpr std::string_view kSweeperName = "stuck-sweeper";

  // Starts the "stuck-sweeper" thread. Panics when called inside an async task.
  [[nodiscard]] static std::expected<StuckRecord, SpawnError> make(NoticeWaker waker, Duration drop_grace);

  [[nodiscard]] const std::shared_ptr<Recorded>& recorded() const { return recorded_; }
  // The paths found stuck since the previous take, sorted; none when there are none.
  [[nodiscard]] std::optional<Stuck> take() { return recorded_->take(); }

 private:
  explicit StuckRecord(std::shared_ptr<Recorded> recorded) : recorded_(std::move(recorded)) {}
  std::shared_ptr<Recorded> recorded_;
};

}  // namespace vey_common::isolation::record
