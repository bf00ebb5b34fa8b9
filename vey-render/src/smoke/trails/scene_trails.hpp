#pragma once
// A scene's smoke trails: the trail pool, lent to one user at a time (the trails pass while it
// records, the smoke sprites while they bind it), and the pass's small buffers for the scene:
// besides the uniforms, histogram and counts, "trail dispatch" (the workgroups `admit` leaves for
// `assign` and `step`) and "trail steps" (the ring blocks `step` runs over, as many as the largest
// pool holds).
//
//   auto trails = VEY_TRY(SceneTrails::make(context));   // the scene's opening
//   { auto pool = trails.pool().borrow(); … }            // the trails pass, growing and binding
//   const Pool& pool = trails.pool().read();             // the sprites, between recordings
//   trails.live_rings()                                  // the rings the sprites may read
//
// A second borrow while one is out panics. Main thread only.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "shader-common/src/trails.hpp"
#include "vey-common/src/sync/borrow_cell.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/scene/part.hpp"
#include "vey-render/src/smoke/trails/pool.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::smoke::trails {

inline constexpr std::uint64_t kParamsBytes = 160;
inline constexpr std::uint64_t kViewBytes = 192;
inline constexpr std::uint64_t kHistogramBytes = 128;
inline constexpr std::uint64_t kCountsBytes = 16;
inline constexpr std::uint64_t kDispatchBytes = 4 * vey_shader_common::kTrailDispatchWords;
inline constexpr std::uint64_t kStepsBytes = 4 * vey_shader_common::kTrailMaxRingBlocks;

// A part of the scene (scene/part.hpp) that takes no changes: the trails pass alone writes it.
class SceneTrails : public scene::ScenePart {
 public:
  // The pool, then "trail params", "trail view", "trail histogram", "trail counts", "trail
  // dispatch" and "trail steps"; a refusal of any fails with its OutOfBudget and releases what
  // was made.
  [[nodiscard]] static std::expected<SceneTrails, memory::OutOfBudget> make(const pass::ContextView& context);
  // The same, as a scene's part.
  [[nodiscard]] static std::expected<std::unique_ptr<scene::ScenePart>, memory::OutOfBudget> make_part(
      const pass::ContextView& context);

  [[nodiscard]] vey_common::sync::BorrowCell<Pool>& pool() { return pool_; }
  [[nodiscard]] const vey_common::sync::BorrowCell<Pool>& pool() const { return pool_; }
  // The trail time of the last recording; none before the first.
  [[nodiscard]] const std::optional<view::RenderTime>& last_time() const { return last_time_; }
  void set_last_time(view::RenderTime time) { last_time_ = time; }
  [[nodiscard]] const vk::Buffer& params() const { return params_.get(); }
  [[nodiscard]] const vk::Buffer& view() const { return view_.get(); }
  [[nodiscard]] const vk::Buffer& histogram() const { return histogram_.get(); }
  [[nodiscard]] const vk::Buffer& counts() const { return counts_.get(); }
  [[nodiscard]] const vk::Buffer& dispatch() const { return dispatch_.get(); }
  [[nodiscard]] const vk::Buffer& steps() const { return steps_.get(); }
  // The pool size P of the last recording (0 before the first).
  [[nodiscard]] std::uint32_t live_rings() const { return live_rings_; }
  void set_live_rings(std::uint32_t rings) { live_rings_ = rings; }

 private:
  SceneTrails(Pool pool, binding::TrackedBuffer params, binding::TrackedBuffer view, binding::TrackedBuffer histogram,
              binding::TrackedBuffer counts, binding::TrackedBuffer dispatch, binding::TrackedBuffer steps)
      : pool_(std::move(pool)),
        params_(std::move(params)),
        view_(std::move(view)),
        histogram_(std::move(histogram)),
        counts_(std::move(counts)),
        dispatch_(std::move(dispatch)),
        steps_(std::move(steps)) {}

  vey_common::sync::BorrowCell<Pool> pool_;
  std::optional<view::RenderTime> last_time_;
  binding::TrackedBuffer params_;
  binding::TrackedBuffer view_;
  binding::TrackedBuffer histogram_;
  binding::TrackedBuffer counts_;
  binding::TrackedBuffer dispatch_;
  binding::TrackedBuffer steps_;
  std::uint32_t live_rings_ = 0;
};

}  // namespace vey_render::smoke::trails
