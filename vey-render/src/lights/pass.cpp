/*
 * Creates the light pass's layouts, pipelines and per-view buffers, and records its kernel chain
 * into one compute pass. `make` queues the pipeline jobs, `open_view` allocates a view's buffers
 * and the bind groups that stay the same between frames, and `record` adds the groups that depend
 * on the scene. Both `record` and `record_empty` end in `run`, which dispatches the steps from
 * `chain`. The layouts, the buffer lists and the group numbers set in `run` have to agree with one
 * another.
 */
#include "vey-render/src/lights/pass.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "shader-common/src/light_bins.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/lights/chain.hpp"

namespace vey_render::lights {

namespace {

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;
using vk::BindingType;

// Storage buffers can be copied from but not copied into, so their contents have to come from the
// kernels; the uniform buffer accepts copies.
constexpr std::uint32_t kStorage = vk::BufferUsage::kStorage | vk::BufferUsage::kCopySrc;
constexpr std::uint32_t kUniform = vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst;

vk::BindGroupLayout layout(const vk::Device& device, std::string_view label, BindingType type, std::uint32_t count,
                           std::uint32_t first_uniforms = 0) {
  std::vector<vk::BindGroupLayoutEntry> entries;
  // Bindings are numbered from 0 without gaps, so a buffer's place in a group's list is its
  // binding number.
  for (std::uint32_t i = 0; i < count; ++i) entries.push_back({i, i < first_uniforms ? BindingType::Uniform : type});
  return device.create_bind_group_layout({std::string(label), std::move(entries)});
}

// The position in the returned vector is the group number that `run` binds. Both sides choose
// through `group_of`, which keeps a pipeline's layout and its bound groups in step. Kernels of the
// `lists` kind have no groups 2 and 3.
std::vector<vk::BindGroupLayout> layouts_of(const Layouts& l, Kernel kernel) {
  switch (group_of(kernel)) {
    case StepGroup::emission:
      return {l.uniforms, l.emission, l.scene, l.kinds};
    case StepGroup::occupy:
      return {l.uniforms, l.occupy, l.scene, l.kinds};
    case StepGroup::lists:
      break;
  }
  return {l.uniforms, l.lists};
}

pass::Made<binding::TrackedBuffer> storage(const pass::ContextView& context, const char* label, std::uint64_t bytes) {
  return binding::buffer(context, label, kStorage, memory::Subsystem::Mesh, bytes);
}

}  // namespace

// Each count equals the length of the buffer list bound with that layout in `open_view` or
// `record`: 5, 11, 4, 1, 9 and 2. Adding a buffer to a group means changing both places.
Layouts Layouts::make(const vk::Device& device) {
  return Layouts{layout(device, "lights uniforms", BindingType::Uniform, 5),
                 layout(device, "lights lists", BindingType::Storage, 11),
                 layout(device, "lights emission", BindingType::Storage, 4),
                 layout(device, "lights occupy", BindingType::Storage, 1),
                 layout(device, "lights scene", BindingType::ReadOnlyStorage, 9),
                 layout(device, "lights kinds", BindingType::ReadOnlyStorage, 2)};
}

// Returns at the first buffer refused, so a caller gets all five or none.
pass::Made<LightsShading> LightsShading::open(const pass::ContextView& context) {
  auto params = VEY_TRY(binding::buffer(context, kLightParamsLabel, kUniform, memory::Subsystem::Mesh, sizeof(sc::LightParams)));
  auto counts = VEY_TRY(storage(context, kLightCountsLabel, sc::kCounterWords * 4));
  auto lights = VEY_TRY(storage(context, kLightsLabel, sc::kMaxLights * sizeof(sc::Light)));
  auto zbins = VEY_TRY(storage(context, kLightZBinsLabel, sc::kDepthCodes * sizeof(sc::LightZBin)));
  // Widened to 64 bits before multiplying, so the byte size isn't computed in 32 bits.
  auto masks = VEY_TRY(storage(context, kLightMasksLabel, std::uint64_t{sc::kTiles} * sc::kMaskWords * 4));
  return LightsShading{std::move(params), std::move(counts), std::move(lights), std::move(zbins), std::move(masks)};
}

pass::Made<LightsPass> LightsPass::make(const pass::ContextView& context, pass::Jobs& jobs) {
  Layouts layouts = Layouts::make(context.device);
  Kernels kernels(jobs, [&layouts](Kernel k) { return layouts_of(layouts, k); });
  // The layouts can be moved now although the lambda refers to them: the `Kernels` constructor
  // calls it at once for each kernel and the jobs keep their own vectors. The jobs also share
  // ownership of the pipeline slots, so moving `kernels` does not detach them from the builds.
  LightsPass pass(std::move(layouts), std::move(kernels));
  pass.log_.note("make");
  return pass;
}

// Allocates what one view keeps between recordings. The shading buffers come first as a bundle of
// their own; the others are working storage for the chain. Any refusal ends the call before a bind
// group is made.
pass::Made<LightsView> LightsPass::open_view(const pass::ContextView& context, const ViewBuffers& buffers) {
  log_.note("open_view");
  auto shading = VEY_TRY(LightsShading::open(context));
  auto candidates = VEY_TRY(storage(context, kLightCandidatesLabel, sc::kMaxLights * sizeof(sc::LightCandidate)));
  auto histogram = VEY_TRY(storage(context, kLightHistogramLabel, sc::kHistogramWords * 4));
  auto ties = VEY_TRY(storage(context, kLightTiesLabel, sc::kMaxTies * sizeof(sc::LightCandidate)));
  auto ranks = VEY_TRY(storage(context, kLightRanksLabel, sc::kMaxLights * 4));
  auto slices = VEY_TRY(storage(context, kLightSlicesLabel, sc::kMaxLights * 4));
  auto tile_words = VEY_TRY(storage(context, kLightTileWordsLabel, sc::kTileWords * 4));
  auto level_masks = VEY_TRY(storage(context, kLightLevelMasksLabel,
                                     std::uint64_t{sc::kInfluenceLevels} * sc::kTiles * sc::kMaskWords * 4));
  const vk::Device& device = context.device;
  using binding::whole;
  auto uniforms = binding::group(device, "lights uniforms", layouts_.uniforms,
                                 {whole(buffers.view), whole(shading.params.get()), whole(buffers.effect_params),
                                  whole(buffers.round_params), whole(buffers.cull_params)});
  // The order is that of the bindings in the "lights lists" layout. The first four buffers are
  // also the whole emission group, at the same bindings 0 to 3, which is how candidates written by
  // the emit steps reach the later kernels.
  auto lists = binding::group(
      device, "lights lists", layouts_.lists,
      {whole(shading.counts.get()), whole(candidates.get()), whole(histogram.get()), whole(ties.get()),
       whole(ranks.get()), whole(shading.lights.get()), whole(shading.zbins.get()), whole(shading.masks.get()),
       whole(slices.get()), whole(tile_words.get()), whole(level_masks.get())});
  auto emission = binding::group(device, "lights emission", layouts_.emission,
                                 {whole(shading.counts.get()), whole(candidates.get()), whole(histogram.get()),
                                  whole(ties.get())});
  // The same tile words sit at binding 9 of the lists group, so what `occupy` writes is there for
  // the kernels that bind that group.
  auto occupy = binding::group(device, "lights occupy", layouts_.occupy, {whole(tile_words.get())});
  // The buffers are moved only after the groups above have been built from them; moving one
  // earlier would leave its group reading a moved-from object.
  return LightsView{std::move(shading), std::move(candidates), std::move(histogram), std::move(ties),
                    std::move(ranks),   std::move(slices),     std::move(tile_words), std::move(level_masks),
                    std::move(uniforms), std::move(lists),     std::move(emission), std::move(occupy)};
}

void LightsPass::record(const vk::Device& device, vk::CommandEncoder& encoder, const LightsView& view,
                        const sc::LightCounts& counts, const LightsScene& scene, timing::ViewTiming* timing) {
  const auto ready = kernels_.ready();
  // Until all fourteen pipelines are built nothing is recorded, not even `clear`, and the view's
  // buffers keep their contents.
  if (!ready) return;
  log_.note("record", counts.light_cap);
  using binding::whole;
  // Made anew on each call because the scene's buffers are passed in per recording. Both groups
  // are locals handed to `run` by pointer, which uses them only during the call.
  const auto scene_group = binding::group(
      device, "lights scene", layouts_.scene,
      {whole(scene.ships), whole(scene.poses), whole(scene.missiles), whole(scene.chains), whole(scene.firings),
       whole(scene.latches), whole(scene.beams), whole(scene.blasts), whole(scene.decisions)});
  const auto kinds_group =
      binding::group(device, "lights kinds", layouts_.kinds, {whole(scene.kind_rows), whole(scene.effect_kinds)});
  run(encoder, *ready, view, counts, &scene_group, &kinds_group, timing);
}

void LightsPass::record_empty(vk::CommandEncoder& encoder, const LightsView& view, timing::ViewTiming* timing) {
  const auto ready = kernels_.ready();
  if (!ready) return;
  log_.note("record_empty");
  // The null groups rely on the default counts having a light cap of 0: `chain` then yields only
  // `clear`, a `lists` kernel, and `run` never dereferences them.
  run(encoder, *ready, view, sc::LightCounts{}, nullptr, nullptr, timing);
}

void LightsPass::run(vk::CommandEncoder& encoder, const Kernels::Ready& kernels, const LightsView& view,
                     const sc::LightCounts& counts, const vk::BindGroup* scene, const vk::BindGroup* kinds,
                     timing::ViewTiming* timing) {
  std::optional<vk::TimestampWrites> stamps;
  // Without a timing object the optional stays empty and the pass is begun with no timestamp
  // writes.
  if (timing) stamps = timing->writes(kLightsStartSlot, kLightsEndSlot);
  auto pass = encoder.begin_compute_pass(kLightsPassLabel, std::move(stamps));
  for (const ChainStep& step : chain(counts)) {
    // A group is set against the bound pipeline's layout, so each step sets its own.
    pass.set_pipeline(kernels[step.kernel]);
    pass.set_bind_group(0, view.uniforms);
    switch (group_of(step.kernel)) {
      case StepGroup::lists:
        pass.set_bind_group(1, view.lists);
        break;
      case StepGroup::emission:
        pass.set_bind_group(1, view.emission);
        break;
      case StepGroup::occupy:
        pass.set_bind_group(1, view.occupy);
        break;
    }
    // The `emission` and `occupy` pipelines have four groups and the `lists` pipelines two, so
    // groups 2 and 3 are bound only where the layout has them.
    if (group_of(step.kernel) != StepGroup::lists) {
      // Only a chain with sources has these steps, and it was handed both groups.
      pass.set_bind_group(2, *scene);
      pass.set_bind_group(3, *kinds);
    }
    // The step's count is in invocations and is converted here: `clear`, with 147456, becomes 2304
    // workgroups of 64. A partly filled last workgroup is rounded up.
    pass.dispatch(workgroups(step), step.rows);
  }
  pass.end();
}

}  // namespace vey_render::lights
