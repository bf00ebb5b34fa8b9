#pragma once
// The bind-group layouts of the effects pass. The kernels and the draws bind the same three
// groups (scene, kinds, view) in two flavours: the kernels' may write the rings and lists, the
// draws' are read-only and add the view's planar depth to the view group. The depth resolve has
// its own: the view's uniform and its four-sample depth.
//
// | group | bindings                                                                      |
// |-------|-------------------------------------------------------------------------------|
// | scene | effect params, ship table, ribbon rings, cleared slots, beam ring, blast ring,  |
// |       | the mirror's blast list, its chain table                                      |
// | kinds | effect kind rows, engine rows, kind rows                                      |
// | view  | view uniform, cull params, cull decisions, poses, effect draws, ribbon list,   |
// |       | plume list, thruster list (+ planar depth for the draws)                      |
#include "vey-render/src/vk/device.hpp"

namespace vey_render::effects {

enum class Flavour : std::uint8_t { kernels, draws };

struct GroupLayouts {
  vk::BindGroupLayout scene;
  vk::BindGroupLayout kinds;
  vk::BindGroupLayout view;
  // "effect kernels" or "effect draws" layouts.
  [[nodiscard]] static GroupLayouts make(const vk::Device& device, Flavour flavour);
};

// "effects depth resolve": the view's uniform and a multisampled depth texture.
[[nodiscard]] vk::BindGroupLayout depth_resolve_layout(const vk::Device& device);

}  // namespace vey_render::effects
