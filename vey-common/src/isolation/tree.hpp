// Supervision trees: threads and async tasks start only below a named root, each ends with its
// value, its error or `Panicked`, and a tree is finished by stopping everything under it with a
// grace period.
//
//     auto tree = VEY_TRY(SpawnTree<Transport>::make(record.recorded(), "transport",
//         [&](SpawnTreeNode root) -> std::expected<Transport, Error> {
//           auto receive = VEY_TRY(root.spawn_task("receive", [&](SpawnTreeNode node) { return run(node); }));
//           return Transport{std::move(receive)};
//         }));
//     …
//     std::expected<Transport, Stuck> done = std::move(tree).finish(std::chrono::seconds(3));
//
// Threads are never interrupted: their bodies look at `is_stopped` or sleep with
// `ThreadSpawnTreeNode::sleep`, which wakes on a stop. Tasks are aborted at their node's first stop
// (their bodies must let the cancellation through). Whatever still runs at the deadline is
// reported as `Stuck`, and the tree's value is then left alive for the rest of the process rather
// than destroyed under it. Every thread that ended is joined before `finish` returns, so a tree
// that finished with nothing stuck has no thread left, not even one still on its way out.
//
// Rules: trees are built, finished and dropped on threads that may block (never inside a task);
// `spawn_task` needs a current runtime (`RuntimeHandle::enter`, or a task's own thread).
#pragma once

#include "vey-common/src/error/try.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/runtime/runtime.hpp"
#include "vey-common/src/thread/identity.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace vey_common::isolation::tree {

using record::Duration;
using record::Instant;
using record::Node;
using record::StopPair;
using record::Stuck;

class ThreadSpawnTreeNode;

namespace detail {
// Holds the body scope's guard until the calling thread exits, after everything else it does.
void keep_until_exit(record::Gone gone);
// Keeps a value alive for the rest of the process (a tree whose finish found something stuck).
void keep_alive(std::shared_ptr<void> value);
// A task's guards: destroyed in reverse order, so the end is published (Aborted when nothing was)
// before the body scope is left.
struct DriverGuards {
  record::Gone gone;
  EndGuard<void, TaskError> end;
};
// `maker` is kept with the frame: a maker that is a lambda coroutine reads its captures from it.
asio::awaitable<void> drive(std::unique_ptr<DriverGuards> guards, std::shared_ptr<void> maker,
                            asio::awaitable<void> body);
std::unique_ptr<DriverGuards> driver_guards(record::Gone gone, EndGuard<void, TaskError> end);
}  // namespace detail

class SpawnTreeNode {
 public:
  explicit SpawnTreeNode(std::shared_ptr<Node> node) : node_(std::move(node)) {}

  // Starts a thread named after the new node's own segment, running `body(ThreadSpawnTreeNode&)`.
  template <class Body>
  [[nodiscard]] auto spawn_thread(std::string name, Body body) const
      -> std::expected<Handle<std::invoke_result_t<Body&, ThreadSpawnTreeNode&>, Panicked>, SpawnError>;

  // Starts a task on the current runtime; `make(SpawnTreeNode)` returns its `asio::awaitable<void>`.
  template <class Make>
  [[nodiscard]] std::expected<Handle<void, TaskError>, SpawnError> spawn_task(std::string name, Make make) const;

  // Stops this node; returns its effective deadline. The first stop of a node wins.
  Instant stop(Duration grace) const { return record::stop(node_, grace); }
  [[nodiscard]] bool is_stopped() const { return node_->effective().has_value(); }
  [[nodiscard]] std::optional<StopPair> deadline() const { return node_->effective(); }
  // The node's own name: the part of its path after the last "/".
  [[nodiscard]] std::string_view segment() const;
  bool set_abort(runtime::AbortHandle handle) const { return node_->set_abort(std::move(handle)); }

  [[nodiscard]] const std::shared_ptr<Node>& node() const { return node_; }
  [[nodiscard]] const std::string& path() const { return node_->path; }

 private:
  std::shared_ptr<Node> node_;
};

// The node handed to a supervised thread's body.
class ThreadSpawnTreeNode : public SpawnTreeNode {
 public:
  using SpawnTreeNode::SpawnTreeNode;
  // Sleeps at most `duration`, in slices of at most 100 ms; true as soon as the node is found
  // stopped, false when the time ran out.
  bool sleep(Duration duration) const;
};

inline constexpr StaticText kValueTaken = "a SpawnTree's value is Some from `build` until `close`, `end` or the drop";

template <class T>
class SpawnTree {
 public:
  // Enters the root scope `name`, then runs `build(SpawnTreeNode root)`, which returns
  // std::expected<T, E>. When it fails or panics, everything it started is stopped with the
  // ledger's drop grace and waited for before the root scope is left.
  template <class Build>
  [[nodiscard]] static auto make(const std::shared_ptr<record::Recorded>& recorded, std::string_view name, Build build)
      -> std::expected<SpawnTree, typename std::invoke_result_t<Build&, SpawnTreeNode>::error_type>;

  SpawnTree(SpawnTree&& other) noexcept : root_(std::move(other.root_)), value_(std::move(other.value_)) {
    other.value_.reset();
  }
  SpawnTree& operator=(SpawnTree&&) = delete;
  // A tree that still holds its value finishes with the drop grace and destroys it.
  ~SpawnTree() {
    if (value_ && root_) finish_dropping(root_->node->recorded->drop_grace());
  }

  T& value() {
    if (!value_) panic(kValueTaken);
    return *value_;
  }
  const SpawnTreeNode& root() const { return root_->tree_node; }

