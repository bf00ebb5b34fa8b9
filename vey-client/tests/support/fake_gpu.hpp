#pragma once
// A scripted GPU for the play root: scenes that open or are refused (`OutOfBudget`,
// `RockKindMissing`), views that open or are refused, scene flushes whose changes go to
// `SceneConsumers` (or are refused by the memory line), frames that are drawn, not drawn or fail
// with a scripted `FrameError`, and the failures recorded into its slot.
//
//   FakeGpu gpu;
//   gpu.frames.push_back(vey_render::gpu::Skipped{true});      // the next frame is not drawn
//   gpu.flush_refusal = OutOfBudget{…};                          // every flush is refused
//   … play.frame(parts, node, inputs) …
//   EXPECT_EQ(gpu.requests.back().size(), 1u);
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vey-client/src/play/play_gpu.hpp"
#include "vey-client/tests/play/picture/stand_ins.hpp"
#include "vey-client/tests/support/scene_consumers.hpp"

namespace vey_client::testing {

class FakeMatchView final : public play::MatchView {};

class FakeGpu final : public play::PlayGpu {
 public:
  using FrameResult = std::expected<vey_render::gpu::Frame, vey_render::gpu::FrameError>;

  [[nodiscard]] vey_render::quality::Quality quality() const override { return in_force; }

  [[nodiscard]] std::expected<std::unique_ptr<play::picture::SceneHandle>, play::picture::OpenSceneError> open_scene(
      const vey_asset::field::FieldLayout* field) override {
    opened.push_back(field);
    if (scene_refusal) return std::unexpected(*scene_refusal);
    return std::make_unique<play::picture::testing::FakeScene>(rows);
  }

  [[nodiscard]] std::expected<std::unique_ptr<play::MatchView>, vey_render::memory::OutOfBudget> open_view() override {
    if (view_refusal) return std::unexpected(*view_refusal);
    ++views_opened;
    return std::make_unique<FakeMatchView>();
  }

  [[nodiscard]] std::expected<void, vey_render::memory::OutOfBudget> apply_scene(
      const play::picture::SceneHandle&, play::picture::SceneChanges& changes,
      vey_render::view::RenderTime time) override {
    flush_times.push_back(time);
    if (flush_refusal) return std::unexpected(*flush_refusal);
    consumers.apply(changes);
    changes.clear();
    return {};
  }

  void record_failure(vey_render::gpu::GpuFailure failure) override { failures.push_back(std::move(failure)); }

  [[nodiscard]] FrameResult frame(std::span<const play::MatchViewRequest> views,
                                  const vey_render::ui::UiFrame&) override {
    requests.emplace_back(views.begin(), views.end());
    if (frames.empty()) return vey_render::gpu::Frame{vey_render::gpu::Drawn{}};
    FrameResult next = std::move(frames.front());
    frames.pop_front();
    return next;
  }

  vey_render::quality::Quality in_force = vey_render::quality::Quality::highest();
  std::optional<play::picture::OpenSceneError> scene_refusal;
  std::optional<vey_render::memory::OutOfBudget> view_refusal;
  std::optional<vey_render::memory::OutOfBudget> flush_refusal;
  std::deque<FrameResult> frames;  // scripted, in order; drawn once they run out

  std::vector<const vey_asset::field::FieldLayout*> opened;
  std::size_t views_opened = 0;
  std::vector<vey_render::view::RenderTime> flush_times;
  SceneConsumers consumers;  // every flushed change, checked as the scene would take it
  std::vector<vey_render::gpu::GpuFailure> failures;
  std::vector<std::vector<play::MatchViewRequest>> requests;  // the views of each frame
  std::shared_ptr<std::map<vey_protocol::ShipId, vey_shader_common::ShipRow>> rows =
      std::make_shared<std::map<vey_protocol::ShipId, vey_shader_common::ShipRow>>();
};

}  // namespace vey_client::testing
