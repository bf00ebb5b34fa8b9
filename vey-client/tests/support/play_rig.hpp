#pragma once
// The play root with its lasting parts over the real transport, a tree for its tasks and threads,
// a scripted GPU and a data folder of the rig's own: what the root's thread tests build on. What
// the parts write there (the quality preset of a refused budget, …) goes with the rig.
#include <cstdint>
#include <optional>

#include "vey-client/src/play/play.hpp"
#include "vey-client/tests/support/fake_gpu.hpp"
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

  const vey_common::isolation::tree::SpawnTreeNode& node() const { return tree->root(); }

  const vey_common::testing::ScratchFolder data{"vey-play-data"};
  vey_transport::testing::Harness harness;
  std::optional<vey_common::isolation::testing::RootTree> tree{std::in_place, harness.recorded(), "inner-app"};
  FakeGpu gpu;
  play::PlayParts parts;
  play::Play play;
};

}  // namespace vey_client::testing
