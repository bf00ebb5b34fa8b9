#pragma once
// Test support for the overlay's kernels: a GPU test with the overlay pass made and every one of
// its pipelines built, and storage buffers filled from rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vey-render/src/overlay/pass.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::overlay::testing {

class OverlayPassTest : public vk::test::GpuMemoryTest {
 protected:
  void SetUp() override {
    GpuMemoryTest::SetUp();
    if (HasFatalFailure()) return;
    auto made = OverlayPass::make(context(), jobs_);
    ASSERT_TRUE(made);
    pass_.emplace(std::move(*made));
    vey_render::test::build_jobs(*device_, jobs_);
    ASSERT_TRUE(pass_->ready());
  }

  // A storage buffer holding `rows` (at least 16 bytes, so that an empty table still binds).
  template <class T>
  vk::Buffer storage(const char* label, const std::vector<T>& rows) {
    const std::uint64_t size = std::max<std::uint64_t>(16, rows.size() * sizeof(T));
    auto buffer = device_->create_buffer({label, size, vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst});
    if (!rows.empty()) device_->queue().write_buffer(buffer, 0, std::as_bytes(std::span(rows)));
    return buffer;
  }

  pass::Jobs jobs_;
  std::optional<OverlayPass> pass_;
};

}  // namespace vey_render::overlay::testing
