#pragma once
// The play root with its lasting parts over the real transport, a tree for its tasks and threads,
// a scripted GPU and a data folder of the rig's own: what the root's thread tests build on. What
// the parts write there (the quality preset of a refused budget, …) goes with the rig.
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <variant>

#include "vey-client/src/play/play.hpp"
#include "vey-client/tests/support/play_probe.hpp"
#include "vey-client/tests/support/fake_gpu.hpp"
#include "vey-client/tests/support/long_wait.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"
#include "vey-common/tests/scratch_folder.hpp"
#include "vey-transport/tests/support/harness.hpp"

namespace vey_client::testing {

struct PlayRig {
  // `seed` seeds the parts' backoffs.
  explicit PlayRig(std::uint64_t seed)
      : parts(play::PlayParts::make(play::PlayStart{.assets_folder = "assets",
                                                    .data_folder = data.path,
                                                    .starting = vey_render::quality::Quality::highest(),
                                                    .settings = play::graphics::GraphicsSetting{},
                                                    .transport = harness.transport(),
                                                    .runtime = harness.runtime(),
                                                    .seed = seed,
                                                    .successor = false})) {}
  PlayRig(const PlayRig&) = delete;
  PlayRig& operator=(const PlayRig&) = delete;
  ~PlayRig() { stop(); }

  // The root back to idle and its tree stopped: every task and thread it started has ended.
  void stop() {
    play.become(play::state::Idle{});
    tree.reset();
  }

  // The root's state, and whether it is `S`.
  [[nodiscard]] play::PlayState& state() { return play::PlayProbe::state(play); }
  [[nodiscard]] const play::PlayState& state() const { return play::PlayProbe::state(play); }
  template <class S>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<S>(state());
  }
  // A step's context over the rig's parts, tree and GPU, at `now`.
  [[nodiscard]] play::StepContext context(std::chrono::steady_clock::time_point now) {
    return play::StepContext{parts, node(), gpu, now};
  }
  // Steps the root a millisecond apart until `done`, each step at `at` (the steady clock when
  // none); false when a step failed or the long wait passed first.
  template <class Done>
  bool step_until(Done done, std::optional<std::chrono::steady_clock::time_point> at = std::nullopt) {
    const auto deadline = std::chrono::steady_clock::now() + kLongWait;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!play.step(context(at.value_or(std::chrono::steady_clock::now())))) return false;
    }
    return true;
  }

  const vey_common::isolation::tree::SpawnTreeNode& node() const { return tree->root(); }

  const vey_common::testing::ScratchFolder data{"vey-play-data"};
  vey_transport::testing::Harness harness;
  std::optional<vey_common::isolation::testing::RootTree> tree{std::in_place, harness.recorded(), "inner-app"};
  FakeGpu gpu;
  play::PlayParts parts;
  play::Play play;
};

}  // namespace vey_client::testing
