#pragma once
// The five small records each drawn view writes before its passes record, as the bytes the GPU
// reads: the view uniform, the light, effect and round parameters, and the sky parameters.
//
//   const auto view = view_uniform(request, drawn.viewport, clip);   // 192 bytes, clip words set
//   queue.write_buffer(handle.view.get(), 0, view);
//
// Row counts are kept in 64 bits by the scene and written capped at 2^32 − 1.
#include <array>
#include <cstddef>
#include <cstdint>

#include "shader-common/src/view.hpp"
#include "vey-render/src/quality/quality.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/pass/request.hpp"
#include "vey-render/src/scene/handle.hpp"
#include "vey-render/src/view/clip.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::frame {

template <std::size_t N>
using Bytes = std::array<std::byte, N>;

inline constexpr std::size_t kViewUniformBytes = 192;
inline constexpr std::size_t kLightParamsBytes = 176;
inline constexpr std::size_t kEffectParamsBytes = 432;
inline constexpr std::size_t kRoundParamsBytes = 32;
inline constexpr std::size_t kSkyParamsBytes = 48;

// The lights a view may keep at its LightCount level: 0, 256, 1024, then 2048.
[[nodiscard]] std::uint32_t light_cap(quality::Level light_count);
// The ribbons a view may draw at its Ribbons level: 0, 10, 20, then 40.
[[nodiscard]] std::uint32_t ribbon_cap(quality::Level ribbons);

// The view's camera at the drawn viewport's size (as a record, and as its bytes), with the clip frame's near distance, reciprocal
// band width and first constant in bytes 148–159 and its second constant in bytes 180–183.
[[nodiscard]] vey_shader_common::View view_record(const pass::ViewRequest& request,
                                                  const pass::Viewport& viewport, const view::ClipFrame& clip);
[[nodiscard]] Bytes<kViewUniformBytes> view_uniform(const pass::ViewRequest& request,
                                                     const pass::Viewport& viewport, const view::ClipFrame& clip);
// The light cap of the view's LightCount level and the scene's row counts, each capped at 2^32 − 1
// (the ship and placed rows' sum saturating there): the counts that the light parameters carry
// and that the lights pass dispatches over.
[[nodiscard]] vey_shader_common::LightCounts light_counts(const scene::SceneHandle& scene, quality::Level light_count);
[[nodiscard]] Bytes<kLightParamsBytes> light_params(const scene::SceneHandle& scene, quality::Level light_count,
                                                     const pass::Viewport& viewport, const quality::Tuning& tuning);
[[nodiscard]] Bytes<kEffectParamsBytes> effect_params(const view::RenderTime& time, const scene::SceneHandle& scene,
                                                       quality::Level ribbons, const quality::Tuning& tuning);
[[nodiscard]] Bytes<kRoundParamsBytes> round_params(const scene::SceneHandle& scene);
[[nodiscard]] Bytes<kSkyParamsBytes> sky_params(const quality::Tuning& tuning);

}  // namespace vey_render::frame
