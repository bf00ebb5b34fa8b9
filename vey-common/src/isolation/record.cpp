/*
 * Keeps a tree of named scopes and bodies and reports the bodies that outlive a stop's grace.
 * Entering a node counts it in a ledger under one lock; its end gives the count and the name back.
 * A first stop() sets a deadline, aborts the bodies under the node and wakes the sweeper, a thread
 * that parks until the earliest deadline and moves overdue bodies from `bodies` to `stuck` and
 * `found`. A waiter past its own deadline sweeps for itself, and take() empties `found`. Aborts,
 * notices and unparks run outside the record's lock.
 */
#include "vey-common/src/isolation/record.hpp"

#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/thread/identity.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace vey_common::isolation::record {
namespace {

constexpr StaticText kBuiltInTask = "a StuckRecord built inside a task: a record and its scopes live on threads";
constexpr StaticText kLineageUncounted = "an ending entry's lineage is counted in `holds`";
constexpr StaticText kNameMissing = "a held node's name is in `names` until its count reaches zero";
// The least wait before the next deadline is looked at after a sweep that was due or found
// something, and the retry delay after a sweep that panicked.
constexpr Duration kSweepSpacing = std::chrono::milliseconds(100);

}  // namespace

// Park and unpark with a time-out: one stored token, like a thread's park permit.
class Parker {
 public:
  // The token is stored, so an unpark that comes before the park makes that park return at once.
  // Several unparks before one park merge into a single wake.
  void unpark() {
    {
      std::lock_guard lock(mutex_);
      token_ = true;
    }
    cv_.notify_one();
  }
  void park_until(std::optional<Instant> until) {
    std::unique_lock lock(mutex_);
    if (until) {
      cv_.wait_until(lock, *until, [&] { return token_; });
    } else {
      cv_.wait(lock, [&] { return token_; });
    }
    // One park uses up the token, however many unparks set it.
    token_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool token_ = false;
};

Instant checked_add(Instant start, Duration span) {
  for (;;) {
    // Comparing with the maximum less the span keeps the test itself from overflowing.
    if (span.count() <= 0 || start.time_since_epoch().count() <= Instant::max().time_since_epoch().count() - span.count()) {
      return start + span;
    }
    // Halves the span, rounding up, until it fits: with 4 ticks left, a span of 9 becomes 5, then
    // 3, and the result is start + 3, not the maximum.
    span = Duration((span.count() / 2) + (span.count() % 2));
  }
}

Stuck Stuck::sorted(std::vector<StuckPath> paths) {
  // Paths that compare equal keep the order they came in, and duplicates stay.
  std::stable_sort(paths.begin(), paths.end(), [](const StuckPath& a, const StuckPath& b) { return a.path < b.path; });
  return Stuck{std::move(paths)};
}

std::optional<Stuck> Stuck::joined(std::optional<Stuck> a, std::optional<Stuck> b) {
  if (!a) return b;
  if (!b) return a;
  std::vector<StuckPath> paths = std::move(a->paths);
  paths.insert(paths.end(), b->paths.begin(), b->paths.end());
  return sorted(std::move(paths));
}

// Escapes the characters that paths use as separators, so let_go_locked can cut a name back out of
// a path. "a/b#2" becomes "a%2Fb%232"; escaping '%' as well keeps two different names from ending
// up the same.
std::string escape_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    switch (c) {
      case '\0':
        out += "%00";
        break;
      case '#':
        out += "%23";
        break;
      case '%':
        out += "%25";
        break;
      case '/':
        out += "%2F";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

bool Node::set_stop(StopPair pair) {
  std::lock_guard lock(mutex_);
  // The first stop wins: a later one can neither extend nor shorten this node's own deadline. The
  // result tells the caller whether its pair was stored.
  if (stop_) return false;
  stop_ = pair;
  return true;
}

std::optional<StopPair> Node::stop_pair() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

bool Node::set_abort(runtime::AbortHandle handle) {
  std::lock_guard lock(mutex_);
  if (abort_) return false;
  abort_ = std::move(handle);
  return true;
}

std::optional<runtime::AbortHandle> Node::abort_handle() const {
  std::lock_guard lock(mutex_);
  return abort_;
}

std::optional<StopPair> Node::effective() const {
  std::optional<StopPair> best;
  for (const Node* at = this; at != nullptr; at = at->parent.get()) {
    std::optional<StopPair> pair = at->stop_pair();
    // The earliest deadline on the way to the root counts, so a child cannot outlast a stopped
    // ancestor. On a tie the pair nearest to this node stays.
    if (pair && (!best || pair->deadline < best->deadline)) best = pair;
  }
  return best;
}

bool Node::under(const Node& ancestor) const {
  for (const Node* at = this; at != nullptr; at = at->parent.get()) {
    // A node counts as under itself.
    if (at == &ancestor) return true;
  }
  return false;
}

Instant stop(const std::shared_ptr<Node>& node, Duration grace) {
  Instant now = Clock::now();
  StopPair pair{now, checked_add(now, grace)};
  bool stopped_before = false;
  for (const Node* at = node.get(); at != nullptr; at = at->parent.get()) {
    // A stop here or above has already aborted the bodies below, so only a first stop on this line
    // goes through abort_under.
    if (at->stop_pair()) {
      stopped_before = true;
      break;
    }
  }
  if (!stopped_before) {
    node->recorded->abort_under(node, pair);
  } else if (node->set_stop(pair)) {
    // The new pair can still bring the deadline forward: a 1 s grace under a parent with 5 s left
    // needs an earlier sweep.
    node->recorded->wake_sweeper_for(pair.deadline);
  }
  // The caller gets the deadline that really applies, which may be an ancestor's earlier one or
  // that of an earlier stop on this node.
  std::optional<StopPair> effective = node->effective();
  return effective ? effective->deadline : pair.deadline;
}

Gone::~Gone() {
  // The handle to the record is released only after this call, so the record outlives gone() even
  // when this was its last user.
  if (recorded_) recorded_->gone(id_);
}

Recorded::Recorded(NoticeWaker waker, Duration drop_grace) : waker_(std::move(waker)), drop_grace_(drop_grace) {}

Recorded::~Recorded() {
  // The sweeper notices the end at its next step. This may be the sweeper itself, when its own step
  // held the last handle: it ends right after, and cannot wait for itself.
  if (sweeper_) sweeper_->unpark();
  const auto join_or_let_end = [](std::thread& thread) {
    // When the sweeper could not be started, its thread object is empty and there is nothing to
    // join.
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  };
  // The sweeper's weak handle can no longer be locked, so its next step gives Stop and this join
  // ends.
  join_or_let_end(sweeper_thread_);
  // Every body's thread has ended by now, since a running one holds its `Gone` and so this record;
  // the one whose `Gone` let the record go is this thread, on its way out.
  for (std::thread& thread : ended_threads_) join_or_let_end(thread);
  for (auto& [id, thread] : threads_) join_or_let_end(thread);
}

// Creates a node and counts it; the caller holds the lock and adds it to `scopes` or `bodies`.
// Siblings of one name are told apart by number, the lowest free one first: "job", "job#2", and
// "job" again once the first has been let go.
std::shared_ptr<Node> Recorded::enter_locked(const std::shared_ptr<Node>& parent, std::string_view name) {
  std::string escaped = escape_name(name);
  std::optional<std::uint64_t> parent_id = parent ? std::optional(parent->id) : std::nullopt;
  NameSlot& slot = ledger_.names[{parent_id, escaped}];
  std::uint64_t number;
  if (!slot.free.empty()) {
    number = *slot.free.begin();
    slot.free.erase(slot.free.begin());
  } else {
    number = slot.next++;
  }
  std::string segment = number == 1 ? escaped : fmt::format("{}#{}", escaped, number);
  auto node = std::make_shared<Node>();
  node->id = ledger_.next_id++;
  node->path = parent ? fmt::format("{}/{}", parent->path, segment) : segment;
  // Each node owns a handle to the record, so nodes kept in `bodies` or `stuck` keep the record
  // alive until gone() takes them out.
  node->recorded = shared_from_this();
  node->parent = parent;
  node->number = number;
  // `holds` counts a node and everything held below it. A body in a scope in a root scope gives
  // root 3, inner scope 2, body 1.
  for (const Node* at = node.get(); at != nullptr; at = at->parent.get()) ++ledger_.holds[at->id];
  return node;
}

// Undoes the counting of enter_locked for one entry, from the node up to the root. A node's name
// is freed only when its count runs out, so an ended parent keeps its path reserved while
// something under it is still held.
void Recorded::let_go_locked(const Node& node) {
  for (const Node* at = &node; at != nullptr; at = at->parent.get()) {
    auto count = ledger_.holds.find(at->id);
    if (count == ledger_.holds.end()) panic(kLineageUncounted);
    if (count->second >= 2) {
      --count->second;
      continue;
    }
    ledger_.holds.erase(count);
    // Recovers the escaped name from the path's last segment: "a/job#2" gives "job". This relies
    // on escape_name leaving no '/' or '#' inside a name.
    std::string_view segment = at->path;
    if (auto slash = segment.rfind('/'); slash != std::string_view::npos) segment.remove_prefix(slash + 1);
    if (auto hash = segment.rfind('#'); hash != std::string_view::npos) segment = segment.substr(0, hash);
    std::optional<std::uint64_t> parent_id = at->parent ? std::optional(at->parent->id) : std::nullopt;
    auto slot = ledger_.names.find({parent_id, std::string(segment)});
    if (slot == ledger_.names.end()) panic(kNameMissing);
    slot->second.free.insert(at->number);
    // Free numbers at the top are folded back into `next`. With next 4 and 2 free, letting go of 3
    // drops next to 3 and then to 2, leaving only number 1 in use.
    while (!slot->second.free.empty() && *slot->second.free.rbegin() == slot->second.next - 1) {
      slot->second.free.erase(std::prev(slot->second.free.end()));
      --slot->second.next;
    }
    // No number is in use any more, so the slot goes; otherwise `names` would grow with each name
    // ever used.
    if (slot->second.next == 1) ledger_.names.erase(slot);
  }
}

std::shared_ptr<Node> Recorded::enter_scope(const std::shared_ptr<Node>& parent, std::string_view name) {
  std::lock_guard lock(mutex_);
  auto node = enter_locked(parent, name);
  ledger_.scopes.insert(node->id);
  return node;
}

void Recorded::leave_scope(const std::shared_ptr<Node>& node) {
  std::lock_guard lock(mutex_);
  // From here on enter_body refuses this node as a parent, even while bodies under it still run.
  ledger_.scopes.erase(node->id);
  let_go_locked(*node);
}

std::expected<std::shared_ptr<Node>, refused::ParentEnded> Recorded::enter_body(const std::shared_ptr<Node>& parent,
                                                                               std::string_view name) {
  std::shared_ptr<Node> node;
  {
    std::lock_guard lock(mutex_);
    // Checked under the same lock that adds the body, so the parent cannot end in between. A stuck
    // body is still running and may have children.
    bool live = ledger_.bodies.contains(parent->id) || ledger_.stuck.contains(parent->id) ||
                ledger_.scopes.contains(parent->id);
    if (!live) return std::unexpected(refused::ParentEnded{});
    node = enter_locked(parent, name);
    ledger_.bodies.emplace(node->id, node);
  }
  // A body started under an already stopped node is watched at once.
  if (std::optional<StopPair> pair = node->effective()) wake_sweeper_for(pair->deadline);
  return node;
}

void Recorded::gone(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    // Called on the body's own thread as it exits: another thread joins it.
    if (auto thread = threads_.find(id); thread != threads_.end()) {
      // Moved out before the entry is dropped, so that the next join_ended() finds it.
      ended_threads_.push_back(std::move(thread->second));
      threads_.erase(thread);
    }
    std::shared_ptr<Node> node;
    if (auto body = ledger_.bodies.find(id); body != ledger_.bodies.end()) {
      node = std::move(body->second);
      ledger_.bodies.erase(body);
    } else if (auto stuck = ledger_.stuck.find(id); stuck != ledger_.stuck.end()) {
      // A body given up as stuck can still end. It leaves `stuck` here, while its path stays in
      // `found` until take() collects it.
      node = std::move(stuck->second.first);
      ledger_.stuck.erase(stuck);
    } else {
      return;
    }
    let_go_locked(*node);
  }
  // Waiters look at the counts again after each wake, so one signal serves waits on different
  // nodes.
  changed_.notify_all();
}

void Recorded::adopt(std::uint64_t id, std::thread thread) {
  {
    std::lock_guard lock(mutex_);
    // The body may have ended before its spawner got here.
    if (ledger_.bodies.contains(id) || ledger_.stuck.contains(id)) {
      threads_.emplace(id, std::move(thread));
    } else {
      // gone() found no thread to hand over in this case, so the handle goes straight to the list
      // of ended ones.
      ended_threads_.push_back(std::move(thread));
    }
  }
  // Joining on each adoption keeps ended threads from piling up when nobody waits on a node.
  join_ended();
}

void Recorded::join_ended() {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole list under the lock means two callers cannot join the same thread.
    ended = std::exchange(ended_threads_, {});
  }
  // Past their `Gone`, these threads only finish their exit: the joins are short, and made
  // without the lock, which the exit never takes again.
  for (std::thread& thread : ended) thread.join();
}

