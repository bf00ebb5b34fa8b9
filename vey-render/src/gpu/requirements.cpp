/*
 * Decides whether an adapter can run the renderer and what to ask the device for.
 * device_descriptor turns the rule table and the adapter's own limits into the requested limits,
 * then lists every required feature and limit the adapter fails. Any entry in those lists makes
 * the list the result, and only an adapter without gaps gets a request. The display functions turn
 * an adapter or its gaps into one line of text.
 */
#include "vey-render/src/gpu/requirements.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

namespace vey_render::gpu {

namespace {

using vk::Feature;
using vk::Limit;

constexpr std::array kRequiredFeatures{
    Feature::TextureBindingArray,
    Feature::SampledTextureAndStorageBufferArrayNonUniformIndexing,
    Feature::TextureCompressionBc,
};

constexpr std::uint64_t kMib = 1024 * 1024;

// How a limit's request follows from the adapter's value: a fixed value, or that value at least.
struct Rule {
  Limit limit;
  std::uint64_t required;
  // True asks for the adapter's own value where it lies above `required`.
  bool adapter_when_larger = false;
};

// Every limit not listed here is requested as 0 (the renderer does not use it).
constexpr std::array kRules{
    Rule{Limit::max_texture_dimension_1d, 8192},
    Rule{Limit::max_texture_dimension_2d, 8192, true},
    Rule{Limit::max_texture_dimension_3d, 2048},
    Rule{Limit::max_texture_array_layers, 256},
    Rule{Limit::max_bind_groups, 4},
    Rule{Limit::max_bind_groups_plus_vertex_buffers, 24},
    Rule{Limit::max_bindings_per_bind_group, 1000},
    Rule{Limit::max_dynamic_uniform_buffers_per_pipeline_layout, 8},
    Rule{Limit::max_dynamic_storage_buffers_per_pipeline_layout, 4},
    Rule{Limit::max_sampled_textures_per_shader_stage, 16},
    Rule{Limit::max_samplers_per_shader_stage, 16},
    Rule{Limit::max_storage_buffers_per_shader_stage, 16},
    Rule{Limit::max_storage_textures_per_shader_stage, 4},
    Rule{Limit::max_uniform_buffers_per_shader_stage, 12},
    Rule{Limit::max_binding_array_elements_per_shader_stage, 1024},
    Rule{Limit::max_uniform_buffer_binding_size, 65536},
    Rule{Limit::max_storage_buffer_binding_size, 128 * kMib, true},
    Rule{Limit::max_vertex_buffers, 8},
    Rule{Limit::max_buffer_size, 256 * kMib, true},
    Rule{Limit::max_vertex_attributes, 16},
    Rule{Limit::max_vertex_buffer_array_stride, 2048},
    Rule{Limit::max_inter_stage_shader_variables, 16},
    Rule{Limit::min_uniform_buffer_offset_alignment, 256},
    Rule{Limit::min_storage_buffer_offset_alignment, 256},
    Rule{Limit::max_color_attachments, 8},
    Rule{Limit::max_color_attachment_bytes_per_sample, 32},
    Rule{Limit::max_compute_workgroup_storage_size, 16384},
    Rule{Limit::max_compute_invocations_per_workgroup, 256},
    Rule{Limit::max_compute_workgroup_size_x, 256},
    Rule{Limit::max_compute_workgroup_size_y, 256},
    Rule{Limit::max_compute_workgroup_size_z, 64},
    Rule{Limit::max_compute_workgroups_per_dimension, 65535},
    Rule{Limit::max_non_sampler_bindings, 1000000},
    Rule{Limit::max_buffers_and_acceleration_structures_per_shader_stage, 28},
};

// Takes the fixed value, or for the rules marked adapter_when_larger the larger of it and the
// adapter's. An adapter offering 16384 for 2D textures has 16384 requested; one offering 4096
// still has 8192 requested, so that device_descriptor compares its 4096 with what the renderer
// needs.
vk::Limits requested_limits(const vk::Limits& offered) {
  vk::Limits limits;
  for (const Rule& rule : kRules) {
    limits[rule.limit] = rule.adapter_when_larger ? std::max(rule.required, offered[rule.limit]) : rule.required;
  }
  return limits;
}

}  // namespace

AdapterSummary AdapterSummary::of(const vk::AdapterInfo& info) {
  return {info.name, std::string(vk::display(info.backend)), info.driver, info.driver_info};
}

std::string display(const AdapterSummary& s) {
  std::string text;
  for (const std::string* field : {&s.name, &s.backend, &s.driver, &s.driver_info}) {
    // Skipped fields leave no stray separator: a name "A", no backend and a driver "B" give "A,
    // B".
    if (field->empty()) continue;
    if (!text.empty()) text += ", ";
    text += *field;
  }
  return text;
}

std::string display(const Missing& missing) {
  std::string text;
  auto add = [&](const std::string& part) {
    if (!text.empty()) text += ", ";
    text += part;
  };
  for (const auto& f : missing.features) add(f);
  for (const auto& l : missing.limits) add(fmt::format("{} (needs {}, has {})", l.name, l.required, l.offered));
  return text;
}

AdapterProfile AdapterProfile::of(const vk::Adapter& adapter) {
  return {adapter.info(), adapter.features(), adapter.limits()};
}

std::expected<vk::DeviceDescriptor, Missing> device_descriptor(const AdapterProfile& adapter) {
  const vk::Limits limits = requested_limits(adapter.limits);
  Missing missing;
  // Walks the features by number, so that the missing ones come out in the API's order and not in
  // that of kRequiredFeatures.
  for (std::size_t i = 0; i < vk::kFeatureCount; ++i) {
    const auto f = static_cast<Feature>(i);
    if (std::ranges::find(kRequiredFeatures, f) != kRequiredFeatures.end() && !adapter.features.contains(f)) {
      missing.features.emplace_back(vk::name(f));
    }
  }
  // Goes on past the first gap, so that the player learns of all of them at once.
  for (const Limit l : vk::all_limits()) {
    if (!vk::satisfies(l, adapter.limits[l], limits[l])) {
      missing.limits.push_back({std::string(vk::name(l)), limits[l], adapter.limits[l]});
    }
  }
  if (!missing.features.empty() || !missing.limits.empty()) return std::unexpected(std::move(missing));

  vk::DeviceDescriptor request;
  for (const Feature f : kRequiredFeatures) request.required_features.insert(f);
  // Optional features: their absence is not reported, so code that uses them has to ask the device
  // first.
  for (const Feature f : {Feature::PipelineCache, Feature::TimestampQuery}) {
    if (adapter.features.contains(f)) request.required_features.insert(f);
  }
  // Modules go to the driver untranslated only where the driver speaks their language.
  if (adapter.info.backend == vk::Backend::Vulkan && adapter.features.contains(Feature::SpirvShaderPassthrough)) {
    request.required_features.insert(Feature::SpirvShaderPassthrough);
  }
  // The same values that were checked above, so the request asks for no limit the adapter was
  // found to fail.
  request.required_limits = limits;
  return request;
}

}  // namespace vey_render::gpu
