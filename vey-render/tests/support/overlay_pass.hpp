#pragma once
// Test support for the overlay pass: a GPU test with the pass made (`OverlayPassTest`) or made with
// every one of its pipelines built (`BuiltOverlayPassTest`).
#include <gtest/gtest.h>

#include "vey-render/src/overlay/pass.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"

namespace vey_render::overlay::testing {

class OverlayPassTest : public vey_render::test::GpuPassTest<OverlayPass> {
 protected:
  // A test may fake the device's memory figures; the next one starts from the real ones.
  void TearDown() override {
    if (device_) vk::testing::real_memory_figures(*device_);
    GpuPassTest::TearDown();
  }
};

class BuiltOverlayPassTest : public OverlayPassTest {
 protected:
  void SetUp() override {
    OverlayPassTest::SetUp();
    if (HasFatalFailure()) return;
    build_pipelines();
  }
};

}  // namespace vey_render::overlay::testing
