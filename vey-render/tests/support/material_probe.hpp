#pragma once
// Reads the material binding as the mesh programs see it, through one of its bind groups: the
// sampled texels of slots or of one level of one slot, and the first material rows as words.
#include <algorithm>
#include <array>
#include <cstdint>

#include "vey-render/src/material/material.hpp"
#include "vey-render/tests/support/gpu_test.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::material::probing {

// Level 0 of slots 0…count−1 instead of one slot's level.
inline constexpr std::uint32_t kEverySlot = 0xFFFFFFFFu;

// What the probe program wrote: `count` vec4 texels, then `row_words` words of the rows.
struct ProbeBuffers {
  vk::Buffer sampled;
  vk::Buffer rows;
};

// Submits the probe program over `group`: `count` texels of level `level` (width × height) of
// `slot`, or level 0 of slots 0…count−1 with `kEverySlot`; and the first `row_words` of the rows.
inline ProbeBuffers dispatch_probe(const vk::Device& device, const Materials& materials, std::size_t group,
                                   std::uint32_t slot, std::uint32_t level, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t count, std::uint32_t row_words) {
  namespace vk = vey_render::vk;
  auto probe_layout = device.create_bind_group_layout({"probe",
                                                       {{0, vk::BindingType::Uniform, false},
                                                        {1, vk::BindingType::Storage, false},
                                                        {2, vk::BindingType::Storage, false}}});
  const std::array layouts{materials.layout(), probe_layout};
  auto pipeline = device.create_compute_pipeline(
      {"probe", device.create_pipeline_layout("probe", layouts),
       device.create_shader_module("probe", vey_render_test_shaders::materials_comp()), "main"});
  auto params = device.create_buffer({"probe params", 32, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
  const std::array<std::uint32_t, 8> words{slot, level, width, height, count, row_words, 0, 0};
  device.queue().write_buffer(params, 0, vk::test::bytes_of(words));
  auto sampled = device.create_buffer(
      {"sampled", std::uint64_t{count} * 16 + 16, vk::BufferUsage::kStorage | vk::BufferUsage::kCopySrc});
  auto copied = device.create_buffer(
      {"row words", std::uint64_t{row_words} * 4 + 4, vk::BufferUsage::kStorage | vk::BufferUsage::kCopySrc});
  auto own = device.create_bind_group({"probe", probe_layout, {{0, params, 0, {}}, {1, sampled, 0, {}}, {2, copied, 0, {}}}});
  auto encoder = device.create_command_encoder("probe");
  auto pass = encoder.begin_compute_pass("probe");
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, materials.group(group));
  pass.set_bind_group(1, own);
  pass.dispatch((std::max(count, row_words) + 63) / 64);
  pass.end();
  device.queue().submit(encoder.finish());
  return {std::move(sampled), std::move(copied)};
}

}  // namespace vey_render::material::probing
