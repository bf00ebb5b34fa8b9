#pragma once
// Fitting the renderer's first resources into GPU memory: the renderer is made at the quality
// ceiling, and while the memory line or the driver refuses, again one RenderScale level lower.
//
//   auto fitted = fit_renderer(device, memory, settings, surface_format,
//       [&](const ContextView& context, std::vector<pipeline::PipelineJob>& jobs) {
//         return Renderer::make(context, width, height, sky_width, sky_height, jobs);
//       });
//   if (!fitted) fail(build_error::OutOfMemory{summary, fitted.error()});
//   fitted->settings.quality   // the ceiling that fitted
//
// Each step down logs the WARN `kFitSteppedDown` with the lowered ceiling in `ceiling`. At most
// as many steps as the starting RenderScale level. Main thread only: the error scope around each
// attempt belongs to the calling thread.
#include <expected>
#include <utility>
#include <vector>

#include "vey-render/src/gpu/build_error.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/gpu/step_down.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/quality/settings.hpp"

namespace vey_render::gpu {

inline constexpr std::string_view kFitSteppedDown = "the renderer's first resources didn't fit: one memory step down";

template <class R>
struct Fitted {
  R renderer;
  std::vector<pipeline::PipelineJob> jobs;  // every pipeline the renderer's passes asked for
  quality::RenderSettings settings;         // the build's settings with the ceiling that fitted
};

namespace detail {
void log_stepped_down(const quality::Quality& lowered);
}  // namespace detail

// `make(context, jobs)` makes the renderer from the context (whose settings carry the ceiling of
// the attempt), appending its pipeline jobs, or returns the memory line's `OutOfBudget`.
template <class Make>
[[nodiscard]] auto fit_renderer(const vk::Device& device, const memory::Memory& memory,
                                const quality::RenderSettings& settings, vk::TextureFormat surface_format, Make&& make)
    -> std::expected<Fitted<typename std::invoke_result_t<Make&, const pass::ContextView&,
                                                          std::vector<pipeline::PipelineJob>&>::value_type>,
                     FitFailure> {
  // Levels read from a preset may pass a knob's highest; as a ceiling each is clamped first, which
  // also bounds the steps down to the highest RenderScale level.
  quality::RenderSettings working = settings;
  for (const quality::Knob knob : quality::kAllKnobs)
    working.quality[knob] = quality::clamp(knob, working.quality[knob]);
  for (;;) {
    std::vector<pipeline::PipelineJob> jobs;
    device.push_error_scope(vk::ErrorFilter::OutOfMemory);
    auto made = make(pass::ContextView{device, memory, working, surface_format}, jobs);
    const auto caught = device.pop_error_scope();
    if (made && !caught) {
      return Fitted<std::decay_t<decltype(*made)>>{std::move(*made), std::move(jobs), std::move(working)};
    }
    const FitFailure failure = made ? FitFailure{fit_failure::Gpu{failure::gpu_failure(*caught)}}
                                    : FitFailure{fit_failure::OverBudget{made.error()}};
    auto lowered = step_down(working.quality);
    if (!lowered) return std::unexpected(failure);
    working.quality = *lowered;
    detail::log_stepped_down(working.quality);
  }
}

}  // namespace vey_render::gpu