void Recorded::install_abort(const std::shared_ptr<Node>& node, runtime::AbortHandle handle) {
  bool stopped;
  {
    std::lock_guard lock(mutex_);
    node->set_abort(std::move(handle));
    // abort_under sets its stop and reads the handles under this same lock. Whichever of the two
    // runs second sees what the other stored, so a stop that races with the spawn still reaches
    // the body.
    stopped = node->effective().has_value();
  }
  if (stopped) {
    if (auto stored = node->abort_handle()) stored->abort();
  }
}

void Recorded::abort_under(const std::shared_ptr<Node>& node, StopPair pair) {
  std::vector<runtime::AbortHandle> aborts;
  bool unpark = false;
  {
    std::lock_guard lock(mutex_);
    // Losing to another stop on the same node ends here: the winner sends the aborts.
    if (!node->set_stop(pair)) return;
    auto count = ledger_.holds.find(node->id);
    if (count == ledger_.holds.end()) return;
    // `wake` holds the sweeper's next planned sweep, and none means it parks without a limit. Only
    // an earlier deadline needs an unpark.
    if (!ledger_.wake || pair.deadline < *ledger_.wake) {
      ledger_.wake = pair.deadline;
      unpark = true;
    }
    // While the node holds its own entry, a count of 1 means nothing is held under it, and one
    // lookup replaces the walk over all bodies.
    if (count->second == 1) {
      if (ledger_.bodies.contains(node->id)) {
        if (auto handle = node->abort_handle()) aborts.push_back(std::move(*handle));
      }
    } else {
      for (const auto& [id, body] : ledger_.bodies) {
        if (body->under(*node)) {
          if (auto handle = body->abort_handle()) aborts.push_back(std::move(*handle));
        }
      }
    }
  }
  // Sent without the lock, because gone() needs it should an abort lead to a `Gone` being
  // destroyed.
  for (const auto& handle : aborts) handle.abort();
  if (unpark) unpark_sweeper();
}

