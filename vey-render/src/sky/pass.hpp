#pragma once
// The sky pass: the environment of every scene. It owns the equirectangular sky image, the sun
// and the ambient light derived from the sky, publishes them in the 176-byte "scene light"
// uniform (read by the mesh, rock and post programs), draws the sky with the sun's disc first in
// the scene pass, and after the scene a sun flare dimmed by how much of the sun is hidden.
//
//   auto sky = VEY_TRY(SkyPass::make(context, targets.depth, {8192, 4096}, jobs));  // black sky
//   VEY_TRY(sky.set_sky(queue, std::move(sky_file)));     // SkySize on another size; nothing written
//   auto view = VEY_TRY(sky.open_view(context, view_buffer));
//   // in the scene pass, after writing the view's sky parameters:  sky.draw(pass, view);
//   // after the scene, when sky.flares() is ready: the coverage pass, then the flare pass
//
// Resources (memory account Sky):
//
// | label            | what                                                                   |
// |------------------|------------------------------------------------------------------------|
// | "scene light"    | 176-byte uniform, `SceneLight`                                          |
// | "sky"            | the image: RG11B10 float, full mip chain, created black; its sampler    |
// | "sky params"     | per view, 48-byte uniform, `SkyParams`, written by the frame           |
// | "flare coverage" | per view, 16 bytes (storage and uniform): the covered fraction first   |
//
// Pipelines: "sky" is required; "flare coverage" and "flare" are optional (a failed build only
// turns the flare off), and the flare is drawn only once both are built. Main thread only.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "shader-common/src/sky.hpp"
#include "vey-asset/src/sky.hpp"
#include "vey-render/src/assets/install_error.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/material/mip.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pass/targets.hpp"

namespace vey_render::sky {

inline constexpr const char* kSceneLightLabel = "scene light";
inline constexpr const char* kSkyImageLabel = "sky";
inline constexpr vk::TextureFormat kSkyImageFormat = vk::TextureFormat::Rg11b10Float;
[[nodiscard]] vk::SamplerDescriptor image_sampler();
inline constexpr const char* kSkyParamsLabel = "sky params";
inline constexpr const char* kFlareCoverageLabel = "flare coverage";
inline constexpr std::string_view kSkyPipeline = "sky";
inline constexpr std::string_view kFlareCoveragePipeline = "flare coverage";
inline constexpr std::string_view kFlarePipeline = "flare";
inline constexpr std::uint64_t kSceneLightBytes = sizeof(vey_shader_common::SceneLight);
inline constexpr std::uint64_t kSkyParamsBytes = sizeof(vey_shader_common::SkyParams);
inline constexpr std::uint64_t kFlareCoverageBytes = 16;
// The widest sky level the ambient light is projected from.
inline constexpr std::uint32_t kAmbientMaxWidth = 64;

// The one sun of every scene and the scale of the sky's ambient light.
struct Sun {
  vey_shader_common::vec3 direction;  // towards the sun, unit
  float radius;                       // angular, radians
  float irradiance_scale;
  float kelvin;
};
[[nodiscard]] Sun default_sun();
inline constexpr float kAmbientScale = 5.0f;

// The scene light of `sun` over the ambient coefficients `sh` (unscaled).
[[nodiscard]] vey_shader_common::SceneLight scene_light(const Sun& sun, const std::array<vey_shader_common::vec3, 9>& sh);
// The SH coefficients of the first level at most 64 texels wide (level 0 first); all zero when
// every level is wider. Levels hold packed RG11B10 texels.
[[nodiscard]] std::array<vey_shader_common::vec3, 9> ambient(const vey_asset::texture::Texture& texture);

// A view's sky parameters, coverage buffer and its "sky", "flare coverage" and "flare" groups.
struct SkyView {
  binding::TrackedBuffer params;
  binding::TrackedBuffer coverage;
  vk::BindGroup sky;
  vk::BindGroup flare_coverage;
  vk::BindGroup flare;
};

// Both flare pipelines, once built.
struct FlarePipelines {
  const vk::RenderPipeline& coverage;
  const vk::RenderPipeline& flare;
};

// The five bind-group layouts: "sky", "flare coverage" and "flare" (per view), "sky image" and
// "scene depth".
struct SkyLayouts {
  vk::BindGroupLayout sky, flare_coverage, flare, sky_image, scene_depth;
};

class SkyPass {
 public:
  // The scene light for the default sun and a black sky, the black sky image of `image`'s size,
  // the sampler, layouts, groups over the "depth" target and the three pipeline jobs.
  // `OutOfBudget` (account Sky) when the memory line refuses a resource; nothing is kept then.
  [[nodiscard]] static pass::Made<SkyPass> make(const pass::ContextView& context, const pass::Target& depth,
                                                    pass::Size image, pass::Jobs& jobs);

