#pragma once
// The impostor pass: the distant tiers of every kind, each drawn as one indexed indirect draw of a
// camera-facing quad per quad slot (the cull pass writes the instance count and first row): the
// impostor tier over the kind's octahedral view atlas, the dot tier as a lit disc a few pixels
// across. The mesh pass hosts it: it builds the quad draws at each install, commits them here and
// calls `draw` last in the scene pass.
//
//   auto impostors = VEY_TRY(ImpostorPass::make(context, jobs, view_layout));  // "quads", "dot" jobs
//   impostors.commit(device, std::move(quad_draws), assets.installed());        // at each install
//   impostors.bind(device, visible, mesh_draws);                                // the "quads" group
//   impostors.draw(scene_pass, view_group, mesh_draws);
//
// Groups: 0 the mesh pass's "mesh view"; 1 "quads" (visible rows, mesh draws, the slot's quad
// uniform by dynamic offset); 2 "impostor atlas" (albedo, normal, slab, material, sampler), one per
// impostor slot. Nothing is drawn until both pipelines are built. Main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vey-render/src/assets/assets.hpp"
#include "vey-render/src/impostor/quads.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/pass/pass_common.hpp"

namespace vey_render::impostor {

inline constexpr const char* kQuadsGroupLabel = "quads";
inline constexpr const char* kAtlasGroupLabel = "impostor atlas";
inline constexpr const char* kAtlasSamplerLabel = "impostor atlas";
inline constexpr const char* kQuadIndicesLabel = "quad indices";
inline constexpr std::string_view kImpostorPipeline = "quads";
inline constexpr std::string_view kDotPipeline = "dot";

[[nodiscard]] vk::SamplerDescriptor atlas_sampler_descriptor();

// One recorded draw: its quad slot, and for an impostor the kind's atlas group.
struct Drawn {
  std::uint32_t slot;
  std::optional<vk::BindGroup> atlas;  // none: the dot
};

struct Pipelines {
  pipeline::RenderSlot impostor;
  pipeline::RenderSlot dot;
};

// The render pipeline both jobs build: module "impostor", no vertex buffers, triangle lists
// without culling, greater depth test with writes (reversed depth), four samples with alpha to
// coverage (the dot's edge), one Rgba16Float target.
[[nodiscard]] vk::RenderPipeline pipeline(const pipeline::PipelineContext& context, std::string_view label,
                                               std::string_view vertex, std::string_view fragment,
                                               std::span<const vk::BindGroupLayout> layouts);

class ImpostorPass {
 public:
  // The "quads" and "impostor atlas" layouts, the atlas sampler, the "quad indices" and no quad
  // slots; appends the "quads" and "dot" jobs (required) over `view_layout` as group 0.
  [[nodiscard]] static pass::Made<ImpostorPass> make(const pass::ContextView& context, pass::Jobs& jobs,
                                                         const vk::BindGroupLayout& view_layout);

  // Takes the new quad draws and rebuilds the drawn list: an impostor slot of a kind without its
  // four atlas textures is left out. The old list and buffer are released.
  void commit(const vk::Device& device, QuadDraws draws, std::span<const assets::Installed> installed);
  // Makes the "quads" group anew over the visible rows, the mesh draws and the quad uniforms.
  void bind(const vk::Device& device, const vk::Buffer& visible, const vk::Buffer& mesh_draws);
  // Records the drawn list; nothing while either pipeline is not built.
  void draw(vk::RenderPass& pass, const vk::BindGroup& view, const vk::Buffer& mesh_draws) const;

  [[nodiscard]] const QuadDraws& draws() const { return draws_; }
  [[nodiscard]] std::span<const Drawn> drawn() const { return drawn_; }
  [[nodiscard]] const Pipelines& pipelines() const { return pipelines_; }
  [[nodiscard]] const vk::Buffer& indices() const { return indices_.get(); }

 private:
  struct Layouts {
    vk::BindGroupLayout quads;
    vk::BindGroupLayout atlas;
  };
  ImpostorPass(Layouts layouts, vk::Sampler sampler, binding::TrackedBuffer indices, QuadDraws draws,
               Pipelines pipelines)
      : layouts_(std::move(layouts)), sampler_(std::move(sampler)), indices_(std::move(indices)),
        draws_(std::move(draws)), pipelines_(std::move(pipelines)) {}

  Layouts layouts_;
  vk::Sampler sampler_;
  binding::TrackedBuffer indices_;
  QuadDraws draws_;
  std::vector<Drawn> drawn_;
  Pipelines pipelines_;
  vk::BindGroup quads_group_;
};

}  // namespace vey_render::impostor
