/*
 * Makes the GPU buffers for a scene's effects and records the laser figure of the low-numbered
 * classes as their weapons become known.
 */
#include "vey-render/src/scene/scene_effects.hpp"

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/scene/records/descriptors.hpp"

namespace vey_render::scene {

namespace {
using namespace scene::usage;
constexpr gpu_tables::TableDescriptor kBeamRing{"beam ring", 48, kCopyDst | kStorage};
constexpr gpu_tables::TableDescriptor kBlastRing{"blast ring", 48, kStorage};
constexpr gpu_tables::TableDescriptor kSceneEffectParams{"scene effect params", 432, kUniform | kCopyDst};
constexpr std::uint64_t kBeamRows = 4096;
constexpr std::uint64_t kBlastRows = 8192;
}  // namespace

// Each VEY_TRY returns at the first refusal, which releases the buffers made before it, so a
// SceneEffects exists only with all five.
std::expected<SceneEffects, memory::OutOfBudget> SceneEffects::make(const pass::ContextView& context) {
  auto beams = VEY_TRY(gpu_tables::shared_buffer(context, kBeamRing, kBeamRows));
  auto blasts = VEY_TRY(gpu_tables::shared_buffer(context, kBlastRing, kBlastRows));
  auto ribbons = VEY_TRY(gpu_tables::shared_buffer(context, scene::kRibbonRings, 1));
  auto cleared = VEY_TRY(gpu_tables::shared_buffer(context, scene::kClearedShipSlots, 1));
  auto params = VEY_TRY(gpu_tables::shared_buffer(context, kSceneEffectParams, 1));
  return SceneEffects(std::move(beams), std::move(blasts), std::move(ribbons), std::move(cleared), std::move(params));
}

void SceneEffects::apply(const scene::SceneChange& change, const scene::SceneRows&) {
  const auto* weapons = std::get_if<scene::ClassWeapons>(&change);
  // Classes 0 to 15 have a slot in lasers_; a higher id is ignored rather than written past the
  // array.
  if (!weapons || weapons->class_id.value >= kLaserClasses) return;
  // A class without a laser stores 0, which also replaces a figure from an earlier change.
  lasers_[weapons->class_id.value] = weapons->laser.value_or(0.0f);
}

}  // namespace vey_render::scene
