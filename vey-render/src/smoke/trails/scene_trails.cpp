/*
 * Allocates what one scene's trails need on the GPU: a pool sized for a single ring, then the
 * pass's own buffers, whose sizes are constants and so do not follow the missile rows. The steps
 * run in order and the first refusal returns at once; the buffers already made are locals by then,
 * so they are released on the way out. A finished part starts with a live ring count of 0 and no
 * last time.
 */
#include "vey-render/src/smoke/trails/scene_trails.hpp"

#include "vey-common/src/error/try.hpp"

namespace vey_render::smoke::trails {

namespace {

using vk::BufferUsage::kCopyDst;
using vk::BufferUsage::kIndirect;
using vk::BufferUsage::kStorage;
using vk::BufferUsage::kUniform;

}  // namespace

std::expected<Pool, memory::OutOfBudget> Pool::make(const pass::ContextView& context) {
  auto rings = VEY_TRY(gpu_tables::shared_buffer(context, kRings, 1));
  // Counted in joints, not rings: ring 0 owns rows 0 to 31, so even one ring needs 32 rows.
  auto joints = VEY_TRY(gpu_tables::shared_buffer(context, kJoints, kJointsPerRing));
  auto owners = VEY_TRY(gpu_tables::shared_buffer(context, kOwners, 1));
  auto wants = VEY_TRY(gpu_tables::shared_buffer(context, kScratch, 1));
  auto free_list = VEY_TRY(gpu_tables::shared_buffer(context, kScratch, 1));
  auto ring_blocks = VEY_TRY(gpu_tables::shared_buffer(context, kScratch, 1));
  auto slot_blocks = VEY_TRY(gpu_tables::shared_buffer(context, kScratch, 1));
  // The values are matched to the fields by position, and all seven have the same type, so the
  // compiler would not notice two of them swapped.
  return Pool{std::move(rings),     std::move(joints),      std::move(owners),     std::move(wants),
              std::move(free_list), std::move(ring_blocks), std::move(slot_blocks)};
}

std::expected<SceneTrails, memory::OutOfBudget> SceneTrails::make(const pass::ContextView& context) {
  auto pool = VEY_TRY(Pool::make(context));
  auto params =
      VEY_TRY(binding::buffer(context, "trail params", kUniform | kCopyDst, memory::Subsystem::Mesh, kParamsBytes));
  auto view = VEY_TRY(binding::buffer(context, "trail view", kUniform | kCopyDst, memory::Subsystem::Mesh, kViewBytes));
  auto histogram = VEY_TRY(
      binding::buffer(context, "trail histogram", kStorage | kCopyDst, memory::Subsystem::Mesh, kHistogramBytes));
  auto counts =
      VEY_TRY(binding::buffer(context, "trail counts", kStorage | kCopyDst, memory::Subsystem::Mesh, kCountsBytes));
  // Storage so that `admit` can write the workgroup counts, indirect so that `assign` and `step`
  // can be dispatched from them.
  auto dispatch = VEY_TRY(
      binding::buffer(context, "trail dispatch", kStorage | kIndirect, memory::Subsystem::Mesh, kDispatchBytes));
  auto steps = VEY_TRY(binding::buffer(context, "trail steps", kStorage, memory::Subsystem::Mesh, kStepsBytes));
  return SceneTrails(std::move(pool), std::move(params), std::move(view), std::move(histogram), std::move(counts),
                     std::move(dispatch), std::move(steps));
}

std::expected<std::unique_ptr<scene::ScenePart>, memory::OutOfBudget> SceneTrails::make_part(
    const pass::ContextView& context) {
  // The member-wise constructor is private, so the part is made by value first and then moved to
  // the heap.
  return std::make_unique<SceneTrails>(VEY_TRY(make(context)));
}

}  // namespace vey_render::smoke::trails
