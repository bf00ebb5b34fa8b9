// The serialised forms of the GPU build's and the frame's errors, as failure reports carry them:
// externally tagged by variant, with every field under its name.
#include <gtest/gtest.h>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-render/src/gpu/build_error.hpp"
#include "vey-render/src/gpu/frame.hpp"

namespace vey_render::gpu {
namespace {

using vey_common::error::json;

// Compares the JSON of GPU build errors and frame errors with literal text, one table row per
// error. Shared sample values for the adapter summary and the exceeded budget go into several
// rows, and the adapter's JSON is spliced into the expected strings, so a changed field there must
// be changed in both constants. Both sides are compared as parsed JSON values, so spacing in the
// expected text does not matter. The debug text serves as the failure message and is itself
// checked once at the end.
const AdapterSummary kLavapipe{"llvmpipe", "vulkan", "llvmpipe", "Mesa 25"};
const memory::OutOfBudget kSceneTarget{memory::Subsystem::Targets, quality::Bytes{7372800}};
constexpr const char* kLavapipeJson =
    R"({"name":"llvmpipe","backend":"vulkan","driver":"llvmpipe","driver_info":"Mesa 25"})";

TEST(GpuBuildErrorForm, EachVariantIsTaggedWithItsFieldsInOrder) {
  // An absent adapter is written as null, not left out. Nested variants each add their own tag: a
  // driver's refusal of memory reads OutOfMemory, failure, Gpu, OutOfMemory, source, where the
  // outer OutOfMemory is the build error and the inner one its cause.
  const struct {
    GpuBuildError error;
    std::string json;
  } cases[] = {
      {build_error::NoDevice{std::nullopt, "no adapter"}, R"({"NoDevice":{"adapter":null,"error":"no adapter"}})"},
      {build_error::NoDevice{kLavapipe, "refused"},
       std::string(R"({"NoDevice":{"adapter":)") + kLavapipeJson + R"(,"error":"refused"}})"},
      {build_error::Unsupported{kLavapipe, Missing{{"timestamp_query"}, {{"max_bind_groups", 8, 4}}}},
       std::string(R"({"Unsupported":{"adapter":)") + kLavapipeJson +
           R"(,"missing":{"features":["timestamp_query"],"limits":[{"name":"max_bind_groups","required":8,"offered":4}]}}})"},
      {build_error::NoSurfaceFormat{kLavapipe}, std::string(R"({"NoSurfaceFormat":{"adapter":)") + kLavapipeJson + "}}"},
      {build_error::OutOfMemory{kLavapipe, fit_failure::OverBudget{kSceneTarget}},
       std::string(R"({"OutOfMemory":{"adapter":)") + kLavapipeJson +
           R"(,"failure":{"OverBudget":{"subsystem":"Targets","requested":7372800}}}})"},
      {build_error::OutOfMemory{kLavapipe, fit_failure::Gpu{OutOfMemory{"vkAllocateMemory: out of device memory"}}},
       std::string(R"({"OutOfMemory":{"adapter":)") + kLavapipeJson +
           R"(,"failure":{"Gpu":{"OutOfMemory":{"source":"vkAllocateMemory: out of device memory"}}}}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json(c.error), vey_common::error::Json::parse(c.json)) << vey_common::error::debug_text(c.error);
  }
}

TEST(FrameErrorForm, EachVariantCarriesItsCause) {
  // The Pipeline and Surface causes put their fields directly under the variant's tag. A Gpu cause
  // is a variant itself, so its own tag, such as DeviceLost, stands in between.
  const struct {
    FrameError error;
    std::string json;
  } cases[] = {
      {frame_error::Pipeline{{"sky", "no entry point"}}, R"({"Pipeline":{"label":"sky","error":"no entry point"}})"},
      {frame_error::Gpu{DeviceLost{LostReason::Unknown, "gone"}},
       R"({"Gpu":{"DeviceLost":{"reason":"Unknown","message":"gone"}}})"},
      {frame_error::Gpu{OverBudget{kSceneTarget}}, R"({"Gpu":{"OverBudget":{"subsystem":"Targets","requested":7372800}}})"},
      {frame_error::Surface{{"the window is gone"}}, R"({"Surface":{"error":"the window is gone"}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json(c.error), vey_common::error::Json::parse(c.json)) << vey_common::error::debug_text(c.error);
  }
  // Unlike the JSON, the debug text also names the type of the cause inside the variant, here
  // SurfaceRepairFailed.
  EXPECT_EQ(vey_common::error::debug_text(FrameError{frame_error::Surface{{"gone"}}}),
            R"(Surface(SurfaceRepairFailed { error: "gone" }))");
}

}  // namespace
}  // namespace vey_render::gpu