  // Stops the tree, waits until everything under it ended or the deadline passed, and returns the
  // value; or the `Stuck` paths, leaving the value alive for the rest of the process.
  [[nodiscard]] std::expected<T, Stuck> finish(Duration grace) {
    std::optional<Stuck> stuck = stop_and_wait(grace);
    T value = take_value();
    if (!stuck) return value;
    detail::keep_alive(std::make_shared<T>(std::move(value)));
    return std::unexpected(std::move(*stuck));
  }

  // As `finish`, but destroys the value itself (behind an isolation boundary) when nothing is stuck.
  void finish_dropping(Duration grace) {
    std::optional<Stuck> stuck = stop_and_wait(grace);
    T value = take_value();
    if (stuck) {
      detail::keep_alive(std::make_shared<T>(std::move(value)));
      return;
    }
    static_cast<void>(drop_isolated(std::move(value)));
  }

 private:
  struct Root {
    explicit Root(std::shared_ptr<Node> node) : node(node), tree_node(std::move(node)) {}
    ~Root() { node->recorded->leave_scope(node); }
    std::shared_ptr<Node> node;
    SpawnTreeNode tree_node;
  };

  SpawnTree(std::unique_ptr<Root> root, T value) : root_(std::move(root)), value_(std::move(value)) {}

  std::optional<Stuck> stop_and_wait(Duration grace) {
    Instant deadline = root_->tree_node.stop(grace);
    return root_->node->recorded->wait_under(root_->node, deadline);
  }
  T take_value() {
    if (!value_) panic(kValueTaken);
    T value = std::move(*value_);
    value_.reset();
    return value;
  }

  std::unique_ptr<Root> root_;
  std::optional<T> value_;
};

// ---- templates ----

template <class T>
template <class Build>
auto SpawnTree<T>::make(const std::shared_ptr<record::Recorded>& recorded, std::string_view name, Build build)
    -> std::expected<SpawnTree, typename std::invoke_result_t<Build&, SpawnTreeNode>::error_type> {
  auto root = std::make_unique<Root>(recorded->enter_scope(nullptr, name));
  // Runs only when the build fails or panics: nothing it started may outlive the root scope.
  struct Building {
    Root* root;
    bool armed = true;
    ~Building() {
      if (!armed) return;
      const auto& recorded = root->node->recorded;
      Instant deadline = root->tree_node.stop(recorded->drop_grace());
      static_cast<void>(recorded->wait_under(root->node, deadline));
    }
  } building{root.get()};
  auto built = VEY_TRY(build(root->tree_node));
  building.armed = false;
  return SpawnTree(std::move(root), std::move(built));
}

template <class Body>
auto SpawnTreeNode::spawn_thread(std::string name, Body body) const
    -> std::expected<Handle<std::invoke_result_t<Body&, ThreadSpawnTreeNode&>, Panicked>, SpawnError> {
  using R = std::invoke_result_t<Body&, ThreadSpawnTreeNode&>;
  using End = std::expected<R, Panicked>;
  auto [cell, reader] = set_once<End>();
  auto entered = node_->recorded->enter_body(node_, name);
  if (!entered) return std::unexpected(SpawnError{std::move(name), refused::ParentEnded{}});
  std::shared_ptr<Node> child = *entered;
  record::Gone gone(node_->recorded, child->id);
  EndGuard<R, Panicked> end(cell);
  try {
    std::string segment(SpawnTreeNode(child).segment());
    std::thread started = thread::start_named(std::move(segment), [gone = std::move(gone), child, body = std::move(body),
                                                                    end = std::move(end)]() mutable {
      detail::keep_until_exit(std::move(gone));
      std::optional<Body> held(std::move(body));
      std::optional<ThreadSpawnTreeNode> node(std::in_place, std::move(child));
      End result = isolate([&]() -> R { return (*held)(*node); });
      node.reset();
      held.reset();
      end.publish(std::move(result));
    });
    // The ledger joins the thread once its body has ended; the tree's finish waits for that.
    node_->recorded->adopt(child->id, std::move(started));
  } catch (const std::system_error& e) {
    return std::unexpected(SpawnError{std::move(name), refused::Os{error::IoFailure::of(e.code())}});
  }
  return Handle<R, Panicked>(std::move(reader), std::move(child));
}

template <class Make>
std::expected<Handle<void, TaskError>, SpawnError> SpawnTreeNode::spawn_task(std::string name, Make make) const {
  std::optional<runtime::RuntimeHandle> runtime = runtime::RuntimeHandle::current();
  if (!runtime) return std::unexpected(SpawnError{std::move(name), refused::NoRuntime{}});
  auto [cell, reader] = set_once<std::expected<void, TaskError>>();
  auto entered = node_->recorded->enter_body(node_, name);
  if (!entered) return std::unexpected(SpawnError{std::move(name), refused::ParentEnded{}});
  std::shared_ptr<Node> child = *entered;
  auto guards = detail::driver_guards(record::Gone(node_->recorded, child->id), EndGuard<void, TaskError>(cell));
  auto maker = std::make_shared<Make>(std::move(make));
  asio::awaitable<void> future = (*maker)(SpawnTreeNode(child));
  runtime::AbortHandle abort = runtime->spawn(detail::drive(std::move(guards), maker, std::move(future)));
  node_->recorded->install_abort(child, std::move(abort));
  return Handle<void, TaskError>(std::move(reader), std::move(child));
}

}  // namespace vey_common::isolation::tree
