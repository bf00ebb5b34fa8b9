// The async runtime: one worker thread running an Asio io_context, on which tasks
// (C++20 coroutines, `asio::awaitable<void>`) run one at a time.
//
//     auto runtime = VEY_TRY(Runtime::start());
//     AbortHandle task = runtime.handle().spawn(serve(socket));
//     ...
//     task.abort();                                   // from any thread
//     runtime.shutdown(std::chrono::seconds(3));      // destroys what is still pending
//
// Cancellation is terminal: `AbortHandle::abort` posts a terminal cancellation to the worker; the
// task's pending operation completes with `asio::error::operation_aborted` and every later
// `co_await` throws, so the body unwinds. Task bodies must let that exception through: a
// `catch (...)` inside a task rethrows when `is_cancellation` says so.
//
// Shutdown stops the worker and, on the worker itself, destroys every task frame still pending, so
// their destructors run on the thread that ran them. A shutdown that times out leaves the worker
// and its frames alone: they are destroyed whenever the worker comes back. The io_context itself
// lives until the last `RuntimeHandle` is gone, so an I/O object that holds a handle (a socket, a
// signal registration) may be destroyed after the shutdown.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace vey_common::runtime {

namespace detail {
class Core;
struct TaskState;
}  // namespace detail

using Executor = asio::io_context::executor_type;

// Aborts one task. Copies share the task; an empty handle aborts nothing.
class AbortHandle {
 public:
  AbortHandle() = default;

  // Any thread. Only the first call acts; a task that already ended is left alone.
  void abort() const;
  // True once the task's frame has finished (completed, unwound or been destroyed).
  [[nodiscard]] bool is_finished() const;

 private:
  friend class RuntimeHandle;
  explicit AbortHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::TaskState> state_;
};

class RuntimeHandle;

// While it lives, `RuntimeHandle::current()` on this thread is the entered runtime.
class [[nodiscard]] EnterGuard {
 public:
  EnterGuard(const EnterGuard&) = delete;
  EnterGuard& operator=(const EnterGuard&) = delete;
  ~EnterGuard();

 private:
  friend class RuntimeHandle;
  explicit EnterGuard(std::shared_ptr<detail::Core> core);
  std::shared_ptr<detail::Core> core_;
  detail::Core* previous_;
};

// A shared reference to a running (or shut down) runtime; cheap to copy, usable from any thread.
class RuntimeHandle {
 public:
  // The runtime entered on this thread (always set on the worker), or none.
  [[nodiscard]] static std::optional<RuntimeHandle> current();

  [[nodiscard]] EnterGuard enter() const;
  [[nodiscard]] Executor executor() const;

  // Starts `body` on the worker. After shutdown the body is destroyed unrun and the handle
  // reports it finished. A body must not let any exception other than cancellation escape:
  // one that does ends the process through std::terminate.
  AbortHandle spawn(asio::awaitable<void> body) const;

  // Runs `work` on the worker; false (and `work` destroyed unrun) once the runtime has shut down.
  bool post(std::function<void()> work) const;

  // True on the worker thread of this runtime.
  [[nodiscard]] bool on_worker() const;

  friend bool operator==(const RuntimeHandle& a, const RuntimeHandle& b) { return a.core_ == b.core_; }

 private:
  friend class Runtime;
  explicit RuntimeHandle(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::Core> core_;
};

// Whether the calling thread is a runtime worker, i.e. inside a task (every piece of work on a
// worker belongs to a task or to the runtime's own machinery).
[[nodiscard]] bool in_task();

// True for the exception that cancellation makes a task's `co_await` throw.
[[nodiscard]] bool is_cancellation(const std::exception_ptr& error);

// Sleeps inside a task; aborting the task ends the sleep with the cancellation exception.
asio::awaitable<void> sleep_for(std::chrono::nanoseconds duration);
asio::awaitable<void> sleep_until(std::chrono::steady_clock::time_point deadline);

// The owner of the worker thread.
class Runtime {
 public:
  enum class Shutdown { Done, TimedOut };

  // Starts the worker thread under `name`; the error is the operating system's refusal.
  [[nodiscard]] static std::expected<Runtime, std::error_code> start(std::string name = "runtime");

  Runtime(Runtime&&) noexcept;
  Runtime& operator=(Runtime&&) = delete;
  Runtime(const Runtime&) = delete;
  // Shuts down with `kDropTimeout` when `shutdown` was not called.
  ~Runtime();

  static constexpr std::chrono::seconds kDropTimeout{3};

  [[nodiscard]] RuntimeHandle handle() const;

  // Stops the worker; pending tasks are destroyed on the worker (their frames unwind through
  // their destructors, not through cancellation). Waits at most `timeout` for that to end; when
  // it ended, also for the worker thread's exit.
  // Never call it from inside a task of this runtime. A second call returns the first outcome
  // once the worker is gone, or waits again.
  Shutdown shutdown(std::chrono::nanoseconds timeout);

 private:
  explicit Runtime(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::Core> core_;
};

}  // namespace vey_common::runtime
