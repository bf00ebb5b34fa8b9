/*
 * Turns the look's tuning and a view's placement into the records the post programs read. The
 * three record builders share the window helpers: `scene_window` describes the view inside the
 * scene target, `level_window` the view's region of a chain image. Each builder then adds the
 * origin and step that map its own pixels to sample positions. Window positions are in pixels of
 * the sampled image, and the texel fields hold one over that image's size.
 */
#include "vey-render/src/post/params.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vey_render::post {

namespace sc = vey_shader_common;

// Word 0 stays an integer and the other 18 are reinterpreted bit for bit as floats, not converted.
// The list fills the fields by position, so their order in `PostTuning` must match the words.
PostTuning PostTuning::from(const std::array<std::uint32_t, 19>& w) {
  const auto f = [&w](std::size_t i) { return std::bit_cast<float>(w[i]); };
  return {w[0],  f(1),  f(2),  f(3),  f(4),  f(5),  f(6),  f(7),  f(8), f(9),
          f(10), f(11), f(12), f(13), f(14), f(15), f(16), f(17), f(18)};
}

ExposureState PostTuning::first_state() const {
  return {ev_floor, sc::exposure_from_ev(ev_floor, exposure_scale, exposure_bias)};
}

namespace {

// The scene window's clamps and texel: the view's pixel centres, in the scene target.
SampleWindow scene_window(const PostPlacement& at) {
  const auto& v = at.view;
  SampleWindow w{};
  // The half-pixel inset keeps filtered samples from blending in pixels outside the view: x 100
  // and width 200 give 100.5 to 299.5.
  w.low_x = float(v.x) + 0.5f;
  w.low_y = float(v.y) + 0.5f;
  w.high_x = float(v.x) + float(v.width) - 0.5f;
  w.high_y = float(v.y) + float(v.height) - 0.5f;
  w.texel_x = 1.0f / float(at.scene.width);
  w.texel_y = 1.0f / float(at.scene.height);
  return w;
}

// A chain image's window from its top-left: clamps inside the view's region of it.
SampleWindow level_window(pass::Size image, pass::Size covered, float step) {
  SampleWindow w{};
  w.step_x = w.step_y = step;
  w.low_x = w.low_y = 0.5f;
  w.high_x = float(covered.width) - 0.5f;
  w.high_y = float(covered.height) - 0.5f;
  w.texel_x = 1.0f / float(image.width);
  w.texel_y = 1.0f / float(image.height);
  return w;
}

std::uint32_t ceil_div(std::uint32_t n, std::uint32_t d) { return std::uint32_t((std::uint64_t{n} + d - 1) / d); }

sc::Gt7 gt7_of(const PostTuning& tuning) {
  return tuning.tonemap == sc::kTonemapGt7 ? sc::Gt7::make(tuning.peak_nits) : sc::Gt7{};
}

}  // namespace

pass::Size mip_region(const PostPlacement& at, std::uint32_t mip) {
  // A mip lies one halving further below the scene than its number says, because the base is
  // already half size.
  return region(at.chain.mip_size(mip), {at.view.width, at.view.height}, mip + kChainShift);
}

ExposureParams exposure_params(const PostTuning& t, const PostPlacement& at, float frame_time) {
  ExposureParams p{};
  p.scene = scene_window(at);
  // Takes one sample per 4 × 4 block of scene pixels, at its centre: 2, 6, 10 and so on from the
  // view's corner.
  p.scene.origin_x = float(at.view.x) + 2.0f;
  p.scene.origin_y = float(at.view.y) + 2.0f;
  p.scene.step_x = p.scene.step_y = 4.0f;
  // The same blocks seen in the half-size base: 2 texels apart from 1, so glare sample i lies over
  // scene sample i.
  p.glare = level_window(at.chain.base, mip_region(at, 0), 2.0f);
  p.glare.origin_x = p.glare.origin_y = 1.0f;
  // Rounds up so a partial block at the edge still counts: a width of 1081 gives 271 columns, the
  // last one centred past the window's high clamp.
  p.histogram_width = ceil_div(at.view.width, 4);
  p.histogram_height = ceil_div(at.view.height, 4);
  p.ev_floor = t.ev_floor;
  p.ev_ceiling = t.ev_ceiling;
  p.adapt_up = t.adapt_up;
  p.adapt_down = t.adapt_down;
  p.low_percentile = t.low_percentile;
  p.high_percentile = t.high_percentile;
  p.exposure_scale = t.exposure_scale;
  p.exposure_bias = t.exposure_bias;
  p.frame_time = frame_time;
  p.glare_weight = t.glare_weight;
  p.glare_strength = t.bloom_strength;
  p.mean_blend = t.mean_blend;
  p.mean_offset = t.mean_offset;
  p.mean_ev_cap = t.mean_ev_cap;
  p.sun_luminance = t.sun_luminance;
  return p;
}

TonemapParams tonemap_params(const PostTuning& t, const PostPlacement& at, bool encode_srgb) {
  TonemapParams p{};
  p.scene = scene_window(at);
  p.scene.origin_x = float(at.view.x);
  p.scene.origin_y = float(at.view.y);
  // Scene pixels per output pixel, so a 1280 wide view on a 1920 wide output steps by about 0.67.
  // The floor of 1 avoids dividing by zero for an empty output.
  p.scene.step_x = float(at.view.width) / float(std::max(1u, at.output_size.width));
  p.scene.step_y = float(at.view.height) / float(std::max(1u, at.output_size.height));
  p.scene.offset_x = float(at.output_origin.x);
  p.scene.offset_y = float(at.output_origin.y);
  p.bloom = level_window(at.chain.base, mip_region(at, 0), 0.0f);
  // Half the scene's step, as the base has half its resolution; the origin stays 0 because a
  // view's bloom starts at the image's top-left.
  p.bloom.step_x = p.scene.step_x * 0.5f;
  p.bloom.step_y = p.scene.step_y * 0.5f;
  p.bloom.offset_x = p.scene.offset_x;
  p.bloom.offset_y = p.scene.offset_y;
  p.gt7 = gt7_of(t);
  p.bloom_strength = t.bloom_strength;
  p.tonemap = t.tonemap;
  p.encode_srgb = encode_srgb ? 1u : 0u;
  return p;
}

BloomParams bloom_params(const PostTuning& t, const PostPlacement& at, const ChainPass& pass) {
  BloomParams p{};
  if (pass.step == ChainStep::Prefilter) {
    p.source = scene_window(at);
    p.source.origin_x = float(at.view.x);
    p.source.origin_y = float(at.view.y);
    p.source.step_x = p.source.step_y = 2.0f;
  } else {
    // Source texels per target texel: 2 when the target is half the source's size, 0.5 when it is
    // twice.
    p.source = level_window(at.chain.mip_size(pass.source_mip), mip_region(at, pass.source_mip),
                            pass.step == ChainStep::Down ? 2.0f : 0.5f);
  }
  // The look's threshold, knee and clamp are fractions of the operator's white.
  const float white = sc::white_clip(t.tonemap, gt7_of(t));
  p.threshold = t.bloom_threshold * white;
  p.knee = t.bloom_knee * white;
  p.clamp_ = t.bloom_clamp * white;
  return p;
}

}  // namespace vey_render::post
