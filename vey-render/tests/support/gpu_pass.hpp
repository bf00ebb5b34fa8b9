#pragma once
// A GPU test around one pass: the device under the validation layer and its memory line
// (`GpuMemoryTest`), the pass made with its pipeline jobs queued, and the buffers a test fills to
// bind to the pass's groups.
//
//   class RoundsPassTest : public test::GpuPassTest<RoundsPass> {
//     void SetUp() override { GpuPassTest::SetUp(); if (HasFatalFailure()) return; build_pipelines(); }
//   };
//
// Read-backs are the device fixture's (`read`, `read_words`, `read_texture`); decoding and PNG
// dumps are in pixels.hpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::test {

template <class Pass>
class GpuPassTest : public vk::test::GpuMemoryTest {
 protected:
  explicit GpuPassTest(vk::TextureFormat surface_format = vk::TextureFormat::Bgra8UnormSrgb)
      : GpuMemoryTest(surface_format) {}

  // Makes the pass where `Pass::make` needs no more than the context and the jobs; a pass that
  // needs more is made by the test's own set-up through `make_pass`.
  void SetUp() override {
    GpuMemoryTest::SetUp();
    if (HasFatalFailure()) return;
    if constexpr (requires { Pass::make(std::declval<pass::ContextView>(), std::declval<pass::Jobs&>()); }) make_pass();
  }
  // `Pass::make(context(), extra…, jobs_)`.
  template <class... Extra>
  void make_pass(const Extra&... extra) {
    auto made = Pass::make(context(), extra..., jobs_);
    ASSERT_TRUE(made.has_value());
    pass_.emplace(std::move(*made));
  }
  // The pass goes before the device it was made on.
  void TearDown() override {
    pass_.reset();
    GpuMemoryTest::TearDown();
  }

  // Builds every pipeline the pass queued, here on the test's thread, with no validation error;
  // the pass is then ready.
  void build_pipelines() {
    device_->push_error_scope(vk::ErrorFilter::Validation);
    build_jobs(*device_, jobs_);
    const auto error = device_->pop_error_scope();
    EXPECT_FALSE(error) << error->description;
    ASSERT_TRUE(pass_->ready());
  }

  // A storage buffer holding `rows`; an empty table still gets a row's worth (and at least 16
  // bytes), so that it binds.
  template <class T>
  vk::Buffer storage_of(const char* label, const std::vector<T>& rows) {
    const std::uint64_t size = std::max({std::uint64_t{16}, std::uint64_t{sizeof(T)}, rows.size() * sizeof(T)});
    auto buffer = device_->create_buffer({label, size, vk::test::kStorage});
    if (!rows.empty()) device_->queue().write_buffer(buffer, 0, std::as_bytes(std::span(rows)));
    return buffer;
  }
  // A uniform buffer holding `value`.
  template <class T>
  vk::Buffer uniform_of(const char* label, const T& value) {
    auto buffer = device_->create_buffer({label, sizeof(T), vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
    device_->queue().write_buffer(buffer, 0, std::as_bytes(std::span(&value, 1)));
    return buffer;
  }

  pass::Jobs jobs_;
  std::optional<Pass> pass_;
};

}  // namespace vey_render::test
