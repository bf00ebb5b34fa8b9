#pragma once
// The set-up of the GPU tests that make resources through the renderer's context view: the device
// of `GpuTest` (validation layer included), its memory line and the render settings.
//
//   class SkyTest : public vk::test::GpuMemoryTest {
//    protected:
//     void SetUp() override {
//       GpuMemoryTest::SetUp();
//       if (HasFatalFailure()) return;
//       … make what the test needs with context() …
//     }
//   };
//
// A test that draws for a surface of another format names it at construction; one that fakes the
// memory figures makes the line again afterwards (`memory_.emplace(memory::Memory::of(*device_))`).
#include <optional>

#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/quality/settings.hpp"
#include "vey-render/tests/support/gpu_test.hpp"

namespace vey_render::vk::test {

class GpuMemoryTest : public GpuTest {
 protected:
  explicit GpuMemoryTest(TextureFormat surface_format = TextureFormat::Bgra8UnormSrgb)
      : surface_format_(surface_format) {}

  void SetUp() override {
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    memory_.emplace(memory::Memory::of(*device_));
  }

  [[nodiscard]] pass::ContextView context() { return {*device_, *memory_, settings_, surface_format_}; }

  std::optional<memory::Memory> memory_;
  quality::RenderSettings settings_ = quality::RenderSettings::defaults();
  TextureFormat surface_format_;
};

}  // namespace vey_render::vk::test
