#pragma once
// What the play root asks of the GPU: the installs of the loaded assets, the quality in force, the
// match's render scene (opened for the picture) and view, the flush of the picture's scene changes, the failure slot and the frame.
// The window's app lends its `Gpu` through `RenderGpu`; tests lend a scripted one.
//
//   auto view = VEY_TRY(gpu.open_view());                         // or the memory line's refusal
//   if (auto applied = gpu.apply_scene(*scene, changes, time); !applied) gpu.record_failure(…);
//   auto frame = gpu.frame(requests, ui_frame);                   // Drawn, Skipped or a FrameError
//
// Main thread only; a scene or view handle is used only with the GPU that opened it.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "vey-client/src/play/assets/install_gpu.hpp"
#include "vey-client/src/play/picture/changes.hpp"
#include "vey-client/src/play/picture/render_scene.hpp"
#include "vey-render/src/face/failures.hpp"
#include "vey-render/src/face/frame.hpp"
#include "vey-render/src/face/quality.hpp"
#include "vey-render/src/face/readbacks.hpp"
#include "vey-render/src/face/records.hpp"
#include "vey-render/src/face/ui.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play {

// The GPU resources of the match's view; opaque to the play root.
class MatchView {
 public:
  virtual ~MatchView() = default;
};

// The window's inner size in physical pixels.
struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// One view of the frame, borrowed for the call.
struct MatchViewRequest {
  const picture::SceneHandle* scene = nullptr;
  MatchView* view = nullptr;
  vey_render::quality::Quality quality;
  PixelSize size;
  vey_render::view::CameraPose pose;
  vey_render::view::NearObjects near;
  vey_render::view::RenderTime time;
};

class PlayGpu : public picture::SceneOpener, public assets::InstallGpu {
 public:
  // The quality the GPU fitted at: no view draws above it.
  [[nodiscard]] virtual vey_render::quality::Quality quality() const = 0;
  // Every pipeline was built and drawn once off-screen, so a match's frames compile nothing: the
  // battle's graphics are ready. Until then the lobby refuses Ready; joins never wait for it.
  [[nodiscard]] virtual bool warmed() const = 0;
  // An installed asset is still being written a step per frame (the sky image): a join waits for
  // it, so that the match's first frame does not write the rest in one submission.
  [[nodiscard]] virtual bool writing() const = 0;
  [[nodiscard]] virtual std::expected<std::unique_ptr<MatchView>, vey_render::memory::OutOfBudget> open_view() = 0;
  // Drains the picture's queued changes, in order, into the scene the picture holds, at the render
  // time; the caller empties the queue afterwards either way, keeping its room.
  [[nodiscard]] virtual std::expected<void, vey_render::memory::OutOfBudget> apply_scene(
      const picture::SceneHandle& scene, picture::SceneChanges& changes, vey_render::view::RenderTime time) = 0;
  // Hands the in-match UI's overlays to the scene, which keeps a copy; a refusal of the memory line
  // goes to the failure slot, and the scene keeps the overlays it had.
  virtual void set_overlays(const picture::SceneHandle& scene, const vey_render::overlay::Overlays& overlays) = 0;
  // The missile mirror's newest volley list read back for the scene, with the render time it was
  // read at; none before the first read-back. Valid until the next frame.
  [[nodiscard]] virtual const vey_render::missiles::VolleyList* volley_list(const picture::SceneHandle& scene) const = 0;
  // The crowded marks' groups of the view's newest label read-back (empty before the first),
  // at least a frame late. Valid until the next frame.
  [[nodiscard]] virtual const vey_render::labels::LabelGroups& label_groups(const MatchView& view) const = 0;
  // Keeps the first failure; the next frame ends with it.
  virtual void record_failure(vey_render::gpu::GpuFailure failure) = 0;
  [[nodiscard]] virtual std::expected<vey_render::gpu::Frame, vey_render::gpu::FrameError> frame(
      std::span<const MatchViewRequest> views, const vey_render::ui::UiFrame& ui) = 0;
};

}  // namespace vey_client::play
