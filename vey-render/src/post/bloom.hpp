#pragma once
// What the post pass draws and reads for one size of the scene target: the chain's "bloom"
// texture (the base and one mip per level, each with its own "bloom level" view) and the pass's
// groups over it: "exposure", "tonemap" and one "bloom" group per chain pass.
//
//   auto images = VEY_TRY(ChainImages::make(context, {layouts, sampler, histogram}, resolved, size));
//   pass.set_bind_group(1, images.groups.bloom[i]);    // chain pass i reads its source
//
// A refusal of the bloom texture by the memory line is `OutOfBudget` {Post, its bytes}; nothing is
// made then.
#include <vector>

#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/post/chain.hpp"
#include "vey-render/src/post/pipelines.hpp"

namespace vey_render::post {

inline constexpr const char* kBloomLabel = "bloom";
inline constexpr const char* kBloomLevelLabel = "bloom level";

struct PassGroups {
  vk::BindGroup exposure;           // scene, bloom base (the glare), sampler, histogram
  vk::BindGroup tonemap;            // scene, bloom base, sampler
  std::vector<vk::BindGroup> bloom; // per chain pass: its source, sampler
};

// The pass-wide things every group binds.
struct Shared {
  const Layouts& layouts;
  const vk::Sampler& sampler;
  const vk::Buffer& histogram;
};

struct ChainImages {
  Chain chain;
  memory::Tracked<vk::Texture> texture;
  std::vector<vk::Texture> levels;  // mip i's view
  PassGroups groups;

  [[nodiscard]] static std::expected<ChainImages, memory::OutOfBudget> make(const pass::ContextView& context,
                                                                            const Shared& shared,
                                                                            const vk::Texture& scene,
                                                                            pass::Size scene_size);
};

}  // namespace vey_render::post
