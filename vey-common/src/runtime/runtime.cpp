#include "vey-common/src/runtime/runtime.hpp"

#include "vey-common/src/thread/identity.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>

namespace vey_common::runtime {
namespace detail {

struct TaskState {
  std::shared_ptr<Core> core;
  // Emitted only on the worker: Asio's cancellation signals are not thread-safe.
  asio::cancellation_signal signal;
  std::atomic<bool> finished{false};
  std::atomic<bool> abort_requested{false};
};

// An io_context whose services can be shut down (destroying every pending handler and task frame)
// on the worker, while the context itself stays until the last handle on the runtime is gone: I/O
// objects held outside the tasks may then still be destroyed safely after the shutdown.
class Context : public asio::io_context {
 public:
  using asio::io_context::io_context;
  void shut_down_services() { shutdown(); }
};

class Core : public std::enable_shared_from_this<Core> {
 public:
  Core() : context_(std::make_unique<Context>(1)), work_(asio::make_work_guard(*context_)) {}

  // Everything that reaches into the io_context from outside goes through the gate, so the
  // context is never used while the worker destroys it.
  template <class F>
  bool through_gate(F&& f) {
    std::lock_guard lock(gate_);
    if (!open_) return false;
    f(*context_);
    return true;
  }

  Executor executor() {
    std::lock_guard lock(gate_);
    // The executor object itself stays valid to hold; using it after shutdown is what the gate
    // prevents.
    return context_->get_executor();
  }

  void run_worker() {
    context_->run();
    {
      std::lock_guard lock(gate_);
      open_ = false;
    }
    // Pending frames are destroyed here, on the worker, outside the gate: their destructors may
    // post again (and find the gate closed).
    work_.reset();
    context_->shut_down_services();
    {
      std::lock_guard lock(exit_mutex_);
      exited_ = true;
    }
    exit_cv_.notify_all();
  }

  void stop() {
    stop_asked_.store(true);
    std::lock_guard lock(gate_);
    if (open_) {
      work_->reset();
      context_->stop();
    }
  }

  bool wait_exit(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(exit_mutex_);
    auto deadline = std::chrono::steady_clock::now() +
                    std::min<std::chrono::nanoseconds>(timeout, std::chrono::hours(24 * 365));
    return exit_cv_.wait_until(lock, deadline, [&] { return exited_; });
  }

  [[nodiscard]] bool stop_asked() const { return stop_asked_.load(); }

  // Used only by the one `Runtime` that owns the core: joined by a shutdown that is done, detached
  // when the runtime goes after one that timed out.
  std::thread worker;

  std::thread::id worker_id() const { return worker_id_.load(); }
  void set_worker_id(std::thread::id id) { worker_id_.store(id); }

 private:
  std::mutex gate_;
  bool open_ = true;
  std::unique_ptr<Context> context_;
  std::optional<asio::executor_work_guard<Executor>> work_;
  std::atomic<std::thread::id> worker_id_{};
  std::atomic<bool> stop_asked_{false};

  std::mutex exit_mutex_;
  std::condition_variable exit_cv_;
  bool exited_ = false;
};

namespace {
thread_local Core* current_core = nullptr;
thread_local bool on_a_worker = false;
}  // namespace

}  // namespace detail

using detail::Core;
using detail::TaskState;

void AbortHandle::abort() const {
  if (!state_ || state_->abort_requested.exchange(true)) return;
  state_->core->through_gate([state = state_](asio::io_context& context) {
    asio::post(context, [state] {
      if (!state->finished.load()) state->signal.emit(asio::cancellation_type::terminal);
    });
  });
}

bool AbortHandle::is_finished() const { return !state_ || state_->finished.load(); }

EnterGuard::EnterGuard(std::shared_ptr<Core> core) : core_(std::move(core)), previous_(detail::current_core) {
  detail::current_core = core_.get();
}

EnterGuard::~EnterGuard() { detail::current_core = previous_; }

std::optional<RuntimeHandle> RuntimeHandle::current() {
  if (detail::current_core == nullptr) return std::nullopt;
  return RuntimeHandle(detail::current_core->shared_from_this());
}

EnterGuard RuntimeHandle::enter() const { return EnterGuard(core_); }

Executor RuntimeHandle::executor() const { return core_->executor(); }

AbortHandle RuntimeHandle::spawn(asio::awaitable<void> body) const {
  auto state = std::make_shared<TaskState>();
  state->core = core_;
  // The completion handler lives exactly as long as the task's frame, whether the task completes
  // or its frame is destroyed at shutdown; the mark it carries records the end in both cases.
  std::shared_ptr<void> end_mark(nullptr, [state](void*) { state->finished.store(true); });
  bool spawned = core_->through_gate([&](asio::io_context& context) {
    asio::co_spawn(context, std::move(body),
                   asio::bind_cancellation_slot(state->signal.slot(),
                                                [end_mark = std::move(end_mark)](std::exception_ptr error) {
                                                  if (error && !is_cancellation(error)) std::terminate();
                                                }));
  });
  if (!spawned) state->finished.store(true);
  return AbortHandle(std::move(state));
}

bool RuntimeHandle::post(std::function<void()> work) const {
  return core_->through_gate([&](asio::io_context& context) { asio::post(context, std::move(work)); });
}

bool RuntimeHandle::on_worker() const { return core_->worker_id() == std::this_thread::get_id(); }

bool in_task() { return detail::on_a_worker; }

bool is_cancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    return e.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

asio::awaitable<void> sleep_for(std::chrono::nanoseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(duration);
  co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<void> sleep_until(std::chrono::steady_clock::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_at(deadline);
  co_await timer.async_wait(asio::use_awaitable);
}

std::expected<Runtime, std::error_code> Runtime::start(std::string name) {
  auto core = std::make_shared<Core>();
  try {
    // The worker owns a share of the core: a shutdown that times out leaves the core to it.
    core->worker = thread::start_named(std::move(name), [core] {
      core->set_worker_id(std::this_thread::get_id());
      detail::current_core = core.get();
      detail::on_a_worker = true;
      core->run_worker();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(e.code());
  }
  return Runtime(std::move(core));
}

Runtime::Runtime(Runtime&& other) noexcept = default;

Runtime::~Runtime() {
  // A runtime shut down explicitly already waited as long as its owner allowed.
  if (!core_) return;
  if (!core_->stop_asked()) shutdown(kDropTimeout);
  // A worker that did not stop in time finishes on its own, with its share of the core.
  if (core_->worker.joinable()) core_->worker.detach();
}

RuntimeHandle Runtime::handle() const { return RuntimeHandle(core_); }

Runtime::Shutdown Runtime::shutdown(std::chrono::nanoseconds timeout) {
  assert(core_->worker_id() != std::this_thread::get_id() && "a runtime shut down from its own task");
  core_->stop();
  if (!core_->wait_exit(timeout)) return Shutdown::TimedOut;
  // The worker has only its thread exit left, which frees what libraries keep per thread (such as
  // a crypto library's random generators); joined here, none of it outlives the shutdown, even
  // when the process ends right after.
  if (core_->worker.joinable()) core_->worker.join();
  return Shutdown::Done;
}

}  // namespace vey_common::runtime
