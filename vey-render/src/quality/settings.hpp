#pragma once
// What the GPU build needs from the client, and the record of a feature a failed pipeline turned off.
#include <filesystem>
#include <optional>
#include <string>

#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/vk/present_mode.hpp"
#include "vey-render/src/quality/quality.hpp"

namespace vey_render::quality {

struct RenderSettings {
  std::optional<std::filesystem::path> cache_dir;  // the pipeline-cache folder
  Quality quality;                                 // the ceiling
  vk::PresentMode present_mode = vk::PresentMode::AutoVsync;

  // No cache folder, every knob at its highest, automatic present mode with vertical sync.
  [[nodiscard]] static RenderSettings defaults() { return {std::nullopt, Quality::highest(), vk::PresentMode::AutoVsync}; }
};

// A pipeline whose build failed, and why; the feature it serves is off for the run.
struct FeatureOff {
  std::string label;
  std::string error;
  friend bool operator==(const FeatureOff&, const FeatureOff&) = default;
};

inline auto describe(const FeatureOff& f) {
  using namespace vey_common::error::describing;
  return record("FeatureOff", field("label", f.label), field("error", f.error));
}

}  // namespace vey_render::quality
