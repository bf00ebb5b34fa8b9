// The renderer's reasons for refusing a scene reach the picture's failure report unchanged.
#include "vey-client/src/play/picture/gpu_scenes.hpp"

#include <gtest/gtest.h>

#include "vey-common/src/error/json.hpp"

namespace vey_client::play::picture {
namespace {

TEST(GpuScenes, TheRenderersRefusalsReportAsThePicturesWithTheSameJson) {
  using Render = vey_render::scene::OpenSceneError;
  // The two refusals differ in payload: one nests a subsystem and a byte count, the other a name.
  // The name is dereferenced unchecked, so it must be one that `make` accepts.
  const std::array<Render, 2> refusals{
      Render{Render::OutOfBudget{{vey_render::memory::Subsystem::Mesh, vey_render::quality::Bytes{896}}}},
      Render{Render::RockKindMissing{*vey_protocol::AssetName::make("basalt")}}};
  // Entry i belongs to refusal i. The comparison is on text, so key order counts: `requested`
  // precedes `subsystem`.
  const std::array<const char*, 2> json{R"({"OutOfBudget":{"requested":896,"subsystem":"Mesh"}})",
                                        R"({"RockKindMissing":{"name":"basalt"}})"};
  for (std::size_t i = 0; i < refusals.size(); ++i) {
    // Converted and original are held to one literal, so neither can drift alone.
    EXPECT_EQ(vey_common::error::json(picture_error(refusals[i])).dump(), json[i]);
    EXPECT_EQ(vey_common::error::json(refusals[i]).dump(), json[i]);
  }
}

}  // namespace
}  // namespace vey_client::play::picture
