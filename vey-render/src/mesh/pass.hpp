#pragma once
// The mesh pass: every installed model kind (hulls, turrets, missiles, rocks) drawn as one indexed
// indirect draw per draw slot inside the scene pass, and what those draws need: the installed
// kinds (`assets::Assets`), their tables on the GPU (`KindBuffers`), the "visible" rows and the
// "mesh draws" records that the cull pass fills each frame, the per-draw uniforms, the rock
// material and the six pipelines. It does not decide what is visible: the cull pass writes the
// instance counts and first rows of the draw records.
//
//   auto pass = VEY_TRY(MeshPass::make(context, jobs));            // six pipeline jobs appended
//   VEY_TRY(pass.set_rock_material(context, std::move(rocks)));    // before any rock kind
//   const KindId kind = VEY_TRY(pass.install(context, name, std::move(files)));
//   … each frame: take_demand, prepare, (the cull pass grows "visible") bind …
//   auto view = VEY_TRY(pass.open_view(context, buffers));        // once per view
//   pass.draw(scene_pass, view, anisotropy, clip.kinds);            // after the sky
//
// Buffers: "visible" (48-byte rows, at least one), "mesh draws" (32-byte `MeshDraw` records, one
// per draw slot then one per impostor quad slot, at least one), "mesh draw uniforms" (a 16-byte
// `DrawUniform` per draw slot at the device's uniform offset alignment). Groups: "mesh view"
// (group 0, per view), "mesh" (group 1), "materials" (group 2), "rock material" (group 3), and the
// impostor pass's "quads" over "visible", "mesh draws" and its quad uniforms.
//
// Every buffer goes through the memory line; a refusal is `OutOfBudget` and leaves the state that
// was committed before in use. Until the "mesh", "mesh double-sided", "mesh rock depth" and "mesh
// rock" pipelines are built only impostors are drawn, and until both cap pipelines are built no
// caps. Main thread only; the pipeline slots are filled by the build workers.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "vey-asset/src/rock.hpp"
#include "vey-render/src/assets/assets.hpp"
#include "vey-render/src/impostor/pass.hpp"
#include "vey-render/src/mesh/kind_buffers.hpp"
#include "vey-render/src/mesh/pipelines.hpp"
#include "vey-render/src/mesh/record.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/quality/quality.hpp"
#include "vey-render/src/readback/demand.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/rock/rock.hpp"
#include "vey-render/src/scene/handle.hpp"

namespace vey_render::mesh {

inline constexpr const char* kVisibleLabel = "visible";
inline constexpr const char* kDrawsLabel = "mesh draws";
inline constexpr const char* kUniformsLabel = "mesh draw uniforms";
inline constexpr const char* kMeshGroupLabel = "mesh";
inline constexpr const char* kViewGroupLabel = "mesh view";
inline constexpr std::uint64_t kVisibleRowBytes = 48;

inline constexpr std::string_view kRockDepthGroup = "Scene/rock_depth";
inline constexpr std::string_view kOwnSlotsGroup = "Scene/own_slots";
inline constexpr std::string_view kRockColourGroup = "Scene/rock_colour";
inline constexpr std::string_view kCapsGroup = "Scene/caps";
inline constexpr std::string_view kImpostorsGroup = "Scene/impostors";

// The view's buffers that group 0 binds, in binding order: the view (192 bytes), the sun and
// ambient light (176), the sky parameters (48), then the lights pass's light parameters (176),
// light counts, lights, light z-bins and light masks.
struct ViewBuffers {
  const vk::Buffer& view;
  const vk::Buffer& scene_light;
  const vk::Buffer& sky_params;
  const vk::Buffer& light_params;
  const vk::Buffer& light_counts;
  const vk::Buffer& lights;
  const vk::Buffer& light_z_bins;
  const vk::Buffer& light_masks;
};

// A view's "mesh view" group, over the view's own buffers: the sky's light and parameters and the
// lists its lights pass fills each frame.
struct MeshView {
  vk::BindGroup group;
};

class MeshPass {
 public:
  // The asset state, the layouts, the six pipeline jobs then the impostor and dot jobs (all
  // required), one "visible" row, one zeroed draw record, one zeroed uniform stride, the "mesh"
  // group, empty kind buffers and the impostor pass without quad slots.
  [[nodiscard]] static pass::Made<MeshPass> make(const pass::ContextView& context, pass::Jobs& jobs);

