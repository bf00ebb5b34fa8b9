#pragma once
// Records every pass of the frame's drawn views into the frame's one encoder, in a fixed order:
// "Clear" once, then per drawn view its five parameter writes and the groups "Cull", "Lights",
// "Smoke", "Scene", "Soft", "Flare", post-processing, the overlay and the view's timing; then the
// residency copy.
//
//   const FramePlan plan = frame::plan(renderer, request.views, surface_size);
//   renderer.upload(context, encoder, kernels, plan);
//   frame::draw(renderer, device, queue, encoder, surface_texture, request, plan, kernels, start, atlas);
//
// A pass whose pipelines or kernels are not built yet is skipped with its group; the frame goes
// on. Nothing here fails and nothing is kept between frames.
#include <chrono>
#include <optional>
#include <string_view>

#include "vey-render/src/cull/pass.hpp"
#include "vey-render/src/gpu/frame.hpp"
#include "vey-render/src/gpu/ui_steps.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pass/request.hpp"

namespace vey_render::renderer {
class Renderer;
}

namespace vey_render::frame {

inline constexpr std::string_view kClearGroup = "Clear";
inline constexpr std::string_view kClearLabel = "clear";
inline constexpr std::string_view kCullGroup = "Cull";
inline constexpr std::string_view kLightsGroup = "Lights";
inline constexpr std::string_view kSmokeGroup = "Smoke";
inline constexpr std::string_view kSceneGroup = "Scene";
inline constexpr std::string_view kSceneLabel = "scene";
inline constexpr std::string_view kSkyGroup = "Scene/sky";
inline constexpr std::string_view kRoundsGroup = "Scene/rounds";
inline constexpr std::string_view kSoftGroup = "Soft";
inline constexpr std::string_view kSoftSmokeLabel = "soft smoke";
inline constexpr std::string_view kFlareGroup = "Flare";
inline constexpr std::string_view kFlareCoverageLabel = "flare coverage";
inline constexpr std::string_view kFlareLabel = "flare";

// The surface's colour under every view.
inline constexpr vk::Color kClearColour{0.02, 0.02, 0.05, 1.0};

// The scene pass's timestamp slots, at its start and its end.
inline constexpr std::uint32_t kSceneStartSlot = 12;
inline constexpr std::uint32_t kSceneEndSlot = 13;
// The soft pass "soft smoke"'s slots, at its start and its end.
inline constexpr std::uint32_t kSoftSmokeStartSlot = 30;
inline constexpr std::uint32_t kSoftSmokeEndSlot = 31;
// The flare's slots: at the start of the coverage pass and the end of the flare pass.
inline constexpr std::uint32_t kFlareStartSlot = 16;
inline constexpr std::uint32_t kFlareEndSlot = 17;

void draw(renderer::Renderer& renderer, const vk::Device& device, const vk::Queue& queue,
          vk::CommandEncoder& encoder, const vk::Texture& surface, const gpu::FrameRequest& request,
          const pass::FramePlan& plan, const cull::ReadyKernels* cull_kernels,
          std::chrono::steady_clock::time_point start, const std::optional<gpu::FontAtlas>& font);

}  // namespace vey_render::frame