  // Writes every level of the file into the image (level 0 first), then the ambient light of the
  // new sky and the scene light; the sun stays. `SkySize` {expected, found} when the file's size is
  // not the image's: nothing is written then.
  [[nodiscard]] std::expected<void, assets::InstallError> set_sky(const vk::Queue& queue,
                                                                  vey_asset::sky::SkyFile file);
  // As `set_sky`, but the image is written later: `upload_step` queues a band of it at a time, and
  // `finish_upload` whatever is left (before a frame draws the sky). The 8192 × 4096 image is 170
  // MiB: written whole, its copy into staging memory held the main thread for seconds (page faults
  // in new host memory, load 16–22) and its copy to the image one submission that a present waited
  // for. A sky set before the last one was written replaces it.
  [[nodiscard]] std::expected<void, assets::InstallError> set_sky_in_steps(const vk::Queue& queue,
                                                                           vey_asset::sky::SkyFile file);
  // Queues up to `budget` bytes of the image still to write (at least a row); false once none is left.
  bool upload_step(const vk::Queue& queue, std::uint64_t budget);
  // Queues the rest of the image still to write.
  void finish_upload(const vk::Queue& queue);
  // Some of the image is still to write.
  [[nodiscard]] bool writing() const { return upload_.has_value(); }

  // Re-creates the "scene depth" group on a new "depth" target (after the targets change).
  void rebind_depth(const pass::ContextView& context, const pass::Target& depth);
  // The view's buffers and groups; `view` is its 192-byte view uniform.
  [[nodiscard]] pass::Made<SkyView> open_view(const pass::ContextView& context, const vk::Buffer& view);

  // Draws the sky (3 vertices) when its pipeline is built; false, drawing nothing, until then.
  bool draw(vk::RenderPass& pass, const SkyView& view) const;
  // Both flare pipelines, or none while either is missing (or failed).
  [[nodiscard]] std::optional<FlarePipelines> flares() const;
  // Inside the "flare coverage" pass: one point at the sun.
  void draw_coverage(vk::RenderPass& pass, const SkyView& view, const FlarePipelines& pipelines) const;
  // Inside the "flare" pass: glow, streak and ring (4 vertices, 3 instances).
  void draw_flare(vk::RenderPass& pass, const SkyView& view, const FlarePipelines& pipelines) const;

  [[nodiscard]] const vk::Buffer& scene_light_buffer() const { return scene_light_buffer_.get(); }
  [[nodiscard]] const vey_shader_common::SceneLight& scene_light() const { return light_; }
  [[nodiscard]] const vk::Texture& image() const { return image_.texture.get(); }
  [[nodiscard]] pass::Size image_size() const { return image_.size; }
  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  struct Pipelines {
    pipeline::RenderSlot sky, flare_coverage, flare;
  };
  SkyPass(binding::TrackedBuffer scene_light, pass::Target image, vk::Sampler sampler, SkyLayouts layouts,
          Pipelines pipelines, Sun sun);

  binding::TrackedBuffer scene_light_buffer_;
  pass::Target image_;
  vk::Sampler sampler_;
  SkyLayouts layouts_;
  vk::BindGroup sky_image_group_;
  vk::BindGroup scene_depth_group_;
  Pipelines pipelines_;
  Sun sun_;
  vey_shader_common::SceneLight light_{};
  // The sky whose image is still being written, and how far.
  struct Upload {
    vey_asset::sky::SkyFile file;
    material::mip::RowsAt at;
  };
  std::optional<Upload> upload_;
  pass::CallLog log_;
};

}  // namespace vey_render::sky
