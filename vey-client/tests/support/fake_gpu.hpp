#pragma once
// A scripted GPU for the play root: installs recorded in order (a kind whose body names a turret or
// missile model not installed yet, or one that needs the rock material before it is set, is
// refused as the renderer refuses it; any install can be refused by name), scenes that open or are
// refused (`OutOfBudget`,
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
#include <set>
#include <string>
#include <span>
#include <vector>

#include "vey-client/src/play/play_gpu.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"
#include "vey-client/tests/support/scene_consumers.hpp"

namespace vey_client::testing {

class FakeMatchView final : public play::MatchView {};

class FakeGpu final : public play::PlayGpu {
 public:
  using FrameResult = std::expected<vey_render::gpu::Frame, vey_render::gpu::FrameError>;

  [[nodiscard]] vey_render::quality::Quality quality() const override { return in_force; }
  [[nodiscard]] bool warmed() const override { return pipelines_warmed; }
  [[nodiscard]] bool writing() const override { return assets_writing; }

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

  void set_overlays(const play::picture::SceneHandle&, const vey_render::overlay::Overlays& overlays) override {
    overlays_set.push_back(overlays);
  }
  [[nodiscard]] const vey_render::missiles::VolleyList* volley_list(const play::picture::SceneHandle&) const override {
    return volleys ? &*volleys : nullptr;
  }
  [[nodiscard]] const vey_render::labels::LabelGroups& label_groups(const play::MatchView&) const override {
    return groups;
  }
  void record_failure(vey_render::gpu::GpuFailure failure) override { failures.push_back(std::move(failure)); }

  [[nodiscard]] std::expected<vey_render::assets::KindId, vey_render::assets::InstallError> install_kind(
      const vey_protocol::AssetName& name, play::assets::KindFiles files) override {
    using Error = vey_render::assets::InstallError;
    installs.push_back(Installed{Installed::What::Kind, std::string(name.text()), files.body != nullptr,
                                 files.impostor.has_value()});
    if (auto refusal = refused(name)) return std::unexpected(*refusal);
    if (files.body) {
      for (const auto& turret : files.body->turrets) {
        if (!kinds.contains(turret.model)) return std::unexpected(Error{Error::TurretModelMissing{turret.model}});
      }
      const auto& cells = files.body->launch_cells;
      if (cells && !kinds.contains(cells->model)) return std::unexpected(Error{Error::MissileModelMissing{cells->model}});
    }
    if (rock_kinds.contains(name) && !rock_material_set) return std::unexpected(Error{Error::RockMaterialMissing{}});
    const auto id = static_cast<vey_render::assets::KindId>(kinds.size());
    kinds.emplace(name, id);
    return id;
  }
  [[nodiscard]] std::expected<void, vey_render::assets::InstallError> set_sky(vey_asset::sky::SkyFile) override {
    return set(Installed::What::Sky);
  }
  [[nodiscard]] std::expected<void, vey_render::assets::InstallError> set_smoke(vey_asset::smoke::SmokeFile) override {
    return set(Installed::What::Smoke);
  }
  [[nodiscard]] std::expected<void, vey_render::assets::InstallError> set_rock_material(
      vey_asset::rock::RockMaterialFile) override {
    auto made = set(Installed::What::RockMaterial);
    if (made) rock_material_set = true;
    return made;
  }

  // One install asked of this GPU, refused or not.
  struct Installed {
    enum class What { Kind, Sky, Smoke, RockMaterial } what;
    std::string name;  // a kind's asset name; empty for the others, which the GPU gets unnamed
    bool body = false;
    bool impostor = false;
    friend bool operator==(const Installed&, const Installed&) = default;
  };

  [[nodiscard]] FrameResult frame(std::span<const play::MatchViewRequest> views,
                                  const vey_render::ui::UiFrame&) override {
    requests.emplace_back(views.begin(), views.end());
    if (frames.empty()) return vey_render::gpu::Frame{drawn};
    FrameResult next = std::move(frames.front());
    frames.pop_front();
    return next;
  }

  vey_render::quality::Quality in_force = vey_render::quality::Quality::highest();
  bool pipelines_warmed = true;
  bool assets_writing = false;
  std::optional<play::picture::OpenSceneError> scene_refusal;
  std::optional<vey_render::memory::OutOfBudget> view_refusal;
  std::optional<vey_render::memory::OutOfBudget> flush_refusal;
  std::deque<FrameResult> frames;  // scripted, in order; drawn once they run out
  vey_render::gpu::Drawn drawn;    // the report of a frame drawn when none is scripted

  // Scripted install refusals: of the kind by its name, or of the sky, smoke or rock material.
  std::map<std::string, vey_render::assets::InstallError> kind_refusals;
  std::map<Installed::What, vey_render::assets::InstallError> set_refusals;
  std::set<vey_protocol::AssetName> rock_kinds;  // kinds drawn with the rock material

  std::vector<Installed> installs;  // in order
  std::map<vey_protocol::AssetName, vey_render::assets::KindId> kinds;
  bool rock_material_set = false;
  std::vector<const vey_asset::field::FieldLayout*> opened;
  std::size_t views_opened = 0;
  std::vector<vey_render::view::RenderTime> flush_times;
  SceneConsumers consumers;  // every flushed change, checked as the scene would take it
  std::vector<vey_render::gpu::GpuFailure> failures;
  std::vector<vey_render::overlay::Overlays> overlays_set;  // as handed out, in order
  std::optional<vey_render::missiles::VolleyList> volleys;  // the newest volley read-back of every scene
  vey_render::labels::LabelGroups groups;                    // the newest label read-back of every view
  std::vector<std::vector<play::MatchViewRequest>> requests;  // the views of each frame
  std::shared_ptr<std::map<vey_protocol::ShipId, vey_shader_common::ShipRow>> rows =
      std::make_shared<std::map<vey_protocol::ShipId, vey_shader_common::ShipRow>>();

 private:
  std::optional<vey_render::assets::InstallError> refused(const vey_protocol::AssetName& name) const {
    const auto found = kind_refusals.find(std::string(name.text()));
    if (found == kind_refusals.end()) return std::nullopt;
    return found->second;
  }
  std::expected<void, vey_render::assets::InstallError> set(Installed::What what) {
    installs.push_back(Installed{what, {}, false, false});
    if (const auto found = set_refusals.find(what); found != set_refusals.end()) return std::unexpected(found->second);
    return {};
  }
};

}  // namespace vey_client::testing
