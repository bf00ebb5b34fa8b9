// The failures of setting the GPU up: their words for a notice, their JSON and debug forms.
#include "vey-render/src/vk/setup_error.hpp"

#include <gtest/gtest.h>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"

namespace vey_render::vk {
namespace {

// Takes each sample setup error through its two written forms: the sentence shown to a user and
// the compact JSON. Both are compared as exact text, so wording, spacing and key order all count.
// An error without fields, such as NoLoader, becomes a bare JSON string, while the others become
// an object tagged with the variant's name.
TEST(SetupError, WordsJsonAndDebugFormsNameTheFields) {
  const struct {
    SetupError error;
    std::string_view words;
    std::string_view json;
  } cases[] = {
      {setup_error::NoLoader{}, "no Vulkan loader", R"("NoLoader")"},
      {setup_error::InstanceRefused{-9}, "vkCreateInstance failed (-9)", R"({"InstanceRefused":{"result":-9}})"},
      {setup_error::NoPresentingAdapter{2}, "none of the 2 Vulkan adapters can present to the window",
       R"({"NoPresentingAdapter":{"adapters":2}})"},
      {setup_error::LimitShort{Limit::max_bind_groups, 4, 8}, "the adapter's max_bind_groups is 4, 8 was requested",
       R"({"LimitShort":{"limit":"max_bind_groups","offered":4,"requested":8}})"},
      {setup_error::MissingFeature{Feature::TextureCompressionBc}, "the adapter lacks the feature TEXTURE_COMPRESSION_BC",
       R"({"MissingFeature":{"feature":"TEXTURE_COMPRESSION_BC"}})"},
      {setup_error::SurfaceRefused{"no window"}, "the window's Vulkan surface could not be made: no window",
       R"({"SurfaceRefused":{"reason":"no window"}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display(c.error), c.words);
    EXPECT_EQ(vey_common::error::compact(vey_common::error::json(c.error)), c.json);
  }
  // In the debug form the limit's name stands without quotes, whereas the JSON above writes it as
  // a string. The variant's name appears once, with no wrapper for SetupError.
  EXPECT_EQ(vey_common::error::debug_text(SetupError(setup_error::LimitShort{Limit::max_bind_groups, 4, 8})),
            "LimitShort { limit: max_bind_groups, offered: 4, requested: 8 }");
}

}  // namespace
}  // namespace vey_render::vk
