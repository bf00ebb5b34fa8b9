#pragma once
// The rounds pass: the gun rounds of every point-defence firing, drawn as glowing streaks last in
// the scene pass of each view. It keeps no state of the rounds: the vertex program works each
// round out from the firing table, the round latches the missile pass latched, the ship table,
// the view's ship poses and the kinds' effect rows (`RoundsFrame`), so a draw is one instanced
// quad per round lane, 32 lanes a firing row.
//
//   auto rounds = VEY_TRY(RoundsPass::make(context, jobs));   // queues the job "rounds"
//   // in the scene pass, after the meshes, inside the group "Scene/rounds":
//   rounds.draw(device, scene_pass, frame);
//
// Made once with the renderer: the layout "rounds" (seven bindings), the index buffer "round quad
// indices" (0, 1, 2, 2, 1, 3; 24 bytes under Mesh) and the required pipeline "rounds" (four
// samples, depth tested Greater without writes, premultiplied blending over the Rgba16Float
// scene). The group "rounds" is made for each draw and dropped after it. Main thread only.
#include <cstdint>
#include <string_view>

#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/pass/pass_common.hpp"

namespace vey_render::rounds {

inline constexpr const char* kRoundsLayout = "rounds";
inline constexpr const char* kRoundsGroup = "rounds";
inline constexpr const char* kQuadIndicesLabel = "round quad indices";
inline constexpr std::string_view kRoundsPipeline = "rounds";
inline constexpr std::uint32_t kLanesPerFiring = 32;
inline constexpr std::uint64_t kPoseBytes = 32;

// What one view's draw reads, bound in this order (bindings 0 to 6).
struct RoundsFrame {
  const vk::Buffer& view;          // the view's 192-byte uniform
  const vk::Buffer& round_params;  // the view's 32-byte "round params", written by the frame
  const vk::Buffer& firings;       // "firing table"
  const vk::Buffer& latches;       // "round latches", 32 a firing row
  const vk::Buffer& poses;         // the view's cull poses, the ship rows' first
  const vk::Buffer& ships;         // "ship table"
  const vk::Buffer& effect_kinds;  // the installed kinds' effect rows
  std::uint64_t firing_rows = 0;   // rows of the firing table in use
  std::uint64_t ship_poses = 0;    // how many poses are this view's ship poses; 0 draws nothing
};

// Instances of a draw over `firing_rows` rows: 32 each, at most u32::MAX.
[[nodiscard]] std::uint32_t round_instances(std::uint64_t firing_rows);

class RoundsPass {
 public:
  // The layout, the index buffer and the job "rounds". OutOfBudget {Mesh, 24} when the memory
  // line refuses the index buffer; nothing is queued then.
  [[nodiscard]] static pass::Made<RoundsPass> make(const pass::ContextView& context, pass::Jobs& jobs);

  // Records the view's rounds into the open scene pass. Nothing while the pipeline is not built,
  // or when the view has no ship poses or the firing table no rows. True when it drew.
  bool draw(const vk::Device& device, vk::RenderPass& pass, const RoundsFrame& frame) const;

  [[nodiscard]] bool ready() const { return pipeline_->get() != nullptr; }
  [[nodiscard]] const vk::Buffer& indices() const { return indices_.get(); }
  [[nodiscard]] const vk::BindGroupLayout& layout() const { return layout_; }

 private:
  RoundsPass(vk::BindGroupLayout layout, binding::TrackedBuffer indices, pipeline::RenderSlot pipeline)
      : layout_(std::move(layout)), indices_(std::move(indices)), pipeline_(std::move(pipeline)) {}

  vk::BindGroupLayout layout_;
  binding::TrackedBuffer indices_;
  pipeline::RenderSlot pipeline_;
};

}  // namespace vey_render::rounds
