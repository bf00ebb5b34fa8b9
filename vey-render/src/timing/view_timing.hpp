#pragma once
// A view's GPU stage times: 33 timestamp slots that the view's passes write, resolved once per
// frame and read back through a ring a frame or more later. Nothing waits for the GPU.
//
//   auto timing = VEY_TRY(ViewTiming::open(context));    // none without timestamp queries
//   auto pass = encoder.begin_compute_pass("cull", timing ? timing->writes(6, 7) : std::nullopt);
//   …                                                    // the view's other passes
//   if (timing) timing->resolve(encoder);                // after the view's last pass
//   auto times = timing::sum(views, device.timestamp_period());   // a later frame
//
// A slot that no pass wrote in a frame gives zero for its stage in that frame, never an older
// frame's time.
#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/quality/stage.hpp"
#include "vey-render/src/readback/readbacks.hpp"

namespace vey_render::timing {

inline constexpr std::uint32_t kSlotCount = 33;
inline constexpr std::uint64_t kResolvedSize = kSlotCount * 8;  // 264
inline constexpr const char* kStageTimesLabel = "stage times";
inline constexpr const char* kReadbackLabel = "stage times readback";

using Written = std::bitset<kSlotCount>;

// The meta value of a stage-times copy: the frame number and the slots written in it.
struct Resolved {
  std::uint64_t frame = 0;
  Written written;
};

// The durations of one frame's ticks; `period` is nanoseconds per tick.
[[nodiscard]] quality::StageTimes stage_times(std::span<const std::uint64_t, kSlotCount> ticks, const Written& written,
                                              float period);

class ViewTiming {
 public:
  // Empty when the device has no timestamp queries; `OutOfBudget` {Timing, …} when the buffer or
  // the ring is refused.
  [[nodiscard]] static std::expected<std::optional<ViewTiming>, memory::OutOfBudget> open(const pass::ContextView& context);

  // The timestamp writes of a pass that times `begin` and/or `end`, marking those slots written.
  [[nodiscard]] vk::TimestampWrites writes(std::optional<std::uint32_t> begin, std::optional<std::uint32_t> end);
  // Resolves the 33 slots and hands the copy to the ring with this frame's number and flags; the
  // flags start clear for the next frame. A full ring loses this frame's times.
  void resolve(vk::CommandEncoder& encoder);
  // Every frame whose copy has arrived since the last call, in the order the ring gives them.
  [[nodiscard]] std::vector<std::pair<std::uint64_t, quality::StageTimes>> arrived(float period);

  [[nodiscard]] const Written& written() const { return written_; }
  [[nodiscard]] std::uint64_t frame() const { return frame_; }

 private:
  ViewTiming(vk::QuerySet queries, binding::TrackedBuffer resolved, readback::Readbacks<Resolved> ring)
      : queries_(std::move(queries)), resolved_(std::move(resolved)), ring_(std::move(ring)) {}

  vk::QuerySet queries_;
  binding::TrackedBuffer resolved_;
  readback::Readbacks<Resolved> ring_;
  Written written_;
  std::uint64_t frame_ = 0;
};

// The frame's stage times over its views (in request order; views without timing are skipped):
// entry i adds up the i-th oldest arrived frame of each view. Empty when no view has timing.
[[nodiscard]] std::vector<quality::StageTimes> sum(std::span<ViewTiming* const> views, float period);

}  // namespace vey_render::timing
