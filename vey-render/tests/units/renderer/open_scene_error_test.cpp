// The scene opening's failures in their JSON and debug forms.
#include "vey-render/src/scene/open_error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"

namespace vey_render::scene {
namespace {

TEST(OpenSceneErrorTest, EachFailureSerialisesByItsName) {
  // The name has to pass AssetName::make, and value() makes the test fail loudly if it is refused.
  const OpenSceneError missing{OpenSceneError::RockKindMissing{vey_protocol::AssetName::make("rock-b").value()}};
  EXPECT_EQ(vey_common::error::json(missing), nlohmann::json::parse(R"({"RockKindMissing":{"name":"rock-b"}})"));
  // The budget error is nested inside the scene error, so its own fields are expected one level
  // below the failure's name.
  const OpenSceneError refused{
      OpenSceneError::OutOfBudget{memory::OutOfBudget{memory::Subsystem::Mesh, quality::Bytes{4096}}}};
  const auto json = vey_common::error::json(refused);
  // Must come before the lookup: json is const, and operator[] on a const object requires the key
  // to exist.
  ASSERT_TRUE(json.contains("OutOfBudget")) << json.dump();
  EXPECT_EQ(json["OutOfBudget"]["subsystem"], "Mesh");
  EXPECT_NE(vey_common::error::debug_text(missing).find("rock-b"), std::string::npos);
}

}  // namespace
}  // namespace vey_render::scene
