/*
 * Turns the timestamps of a view's passes into stage durations. During a frame, writes() hands out
 * slots and marks them in written_; resolve() then pairs those marks with the frame number, sends
 * them along with the tick copy and clears them. When a copy lands, arrived() reads its ticks by
 * the marks that travelled with it, since written_ by then describes a later frame. sum() merges
 * the views.
 */
#include "vey-render/src/timing/view_timing.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vey-common/src/error/try.hpp"

namespace vey_render::timing {

namespace {

// Any of these being written switches the soft times on. Slot 15, which ends the third soft
// duration, is left out because the 2i, 2i + 1 pairing also makes it the end of stage 7.
constexpr std::array<std::uint32_t, 5> kSoftSlots{28, 29, 30, 31, 32};

quality::Duration between(std::span<const std::uint64_t, kSlotCount> ticks, const Written& written, std::uint32_t s,
                          std::uint32_t e, float period) {
  // A slot not written this frame may still hold an old tick, so both marks are needed; the order
  // check keeps the unsigned subtraction below from wrapping to a huge duration.
  if (!written[s] || !written[e] || ticks[e] < ticks[s]) return {};
  // Subtracting as integers first keeps large tick values exact. With 3 ticks at a period of 2.5,
  // 7.5 ns is floored to 7.
  const double nanos = static_cast<double>(ticks[e] - ticks[s]) * static_cast<double>(period);
  return quality::Duration{static_cast<std::int64_t>(std::floor(nanos))};
}

}  // namespace

quality::StageTimes stage_times(std::span<const std::uint64_t, kSlotCount> ticks, const Written& written, float period) {
  quality::StageTimes times;
  for (std::uint32_t i = 0; i < quality::kStageCount; ++i) times.stages[i] = between(ticks, written, 2 * i, 2 * i + 1, period);
  if (std::any_of(kSoftSlots.begin(), kSoftSlots.end(), [&](std::uint32_t s) { return written[s]; }))
    times.soft = quality::SoftTimes{between(ticks, written, 28, 29, period), between(ticks, written, 30, 31, period),
                                    between(ticks, written, 32, 15, period)};
  return times;
}

std::expected<std::optional<ViewTiming>, memory::OutOfBudget> ViewTiming::open(const pass::ContextView& context) {
  // A missing feature is a normal result with no timing, not an error; only a refused allocation
  // takes the error path.
  if (!context.device.features().contains(vk::Feature::TimestampQuery)) return std::nullopt;
  auto resolved = VEY_TRY(binding::buffer(context, kStageTimesLabel,
                                          vk::BufferUsage::kQueryResolve | vk::BufferUsage::kCopySrc,
                                          memory::Subsystem::Timing, kResolvedSize));
  auto ring = VEY_TRY(readback::Readbacks<Resolved>::make(context, kReadbackLabel, memory::Subsystem::Timing, kResolvedSize));
  auto queries = context.device.create_query_set(kStageTimesLabel, kSlotCount);
  return ViewTiming(std::move(queries), std::move(resolved), std::move(ring));
}

vk::TimestampWrites ViewTiming::writes(std::optional<std::uint32_t> begin, std::optional<std::uint32_t> end) {
  // Marked when the writes are requested, not when the pass runs, so request them only for a pass
  // that is then recorded.
  if (begin) written_.set(*begin);
  if (end) written_.set(*end);
  return vk::TimestampWrites{queries_, begin, end};
}

void ViewTiming::resolve(vk::CommandEncoder& encoder) {
  // The number and the marks move on before the ring is checked: a frame lost to a full ring
  // leaves a gap in the numbers, and its marks do not leak into the next frame.
  const std::uint64_t n = frame_++;
  const Written written = std::exchange(written_, Written{});
  if (!ring_.can_take(kResolvedSize)) return;
  encoder.resolve_query_set(queries_, 0, kSlotCount, resolved_.get(), 0);
  ring_.map_on_submit(encoder, kResolvedSize, Resolved{n, written}, resolved_.get(), kResolvedSize);
}

std::vector<std::pair<std::uint64_t, quality::StageTimes>> ViewTiming::arrived(float period) {
  std::vector<std::pair<std::uint64_t, quality::StageTimes>> out;
  ring_.drain([&](Resolved meta, std::span<const std::byte> bytes) {
    if (bytes.size() < kResolvedSize) return;
    std::array<std::uint64_t, kSlotCount> ticks{};
    // Copied out rather than cast, as a byte span promises no alignment for 64-bit ticks.
    std::memcpy(ticks.data(), bytes.data(), kResolvedSize);
    out.emplace_back(meta.frame, stage_times(ticks, meta.written, period));
  });
  return out;
}

std::vector<quality::StageTimes> sum(std::span<ViewTiming* const> views, float period) {
  std::vector<quality::StageTimes> list;
  for (ViewTiming* view : views) {
    if (!view) continue;
    auto frames = view->arrived(period);
    // The ring's order is not relied on: position i must mean the i-th oldest frame. If one view
    // brings frames 7 and 8 and another only 7, entry 0 adds both 7s and entry 1 is the first
    // view's 8 alone.
    std::sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (i < list.size()) {
        quality::add(list[i], frames[i].second);
      } else {
        list.push_back(frames[i].second);
      }
    }
  }
  return list;
}

}  // namespace vey_render::timing