void Recorded::wake_sweeper_for(Instant deadline) {
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    if (!ledger_.wake || deadline < *ledger_.wake) {
      ledger_.wake = deadline;
      changed = true;
    }
  }
  if (changed) unpark_sweeper();
}

void Recorded::unpark_sweeper() {
  std::shared_ptr<Parker> sweeper;
  {
    std::lock_guard lock(mutex_);
    // make() stores the parker under this lock after the thread has started; the copy keeps it
    // alive for the unpark outside.
    sweeper = sweeper_;
  }
  if (sweeper) sweeper->unpark();
}

void Recorded::wake_notice() {
  // wake_isolated consumes what it is given, so it gets a copy and the stored waker can serve the
  // next notice.
  if (waker_) wake_isolated(NoticeWaker(waker_));
}

// Moves each body whose deadline has passed to `stuck` and returns the earliest deadline among the
// others. Notice is asked for only when `found` was empty, so further finds stay silent until
// take() has emptied it. The caller holds the lock and sends the notice after releasing it.
Recorded::SweepResult Recorded::sweep_locked(Instant now) {
  bool was_empty = ledger_.found.empty();
  std::vector<std::pair<std::shared_ptr<Node>, StopPair>> taken;
  std::optional<Instant> next;
  for (auto body = ledger_.bodies.begin(); body != ledger_.bodies.end();) {
    std::optional<StopPair> pair = body->second->effective();
    if (pair && pair->deadline <= now) {
      taken.emplace_back(std::move(body->second), *pair);
      body = ledger_.bodies.erase(body);
      continue;
    }
    if (pair && (!next || pair->deadline < *next)) next = pair->deadline;
    ++body;
  }
  if (taken.empty()) return {next, false, false};
  for (auto& [node, pair] : taken) {
    // The duration is the grace that was given, not the overrun: stopped at 2 s with a deadline of
    // 7 s gives 5 s, however late the sweep runs.
    StuckPath path{node->path, pair.deadline - pair.stopped};
    ledger_.found.push_back(path);
    // Read beforehand, since the call below moves `node` away. `holds` is left alone: a stuck body
    // keeps its name and its count.
    std::uint64_t id = node->id;
    ledger_.stuck.emplace(id, std::pair{std::move(node), std::move(path)});
  }
  changed_.notify_all();
  return {next, was_empty, true};
}

