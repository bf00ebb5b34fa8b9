// One-shot cells and end handles: every supervised thread and task ends exactly once, with its
// value, its error or a caught panic, and that end reaches whoever holds its `Handle`.
//
//     auto [guard, reader] = set_once<End>();    // written once (EndGuard), read once (Handle)
//     Handle<int, Panicked> h = …spawn_thread(…);
//     if (auto end = h.try_take()) { … }          // once per frame: no lock, no registration
//     inside a task: std::optional<End> end = co_await h.wait();
//
// Rules: an end is published at most once; a publisher that vanishes publishes `missing` of its
// error type ("a panic outside the thread body's catch" for threads, `Aborted` for tasks). An end
// nobody will read is settled: its value destroyed behind an isolation boundary, its error
// directly. Wakers run after the cell's lock is released, each behind `wake_isolated`.
// Dropping a `Handle` stops its node with the ledger's drop grace.
#pragma once

#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/runtime/notify.hpp"

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vey_common::isolation {

// The end error of a supervised async task.
namespace task_error {
struct Panicked {  // the task's body panicked
  isolation::Panicked panicked;
};
struct Aborted {};  // destroyed before it finished: aborted, or dropped at runtime shutdown
inline auto describe(const Panicked& e) { return error::describing::newtype_variant("Panicked", e.panicked); }
inline auto describe(const Aborted&) { return error::describing::unit_variant("Aborted"); }
}  // namespace task_error
using TaskError = std::variant<task_error::Panicked, task_error::Aborted>;

inline constexpr StaticText kOutsideTheCatch = "a panic outside the thread body's catch";

// The end published when none was: the interface `EndError`.
template <class E>
E missing_end();
template <>
inline Panicked missing_end<Panicked>() {
  return Panicked{std::string(kOutsideTheCatch.text), std::unexpected(MissingCapture(NoMatch{}))};
}
template <>
inline TaskError missing_end<TaskError>() {
  return task_error::Aborted{};
}

namespace detail {

template <class T>
struct Cell {
  std::mutex mutex;
  std::atomic<std::uint8_t> state{0};  // 0 waiting, 1 set, 2 closed; written under the mutex
  std::vector<std::function<void()>> wakers;
  std::optional<T> value;
};

}  // namespace detail

// The reading side of a one-shot cell.
template <class T>
class SetOnceRead {
 public:
  explicit SetOnceRead(std::shared_ptr<detail::Cell<T>> cell) : cell_(std::move(cell)) {}
  SetOnceRead(SetOnceRead&&) noexcept = default;
  SetOnceRead& operator=(SetOnceRead&&) noexcept = default;
  ~SetOnceRead() { static_cast<void>(close()); }

  // Closes the cell and returns what it held; registered wakers are dropped unwoken.
  std::optional<T> close() {
    if (!cell_) return std::nullopt;
    std::optional<T> held;
    std::vector<std::function<void()>> dropped;
    {
      std::lock_guard lock(cell_->mutex);
      if (cell_->value) {
        held.emplace(std::move(*cell_->value));
        cell_->value.reset();
      }
      dropped = std::exchange(cell_->wakers, {});
      cell_->state.store(2);
    }
    cell_.reset();
    return held;
  }
  [[nodiscard]] std::optional<T> take() && { return close(); }

  [[nodiscard]] bool is_set() const { return cell_ && cell_->state.load(std::memory_order_acquire) == 1; }
  [[nodiscard]] const std::shared_ptr<detail::Cell<T>>& cell() const { return cell_; }

 private:
  std::shared_ptr<detail::Cell<T>> cell_;
};

// Settles an end that nobody will read.
template <class T, class E>
void settle(std::expected<T, E> end) {
  if constexpr (!std::is_void_v<T>) {
    if (end) static_cast<void>(drop_isolated(std::move(*end)));
  }
}

// The publishing side of an end: publishes `missing` when destroyed unpublished.
template <class T, class E>
class EndGuard {
 public:
  using End = std::expected<T, E>;
  explicit EndGuard(std::shared_ptr<detail::Cell<End>> cell) : cell_(std::move(cell)) {}
  EndGuard(EndGuard&&) noexcept = default;
  EndGuard& operator=(EndGuard&&) = delete;
  ~EndGuard() {
    if (cell_) publish(std::unexpected(missing_end<E>()));
  }

  void publish(End end) {
    std::shared_ptr<detail::Cell<End>> cell = std::move(cell_);
    if (!cell) return settle(std::move(end));
    std::unique_lock lock(cell->mutex);
    if (cell->state.load() == 0) {
      std::vector<std::function<void()>> wakers = std::exchange(cell->wakers, {});
      cell->value.emplace(std::move(end));
      cell->state.store(1, std::memory_order_release);
      lock.unlock();
      for (auto& waker : wakers) wake_isolated(std::move(waker));
      return;
    }
    lock.unlock();
    settle(std::move(end));
  }

 private:
  std::shared_ptr<detail::Cell<End>> cell_;
};

template <class T>
std::pair<std::shared_ptr<detail::Cell<T>>, SetOnceRead<T>> set_once() {
  auto cell = std::make_shared<detail::Cell<T>>();
  return {cell, SetOnceRead<T>(cell)};
}

// The end of one supervised thread or task, owned by whoever spawned it.
template <class T, class E>
class Handle {
 public:
  using End = std::expected<T, E>;

  Handle(SetOnceRead<End> reader, std::shared_ptr<record::Node> node)
      : reader_(std::move(reader)), node_(std::move(node)) {}
  Handle(Handle&&) noexcept = default;
  Handle& operator=(Handle&&) = delete;
  ~Handle();

  // The end once published (taken, so only once); none while the work still runs. No lock and no
  // registration while unfinished.
  [[nodiscard]] std::optional<End> try_take() {
    if (!reader_ || !reader_->is_set()) return std::nullopt;
    return take_now();
  }

  // Inside a task: the end once published; none when it was already taken. The waker is
  // registered once per handle.
  asio::awaitable<std::optional<End>> wait() {
    for (;;) {
      if (!reader_) co_return std::nullopt;
      if (reader_->is_set()) co_return take_now();
      {
        const auto& cell = reader_->cell();
        std::unique_lock lock(cell->mutex);
        if (cell->state.load() != 0) {
          lock.unlock();
          co_return take_now();
        }
        if (!notify_) {
          notify_ = std::make_shared<runtime::Notify>();
          cell->wakers.push_back([notify = notify_] { notify->notify_one(); });
        }
      }
      co_await notify_->notified();
    }
  }

  [[nodiscard]] const std::shared_ptr<record::Node>& node() const { return node_; }

 private:
  std::optional<End> take_now() {
    std::optional<End> end = std::move(*reader_).take();
    reader_.reset();
    return end;
  }

  std::optional<SetOnceRead<End>> reader_;
  std::shared_ptr<record::Node> node_;
  std::shared_ptr<runtime::Notify> notify_;
};

template <class T, class E>
Handle<T, E>::~Handle() {
  if (!node_) return;
  record::stop(node_, node_->recorded->drop_grace());
  if (reader_) {
    if (std::optional<End> end = std::move(*reader_).take()) settle(std::move(*end));
  }
}

// Starts a thread named `name` that lives until the process's orderly end, outside every tree,
// running `body` behind an isolation boundary. `stop` asks `body` to return; it may be called more
// than once and from any thread, and must not wait for the body.
[[nodiscard]] std::expected<void, SpawnError> spawn_for_process(std::string name, std::function<void()> body,
                                                                std::function<void()> stop);

// The orderly end of every thread started by `spawn_for_process`: each is stopped and joined, the
// last started first (the report writer, started before the others, then still writes what they
// queued on their way out). Called once, by the main thread, after the last report was queued;
// never on the way to an abort, which must not wait for any thread. A thread whose body has not
// returned by `deadline` is left running; returns how many were. A thread started afterwards is
// joined by a later call.
[[nodiscard]] std::size_t join_process_threads(std::chrono::steady_clock::time_point deadline);

// Waits on `cv` until `condition(value)` holds (true) or `deadline` passes (false).
template <class T, class Condition>
bool wait_until(std::condition_variable& cv, std::mutex& mutex, T& value, record::Instant deadline,
                Condition condition) {
  std::unique_lock lock(mutex);
  return cv.wait_until(lock, deadline, [&] { return condition(value); });
}

}  // namespace vey_common::isolation
