/*
 * Pins the exact text of install errors in their JSON and debug forms, so that renaming a variant
 * or field shows up as a failed comparison.
 */
#include "vey-render/src/assets/install_error.hpp"

#include <gtest/gtest.h>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"

namespace vey_render::assets {
namespace {

TEST(InstallError, JsonIsExternallyTaggedByVariantName) {
  const auto gun = *vey_protocol::AssetName::make("gun");
  struct Case {
    InstallError error;
    const char* json;
  };
  // A variant without fields is a bare string, the others an object under the variant's name.
  // Sizes become two-element arrays, and keys are sorted, so `free` precedes `needed`.
  const Case cases[] = {
      {{InstallError::TextureSlots{1, 0}}, R"({"TextureSlots":{"free":0,"needed":1}})"},
      {{InstallError::OutOfBudget{{memory::Subsystem::Textures, {4096}}}},
       R"({"OutOfBudget":{"requested":4096,"subsystem":"Textures"}})"},
      {{InstallError::RockMaterialMissing{}}, R"("RockMaterialMissing")"},
      {{InstallError::TurretModelMissing{gun}}, R"({"TurretModelMissing":{"model":"gun"}})"},
      {{InstallError::MissileModelMissing{gun}}, R"({"MissileModelMissing":{"model":"gun"}})"},
      {{InstallError::SkySize{{8192, 4096}, {64, 32}}}, R"({"SkySize":{"expected":[8192,4096],"found":[64,32]}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(vey_common::error::json(c.error).dump(), c.json);
  // The debug form keeps `needed` before `free` and wraps the variant in the type's name.
  EXPECT_EQ(vey_common::error::debug_text(InstallError{InstallError::TextureSlots{1, 0}}),
            "InstallError(TextureSlots { needed: 1, free: 0 })");
}

}  // namespace
}  // namespace vey_render::assets