  // Installs (or replaces) the kind of `name`. Fails with RockMaterialMissing before anything is
  // made when a primitive uses the rock material and none is set; any refusal keeps the state
  // committed before.
  [[nodiscard]] std::expected<assets::KindId, assets::InstallError> install(const pass::ContextView& context,
                                                                            const vey_protocol::AssetName& name,
                                                                            assets::KindFiles files);
  // Sets (or replaces) the rock material; a refusal keeps the one before.
  [[nodiscard]] pass::Done set_rock_material(const pass::ContextView& context,
                                                 vey_asset::rock::RockMaterialFile file);

  // A residency demand read back from the cull pass (one word per kind: the finest tier wanted, all
  // ones for none) with the install number it was recorded under.
  void take_demand(readback::Demand demand);
  // Steps residency at the frame's largest Residency level, then writes the kind rows.
  [[nodiscard]] pass::Done prepare(const pass::ContextView& context, quality::Level residency);
  // The most rows the "visible" table may have: as many as one storage binding of the device
  // reaches.
  [[nodiscard]] std::uint64_t row_limit() const;
  // Grows the "visible" table to `rows` when it holds fewer; true when it was re-created.
  [[nodiscard]] pass::Made<bool> grow_visible(const pass::ContextView& context, std::uint64_t rows);
  // Makes the "mesh" group anew over "visible", "mesh draws" and "mesh draw uniforms".
  [[nodiscard]] pass::Done bind(const pass::ContextView& context);
  [[nodiscard]] pass::Made<MeshView> open_view(const pass::ContextView& context, const ViewBuffers& buffers);

  // The view's mesh, rock and cap draws, then its impostors. `near_kinds`: the kinds near the
  // camera, sorted (the clip frame's), whose slots get caps.
  void draw(vk::RenderPass& pass, const MeshView& view, quality::Level anisotropy,
            std::span<const assets::KindId> near_kinds) const;

  // Set when some slot that is not a rock's has the tier its kind's last demand asked for.
  [[nodiscard]] bool demand_unmet() const { return demand_unmet_; }
  // True when every installed kind has been reported by a demand read-back of its install (or a
  // later one) and has neither a demand waiting for the residency step nor a residency change
  // under way; true with no kind installed.
  [[nodiscard]] bool residency_settled() const;
  // The kind installed under `name`, if any.
  [[nodiscard]] std::optional<scene::KindId> kind_named(const vey_protocol::AssetName& name) const;
  // The installed kinds' tables (the fallback kind alone while none is installed).
  [[nodiscard]] const assets::tables::KindTables& kind_tables() const { return assets_.tables(); }
  [[nodiscard]] const assets::Assets& assets() const { return assets_; }
  [[nodiscard]] const rock::RockMaterial& rock_material() const { return rock_; }
  [[nodiscard]] std::span<const RockEntry> rock_order() const { return rock_order_; }
  [[nodiscard]] const KindBuffers& kind_buffers() const { return kind_buffers_; }
  [[nodiscard]] const vk::Buffer& draws() const { return draws_.get(); }
  [[nodiscard]] const vk::Buffer& uniforms() const { return uniforms_.get(); }
  [[nodiscard]] const vk::Buffer& visible() const { return visible_.get(); }
  [[nodiscard]] std::uint64_t stride() const { return stride_; }
  // The pipeline slots in `PipelineId` order.
  [[nodiscard]] const std::array<pipeline::RenderSlot, kPipelineCount>& pipelines() const { return pipelines_; }
  [[nodiscard]] const impostor::ImpostorPass& impostors() const { return impostors_; }

  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  struct Layouts {
    vk::BindGroupLayout view;
    vk::BindGroupLayout mesh;
  };
  MeshPass(assets::Assets assets, rock::RockMaterial rock, Layouts layouts,
           std::array<pipeline::RenderSlot, kPipelineCount> pipelines, binding::TrackedBuffer visible,
           binding::TrackedBuffer draws, binding::TrackedBuffer uniforms, std::uint64_t stride,
           KindBuffers kind_buffers, impostor::ImpostorPass impostors);

  [[nodiscard]] const vk::RenderPipeline* ready(PipelineId id) const { return pipelines_[static_cast<std::size_t>(id)]->get(); }

  pass::CallLog log_;
  assets::Assets assets_;
  rock::RockMaterial rock_;
  Layouts layouts_;
  std::array<pipeline::RenderSlot, kPipelineCount> pipelines_;
  binding::TrackedBuffer visible_;
  std::uint64_t visible_rows_ = 1;
  std::uint64_t max_rows_ = 1;
  binding::TrackedBuffer draws_;
  binding::TrackedBuffer uniforms_;
  std::uint64_t stride_;
  vk::BindGroup mesh_group_;
  KindBuffers kind_buffers_;
  std::vector<RockEntry> rock_order_;
  impostor::ImpostorPass impostors_;
  bool demand_unmet_ = false;
};

}  // namespace vey_render::mesh
