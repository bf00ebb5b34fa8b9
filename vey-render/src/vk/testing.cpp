// Test hooks of the GPU layer.
#include "vey-render/src/vk/testing.hpp"

#include <algorithm>

#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

namespace testing {

// Each hook reaches the device's shared core through `core_of` and reads or changes state there,
// so its effect appears when the device next consults that state. The memory figures, retired
// objects, zeroing debts and pipeline rewrite are each touched under their own mutex. The hold
// hooks work as a pair: `hold_next_submission` picks a semaphore value, and `release_submission`
// later signals that same value from the CPU.
void fail_allocations_after(const Device& device, std::int64_t n) {
  internal::core_of(device)->allocations_left.store(n < 0 ? -1 : n);
}

void lose(const Device& device) {
  internal::core_of(device)->lose(LostReason::Unknown, "the device was lost (test hook)");
}

void fake_memory_figures(const Device& device, std::optional<MemoryFigures> figures, std::uint64_t after) {
  auto& core = *internal::core_of(device);
  std::lock_guard lock(core.fake_mutex);
  // A fake whose readings before it still run keeps the figures those readings give.
  if (core.real_readings_left == 0) core.earlier_fake = core.fake_figures;
  // With fake A in force and no readings left, a call with B and `after` = 2 saves A: two readings
  // give A, the third B. A call with C before those run replaces B but leaves A saved.
  core.fake_figures = figures;
  core.real_readings_left = after;
}

void real_memory_figures(const Device& device) {
  auto& core = *internal::core_of(device);
  std::lock_guard lock(core.fake_mutex);
  core.fake_figures.reset();
  core.earlier_fake.reset();
  core.real_readings_left = 0;
}

std::size_t retired_objects(const Device& device) {
  auto& core = *internal::core_of(device);
  std::lock_guard lock(core.retire_mutex);
  return core.retired.size();
}

namespace {
// The live objects of a list of debts that still owe; under the core's zero_mutex.
template <typename State>
std::size_t owing(const std::vector<std::weak_ptr<State>>& debts) {
  // An object already let go locks to null and is not counted, so stale entries in the list do not
  // raise the number.
  return static_cast<std::size_t>(std::ranges::count_if(debts, [](const std::weak_ptr<State>& debt) {
    const auto state = debt.lock();
    return state && state->zero_owed;
  }));
}
}  // namespace

std::size_t zero_fills_pending(const Device& device) {
  auto& core = *internal::core_of(device);
  std::lock_guard lock(core.zero_mutex);
  return owing(core.zero_fills);
}

std::size_t texture_zeroing_pending(const Device& device) {
  auto& core = *internal::core_of(device);
  std::lock_guard lock(core.zero_mutex);
  return owing(core.texture_inits);
}

std::uint64_t zeroed_bytes(const Device& device) { return internal::core_of(device)->zeroed_bytes; }

std::uint64_t bind_groups_made(const Device& device) {
  return internal::core_of(device)->bind_groups_made.load(std::memory_order_relaxed);
}

std::uint64_t views_made(const Device& device) {
  return internal::core_of(device)->views_made.load(std::memory_order_relaxed);
}

std::uint64_t staging_bytes(const Device& device) {
  const auto& core = *internal::core_of(device);
  std::uint64_t bytes = 0;
  for (const auto* blocks : {&core.staging, &core.free_staging}) {
    for (const auto& block : *blocks) bytes += block.size;
  }
  // Blocks move with their submission, so leaving out the flights would undercount while the GPU
  // still works.
  for (const auto& flight : core.in_flight) {
    for (const auto& block : flight.staging) bytes += block.size;
  }
  return bytes;
}

void hold_next_submission(const Device& device) {
  auto& core = *internal::core_of(device);
  if (!core.hold) {
    VkSemaphoreTypeCreateInfo timeline{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    timeline.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    info.pNext = &timeline;
    if (vkCreateSemaphore(core.device, &info, nullptr, &core.hold) != VK_SUCCESS) return;
  }
  // A timeline semaphore's value must rise, so each hold takes the next number and the semaphore
  // is reused.
  ++core.hold_value;
  core.hold_pending = true;
}

void release_submission(const Device& device) {
  auto& core = *internal::core_of(device);
  if (!core.hold) return;
  VkSemaphoreSignalInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
  signal.semaphore = core.hold;
  signal.value = core.hold_value;
  vkSignalSemaphore(core.device, &signal);
}

void rewrite_render_pipelines(const Device& device, std::optional<RenderPipelineRewrite> rewrite) {
  auto& core = *internal::core_of(device);
  std::lock_guard lock(core.rewrite_mutex);
  // The rewrite is replaced whole, never edited: whoever copied the pointer keeps the old function
  // alive.
  core.rewrite = rewrite ? std::make_shared<const RenderPipelineRewrite>(std::move(*rewrite)) : nullptr;
}

}  // namespace testing

}  // namespace vey_render::vk