std::optional<Stuck> Recorded::wait_under(const std::shared_ptr<Node>& node, Instant deadline) {
  std::optional<Stuck> stuck = wait_ledger_under(node, deadline);
  // gone() lists a thread as ended before it signals, so adopted threads whose end the wait saw
  // are joined before the caller goes on.
  join_ended();
  return stuck;
}

std::optional<Stuck> Recorded::wait_ledger_under(const std::shared_ptr<Node>& node, Instant deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto count = ledger_.holds.find(node->id);
    // Nothing is held under the node any more, or the node itself has been let go.
    if (count == ledger_.holds.end() || count->second == 1) return std::nullopt;
    if (Clock::now() < deadline) {
      changed_.wait_until(lock, deadline);
      continue;
    }
    bool running = std::any_of(ledger_.bodies.begin(), ledger_.bodies.end(),
                               [&](const auto& body) { return body.second->under(*node); });
    if (running) {
      // Does not rely on the sweeper having run yet. With the deadline stop() returned, the bodies
      // under the node are due by now and move to `stuck`, where the next round finds them.
      SweepResult swept = sweep_locked(Clock::now());
      lock.unlock();
      if (swept.notify) wake_notice();
      lock.lock();
      continue;
    }
    std::vector<StuckPath> paths;
    for (const auto& [id, entry] : ledger_.stuck) {
      if (entry.first->under(*node)) paths.push_back(entry.second);
    }
    // Only scopes left under the node is nothing stuck: an empty list would make the caller keep
    // a tree's value alive for no reason.
    if (paths.empty()) return std::nullopt;
    return Stuck::sorted(std::move(paths));
  }
}

