// The renderer's list of sampled view and sampler states against what it really makes: every
// sampled texture and sampler a renderer, its UI and an upload of each texture encoding make on the
// device is in the list that the helpers compiling ahead make first, and every pair of them its
// bind groups put together is among the pairs they probe.
#include "vey-render/src/renderer/sampled.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "vey-asset/src/texture.hpp"
#include "vey-render/src/material/material.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/ui/renderer.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::renderer {
namespace {

namespace vk = vey_render::vk;
using ::testing::Contains;
using ::testing::IsSubsetOf;

// The sampled-state lines of a command log.
std::vector<std::string> sampled_lines(const vk::testing::CommandLog& log) {
  std::vector<std::string> out;
  for (const std::string& line : log.lines()) {
    if (line.starts_with("sampled_view ") || line.starts_with("sampler ")) out.push_back(line);
  }
  return out;
}

// The pair lines of a command log: what each bind group puts together.
std::vector<std::string> pair_lines(const vk::testing::CommandLog& log) {
  std::vector<std::string> out;
  for (const std::string& line : log.lines()) {
    if (line.starts_with("sampled_pair ") || line.starts_with("fetched ")) out.push_back(line);
  }
  return out;
}

class SampledTest : public vk::test::GpuMemoryTest {
 protected:
  void TearDown() override {
    if (device_) vk::testing::log_commands(*device_, nullptr);
    GpuTest::TearDown();
  }
};

TEST_F(SampledTest, EveryViewAndSamplerTheRendererMakesIsListed) {
  auto log = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(*device_, log);
  {
    std::vector<pipeline::PipelineJob> jobs;
    auto renderer = Renderer::make(context(), {64, 32}, {256, 128}, jobs);
    ASSERT_TRUE(renderer);
    auto view = renderer->open_view(context());
    ASSERT_TRUE(view);
    auto ui = ui::UiRenderer::queue(*device_, *memory_, surface_format_, {}, jobs);
    ui.set_texture(*device_, ui::kFontAtlasId, {.width = 2, .height = 2, .pixels = std::vector<std::uint8_t>(16)});
    // Every encoding an asset's texture may come in, 8 × 8 with one level and with two.
    for (const auto encoding : vey_asset::texture::kAllEncodings) {
      const auto& facts = vey_asset::texture::facts(encoding);
      for (const std::uint32_t count : {1u, 2u}) {
        std::vector<vey_asset::texture::LevelBytes> levels;
        for (std::uint32_t level = 0; level < count; ++level) {
          const std::uint32_t across = ((8u >> level) + facts.block_side - 1) / facts.block_side;
          levels.emplace_back(across * across * facts.block_bytes, std::uint8_t{0});
        }
        auto texture = vey_asset::texture::Texture::make(encoding, 8, 8, std::move(levels));
        ASSERT_TRUE(texture) << facts.name;
        ASSERT_TRUE(material::upload_texture(context(), *texture, 0)) << facts.name;
      }
    }
  }
  const std::vector<std::string> made = sampled_lines(*log);
  const std::vector<std::string> pairs = pair_lines(*log);
  // The four-sample depth the effects read and a trilinear sampler show that the log sees them.
  ASSERT_THAT(made, Contains(vk::state_text(vk::SampledView{vk::TextureFormat::Depth32Float, 4})));
  ASSERT_THAT(made, Contains(vk::state_text(vk::SampledView{vk::TextureFormat::Rgba16Float, 1, true})));
  ASSERT_THAT(made, Contains(::testing::StartsWith("sampler ")));

  const vk::Sampled listed = sampled();
  std::vector<std::string> texts;
  for (const auto& v : listed.views) texts.push_back(vk::state_text(v));
  for (const auto& s : listed.samplers) texts.push_back(vk::state_text(s));
  EXPECT_THAT(std::set(made.begin(), made.end()), IsSubsetOf(std::set(texts.begin(), texts.end())));
  EXPECT_EQ(std::set(texts.begin(), texts.end()).size(), texts.size()) << "each state once";

  // Every view and sampler its bind groups put together, and every view a group holds without a
  // sampler, is a listed pair: what the helpers probe.
  ASSERT_THAT(pairs, Contains(::testing::StartsWith("sampled_pair ")));
  ASSERT_THAT(pairs, Contains(::testing::StartsWith("fetched ")));
  std::vector<std::string> listed_pairs;
  for (const vk::SampledPair& pair : listed.pairs) {
    const std::string view = vk::state_text(listed.views[pair.view]);
    listed_pairs.push_back(pair.sampler ? "sampled_pair " + view + " | " + vk::state_text(listed.samplers[*pair.sampler])
                                        : "fetched " + view);
  }
  EXPECT_THAT(std::set(pairs.begin(), pairs.end()), IsSubsetOf(std::set(listed_pairs.begin(), listed_pairs.end())));
  EXPECT_EQ(std::set(listed.pairs.begin(), listed.pairs.end(), [](const vk::SampledPair& a, const vk::SampledPair& b) {
              return std::tie(a.view, a.sampler, a.way) < std::tie(b.view, b.sampler, b.way);
            }).size(),
            listed.pairs.size())
      << "each pair and way once";
}

}  // namespace
}  // namespace vey_render::renderer
