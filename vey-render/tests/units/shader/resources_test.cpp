// The bindings read from a module's entry points, held against the layout table the post programs
// are written for, and a cut module that loses bindings rather than reading past its end.
#include <gtest/gtest.h>

#include <vector>

#include "vey-render/src/shader/module.hpp"
#include "vey-render/src/shader/resources.hpp"

namespace vey_render::shader {
namespace {

using K = ResourceKind;

struct EntryCase {
  const char* entry;
  std::vector<Resource> expected;
};

TEST(ResourcesTest, ThePostEntryPointsUseTheBindingsOfTheirLayouts) {
  const std::vector<EntryCase> cases{
      // "exposure view" then "exposure"; the histogram kernel reads no state and no scene light.
      {"exposure_histogram", {{0, 0, K::Uniform, 1}, {1, 0, K::SampledTexture, 1}, {1, 1, K::SampledTexture, 1},
                              {1, 2, K::Sampler, 1}, {1, 3, K::Storage, 1}}},
      {"exposure_reduce", {{0, 0, K::Uniform, 1}, {0, 1, K::Storage, 1}, {0, 2, K::Uniform, 1}, {1, 3, K::Storage, 1}}},
      {"bloom_prefilter_fragment", {{0, 0, K::Uniform, 1}, {0, 1, K::Storage, 1}, {1, 0, K::SampledTexture, 1},
                                    {1, 1, K::Sampler, 1}}},
      {"bloom_up_fragment", {{0, 0, K::Uniform, 1}, {1, 0, K::SampledTexture, 1}, {1, 1, K::Sampler, 1}}},
      {"tonemap_fragment", {{0, 0, K::Uniform, 1}, {0, 1, K::Storage, 1}, {0, 2, K::Storage, 1},
                            {1, 0, K::SampledTexture, 1}, {1, 1, K::SampledTexture, 1}, {1, 2, K::Sampler, 1}}},
      {"post_vertex", {}},
      {"no_such_entry", {}},
  };
  for (const EntryCase& c : cases) EXPECT_EQ(resources(Module(Module::post).words(), c.entry), c.expected) << c.entry;
}

TEST(ResourcesTest, ACutModuleLosesBindingsWithoutReadingPastItsEnd) {
  const std::span<const std::uint32_t> whole = Module(Module::post).words();
  const std::size_t full = resources(whole, "tonemap_fragment").size();
  // Every prefix: at most the whole module's bindings, never a crash (sanitizer builds watch).
  for (std::size_t n = 0; n < whole.size(); n += 7) {
    std::vector<std::uint32_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_LE(resources(cut, "tonemap_fragment").size(), full) << n;
  }
}

}  // namespace
}  // namespace vey_render::shader