std::optional<Stuck> Recorded::take() {
  std::vector<StuckPath> found;
  {
    std::lock_guard lock(mutex_);
    // Emptying the list also re-arms the notice: the next sweep that finds something wakes the
    // waker again.
    found = std::exchange(ledger_.found, {});
  }
  if (found.empty()) return std::nullopt;
  return Stuck::sorted(std::move(found));
}

// Runs one step of the sweeper and tells it how long to park. The strong handle lasts only for
// this step, so a parked sweeper does not keep the record alive.
Park Recorded::sweep_once(const std::weak_ptr<Recorded>& weak, Instant now) {
  std::shared_ptr<Recorded> recorded = weak.lock();
  if (!recorded) return Park{Park::Kind::Stop};
  SweepResult swept;
  std::optional<Instant> wake;
  {
    std::lock_guard lock(recorded->mutex_);
    // An unpark for a nearer deadline gets here before that deadline is due.
    bool early = recorded->ledger_.wake && now < *recorded->ledger_.wake;
    swept = recorded->sweep_locked(now);
    if (swept.next) {
      Instant next = *swept.next;
      // An early sweep that found nothing keeps the exact deadline. After any other, a deadline 30
      // ms away is put off to 100 ms, so that close deadlines share a sweep.
      if (!(!swept.found && early)) {
        Instant spaced = checked_add(now, kSweepSpacing);
        // Near the end of the clock's range checked_add shortens the span, and the spacing is then
        // skipped.
        if (spaced - now == kSweepSpacing && next < spaced) next = spaced;
      }
      recorded->ledger_.wake = next;
    } else {
      recorded->ledger_.wake.reset();
    }
    // Another thread may lower `wake` once the lock is released; its unpark leaves a token that
    // cuts the coming park short.
    wake = recorded->ledger_.wake;
  }
  if (swept.notify) recorded->wake_notice();
  if (wake) return Park{Park::Kind::Until, *wake};
  return Park{Park::Kind::Forever};
}

std::expected<StuckRecord, SpawnError> StuckRecord::make(NoticeWaker waker, Duration drop_grace) {
  if (runtime::in_task()) panic(kBuiltInTask);
  auto recorded = std::make_shared<Recorded>(std::move(waker), drop_grace);
  auto parker = std::make_shared<Parker>();
  std::thread sweeper;
  try {
    // The thread holds the record weakly, since a strong handle would keep ~Recorded from ever
    // running. The parker is shared, so it outlives the record while the thread is still parked.
    sweeper = thread::start_named(std::string(kSweeperName), [weak = std::weak_ptr(recorded), parker] {
      for (;;) {
        // A panic in a step is caught here and the sweeper tries again after kSweepSpacing;
        // otherwise it would end the process.
        auto step = isolate([&] { return Recorded::sweep_once(weak, Clock::now()); });
        Park park = step ? *step : Park{Park::Kind::Until, checked_add(Clock::now(), kSweepSpacing)};
        if (park.kind == Park::Kind::Stop) return;
        parker->park_until(park.kind == Park::Kind::Until ? std::optional(park.until) : std::nullopt);
      }
    });
  } catch (const std::system_error& e) {
    // The record is destroyed on this return, with no sweeper to unpark or join.
    return std::unexpected(SpawnError{std::string(kSweeperName), refused::Os{error::IoFailure::of(e.code())}});
  }
  {
    std::lock_guard lock(recorded->mutex_);
    recorded->sweeper_ = std::move(parker);
    recorded->sweeper_thread_ = std::move(sweeper);
  }
  return StuckRecord(std::move(recorded));
}

}  // namespace vey_common::isolation::record
