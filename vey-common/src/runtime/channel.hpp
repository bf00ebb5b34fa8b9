// Bounded channels: many senders, one receiver, usable from threads and from tasks.
//
//     auto [events, inbox] = channel<LinkEvent>(4097);
//     receive task:   if (!events.try_send(std::move(event))) { /* full or closed: never waits */ }
//     session thread: auto next = inbox.recv_for(std::chrono::milliseconds(5));
//     or in a task:   auto next = co_await inbox.recv();
//
// Sending never waits: `try_send` refuses at once when the channel is full or closed and hands the
// value back. The channel is closed for the receiver when every `Sender` is gone or one called
// `close` (the values already queued are still received first), and closed for senders when the
// `Receiver` is gone or called `close`.
//
// Rules: `recv_for` blocks its thread, so never call it inside a task; `recv` and `recv_until` run
// only inside tasks. One receiver at a time.
#pragma once

#include "vey-common/src/runtime/notify.hpp"
#include "vey-common/src/runtime/ring.hpp"

#include <asio/awaitable.hpp>

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

namespace vey_common::runtime {

// Why a send was refused; the value comes back with it.
enum class SendRefusal {
  Full,    // the channel holds `capacity` values
  Closed,  // the receiver is gone or closed the channel
};

template <class T>
struct Refused {
  SendRefusal reason;
  T value;
};

// Why a receive returned no value.
enum class RecvFailure {
  Empty,     // nothing queued (try_recv only)
  TimedOut,  // nothing arrived before the deadline
  Closed,    // nothing queued and no sender is left (or one closed the channel)
};

namespace detail {

template <class T>
struct ChannelShared {
  explicit ChannelShared(std::size_t capacity) : capacity(capacity) {}
  const std::size_t capacity;
  std::mutex mutex;
  std::condition_variable arrived;  // for a receiving thread
  Notify notify;                    // for a receiving task
  Ring<T> queue;  // grows to what the channel holds at most at once, then stays
  std::size_t senders = 1;
  bool closed_for_receiver = false;
  bool closed_for_senders = false;

  void wake_receiver() {
    arrived.notify_all();
    notify.notify_one();
  }

  void close_from_senders() {
    {
      std::lock_guard lock(mutex);
      closed_for_receiver = true;
      closed_for_senders = true;
    }
    wake_receiver();
  }
};

}  // namespace detail

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity);

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : shared_(other.shared_) {
    std::lock_guard lock(shared_->mutex);
    ++shared_->senders;
  }
  Sender(Sender&&) noexcept = default;
  Sender& operator=(const Sender& other) {
    Sender copy(other);
    std::swap(shared_, copy.shared_);
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    Sender gone(std::move(*this));
    shared_ = std::move(other.shared_);
    return *this;
  }
  ~Sender() {
    if (!shared_) return;
    bool last;
    {
      std::lock_guard lock(shared_->mutex);
      last = --shared_->senders == 0;
      if (last) shared_->closed_for_receiver = true;
    }
    if (last) shared_->wake_receiver();
  }

  // Never waits.
  [[nodiscard]] std::expected<void, Refused<T>> try_send(T value) {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->closed_for_senders) return std::unexpected(Refused<T>{SendRefusal::Closed, std::move(value)});
      if (shared_->queue.size() >= shared_->capacity) {
        return std::unexpected(Refused<T>{SendRefusal::Full, std::move(value)});
      }
      shared_->queue.push_back(std::move(value));
    }
    shared_->wake_receiver();
    return {};
  }

  // Closes the channel for everyone; queued values are still received.
  void close() { shared_->close_from_senders(); }

  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->closed_for_senders;
  }
  [[nodiscard]] std::size_t len() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size();
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
  explicit Sender(std::shared_ptr<detail::ChannelShared<T>> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<detail::ChannelShared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    Receiver gone(std::move(*this));
    shared_ = std::move(other.shared_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() {
    if (shared_) close();
  }

  [[nodiscard]] std::expected<T, RecvFailure> try_recv() {
    std::lock_guard lock(shared_->mutex);
    return pop_locked(RecvFailure::Empty);
  }

  // Blocks the calling thread (never a task) for at most `timeout`.
  [[nodiscard]] std::expected<T, RecvFailure> recv_for(std::chrono::nanoseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(shared_->mutex);
    shared_->arrived.wait_until(lock, deadline,
                                [&] { return !shared_->queue.empty() || shared_->closed_for_receiver; });
    return pop_locked(RecvFailure::TimedOut);
  }

  // Blocks the calling thread (never a task) for at most `timeout` until a value is queued or the
  // channel is closed for the receiver, taking nothing; false when the time ran out first.
  [[nodiscard]] bool ready_within(std::chrono::nanoseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(shared_->mutex);
    return shared_->arrived.wait_until(lock, deadline,
                                       [&] { return !shared_->queue.empty() || shared_->closed_for_receiver; });
  }

  // Inside a task: waits until a value arrives or the channel closes.
  asio::awaitable<std::expected<T, RecvFailure>> recv() {
    co_return co_await recv_until(std::chrono::steady_clock::time_point::max());
  }

  // Inside a task: as `recv`, giving up at `deadline` with `TimedOut`.
  asio::awaitable<std::expected<T, RecvFailure>> recv_until(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->queue.empty() || shared_->closed_for_receiver) co_return pop_locked(RecvFailure::Closed);
      }
      if (!co_await shared_->notify.notified_until(deadline)) {
        std::lock_guard lock(shared_->mutex);
        co_return pop_locked(RecvFailure::TimedOut);
      }
    }
  }

  // Refuses every later send; values already queued can still be received.
  void close() {
    std::lock_guard lock(shared_->mutex);
    shared_->closed_for_senders = true;
  }

  [[nodiscard]] std::size_t len() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size();
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
  explicit Receiver(std::shared_ptr<detail::ChannelShared<T>> shared) : shared_(std::move(shared)) {}

  std::expected<T, RecvFailure> pop_locked(RecvFailure when_empty) {
    if (shared_->queue.empty()) {
      return std::unexpected(shared_->closed_for_receiver ? RecvFailure::Closed : when_empty);
    }
    T value = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    return value;
  }

  std::shared_ptr<detail::ChannelShared<T>> shared_;
};

// A channel holding at most `capacity` values (at least 1).
template <class T>
[[nodiscard]] std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  assert(capacity > 0);
  auto shared = std::make_shared<detail::ChannelShared<T>>(capacity);
  return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace vey_common::runtime
