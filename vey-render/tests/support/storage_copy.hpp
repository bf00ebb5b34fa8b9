#pragma once
// A storage table's copy, made on the GPU into a buffer that can be read back, for tables made
// without copy-source usage:
//
//   const auto bytes = read(storage_copy(*device_, table), 0, table.size());
#include <array>
#include <optional>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/tests/support/gpu_test.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::vk::test {

// `bytes` (none: the whole table) limits the copy to the table's first bytes, for tables too large
// for one dispatch.
inline Buffer storage_copy(const Device& device, const Buffer& table, std::optional<std::uint64_t> bytes = {}) {
  const std::uint64_t size = bytes.value_or(table.size());
  auto copy = device.create_buffer({"table copy", size, kStorage});
  auto layout = device.create_bind_group_layout(
      {"copy words", {{0, BindingType::ReadOnlyStorage, false}, {1, BindingType::Storage, false}}});
  const std::array layouts{layout};
  auto pipeline = device.create_compute_pipeline(
      {"copy words", device.create_pipeline_layout("copy words", layouts),
       device.create_shader_module("copy words", vey_render_test_shaders::copy_words_comp()), "main"});
  auto group = device.create_bind_group({"copy words", layout, {{0, table, 0, size}, {1, copy, 0, {}}}});
  auto encoder = device.create_command_encoder("copy words");
  auto pass = encoder.begin_compute_pass("copy words");
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, group);
  pass.dispatch(static_cast<std::uint32_t>((size / 4 + 63) / 64));
  pass.end();
  device.queue().submit(encoder.finish());
  return copy;
}

}  // namespace vey_render::vk::test
