#pragma once
// What the post programs read for one view and frame: the exposure, tone-map and bloom records
// (shared with the programs), from the view's place in the targets and on the output, the chain
// and the look's post block; and the render-scale table.
//
//   const PostTuning tuning = PostTuning::from(request.tuning->post);
//   const PostPlacement at{view.viewport, view.origin, view.size, targets.size(), chain};
//   write(slot 0, exposure_params(tuning, at, frame_time));
#include <array>
#include <cstdint>

#include "shader-common/src/post.hpp"
#include "vey-render/src/pass/render_scale.hpp"
#include "vey-render/src/post/chain.hpp"

namespace vey_render::post {

using vey_shader_common::BloomParams;
using vey_shader_common::ExposureParams;
using vey_shader_common::ExposureState;
using vey_shader_common::SampleWindow;
using vey_shader_common::TonemapParams;


// The look's post block, in its stored order.
struct PostTuning {
  std::uint32_t tonemap = 3;
  float peak_nits = 250.0f;
  float bloom_threshold = 0.72f;
  float bloom_knee = 0.5f;
  float bloom_clamp = 96.0f;
  float bloom_strength = 0.16f;
  float ev_floor = -3.5f;
  float ev_ceiling = 0.0f;
  float adapt_up = 5.0f;
  float adapt_down = 0.9f;
  float low_percentile = 0.85f;
  float high_percentile = 1.0f;
  float exposure_scale = 0.18f;
  float exposure_bias = 0.0f;
  float glare_weight = 1.0f;
  float mean_blend = 1.0f;
  float mean_offset = 1.0f;
  float mean_ev_cap = 8.0f;
  float sun_luminance = 1.0f;

  [[nodiscard]] static PostTuning from(const std::array<std::uint32_t, 19>& words);
  // The exposure state a view starts from: the floor, exposed with the scale and the bias.
  [[nodiscard]] ExposureState first_state() const;
};

// Where a view lies: its rectangle in the scene target and on the output, the scene target's size
// and the chain made for it.
struct PostPlacement {
  pass::Viewport view;  // in scene-target pixels
  pass::Point output_origin;
  pass::Extent output_size;
  pass::Size scene;
  const Chain& chain;
};

[[nodiscard]] ExposureParams exposure_params(const PostTuning& tuning, const PostPlacement& at, float frame_time);
[[nodiscard]] TonemapParams tonemap_params(const PostTuning& tuning, const PostPlacement& at, bool encode_srgb);
[[nodiscard]] BloomParams bloom_params(const PostTuning& tuning, const PostPlacement& at, const ChainPass& pass);
// The region of mip `mip` (0 the base) that the view covers.
[[nodiscard]] pass::Size mip_region(const PostPlacement& at, std::uint32_t mip);

}  // namespace vey_render::post
