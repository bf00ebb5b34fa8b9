#pragma once
// Features and limits of the GPU layer, named as the portable GPU API names them.
//
// `Limit` lists every limit in one fixed order (the order in which the device requirements check
// them); `Limits` holds one unsigned 64-bit value per limit. Most limits are maxima; the two
// alignments (`is_alignment`) are minima, where a smaller value is the better one.
//
//   Limits offered = adapter.limits();
//   if (offered[Limit::max_texture_dimension_2d] < 8192) …
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vey_render::vk {

// Features in the API's own order. Only the ones the renderer asks about are listed.
enum class Feature : std::uint8_t {
  TextureBindingArray,
  SampledTextureAndStorageBufferArrayNonUniformIndexing,
  TextureCompressionBc,
  PipelineCache,
  TimestampQuery,
  SpirvShaderPassthrough,
};
inline constexpr std::size_t kFeatureCount = 6;

// The API's stable upper-case name of a feature.
[[nodiscard]] std::string_view name(Feature feature);

// A set of features.
class Features {
 public:
  constexpr Features() = default;
  [[nodiscard]] constexpr bool contains(Feature f) const { return (bits_ >> static_cast<unsigned>(f)) & 1u; }
  constexpr Features& insert(Feature f) {
    bits_ |= 1u << static_cast<unsigned>(f);
    return *this;
  }
  constexpr Features& erase(Feature f) {
    bits_ &= ~(1u << static_cast<unsigned>(f));
    return *this;
  }
  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }
  friend constexpr bool operator==(Features, Features) = default;

 private:
  std::uint32_t bits_ = 0;
};

enum class Limit : std::uint8_t {
  max_texture_dimension_1d,
  max_texture_dimension_2d,
  max_texture_dimension_3d,
  max_texture_array_layers,
  max_bind_groups,
  max_bind_groups_plus_vertex_buffers,
  max_bindings_per_bind_group,
  max_dynamic_uniform_buffers_per_pipeline_layout,
  max_dynamic_storage_buffers_per_pipeline_layout,
  max_sampled_textures_per_shader_stage,
  max_samplers_per_shader_stage,
  max_storage_buffers_per_shader_stage,
  max_storage_textures_per_shader_stage,
  max_uniform_buffers_per_shader_stage,
  max_binding_array_elements_per_shader_stage,
  max_binding_array_acceleration_structure_elements_per_shader_stage,
  max_binding_array_sampler_elements_per_shader_stage,
  max_uniform_buffer_binding_size,
  max_storage_buffer_binding_size,
  max_vertex_buffers,
  max_buffer_size,
  max_vertex_attributes,
  max_vertex_buffer_array_stride,
  max_inter_stage_shader_variables,
  min_uniform_buffer_offset_alignment,
  min_storage_buffer_offset_alignment,
  max_color_attachments,
  max_color_attachment_bytes_per_sample,
  max_compute_workgroup_storage_size,
  max_compute_invocations_per_workgroup,
  max_compute_workgroup_size_x,
  max_compute_workgroup_size_y,
  max_compute_workgroup_size_z,
  max_compute_workgroups_per_dimension,
  max_immediate_size,
  max_non_sampler_bindings,
  max_task_workgroup_total_count,
  max_task_workgroups_per_dimension,
  max_task_invocations_per_workgroup,
  max_task_invocations_per_dimension,
  max_task_payload_size,
  max_mesh_workgroup_total_count,
  max_mesh_workgroups_per_dimension,
  max_mesh_invocations_per_workgroup,
  max_mesh_invocations_per_dimension,
  max_mesh_output_vertices,
  max_mesh_output_primitives,
  max_mesh_output_layers,
  max_mesh_multiview_view_count,
  max_blas_primitive_count,
  max_blas_geometry_count,
  max_tlas_instance_count,
  max_acceleration_structures_per_shader_stage,
  max_buffers_and_acceleration_structures_per_shader_stage,
  max_multiview_view_count,
  max_ray_dispatch_count,
  max_ray_recursion_depth,
};
inline constexpr std::size_t kLimitCount = 57;

// The lower snake-case name of a limit, as the API spells it.
[[nodiscard]] std::string_view name(Limit limit);

// True for the two offset alignments, which are minimums.
[[nodiscard]] constexpr bool is_alignment(Limit limit) {
  return limit == Limit::min_uniform_buffer_offset_alignment || limit == Limit::min_storage_buffer_offset_alignment;
}

class Limits {
 public:
  [[nodiscard]] constexpr std::uint64_t operator[](Limit l) const { return values_[static_cast<std::size_t>(l)]; }
  [[nodiscard]] constexpr std::uint64_t& operator[](Limit l) { return values_[static_cast<std::size_t>(l)]; }
  friend constexpr bool operator==(const Limits&, const Limits&) = default;

 private:
  std::array<std::uint64_t, kLimitCount> values_{};
};

// Every limit, in order, for loops over all of them.
[[nodiscard]] constexpr std::array<Limit, kLimitCount> all_limits() {
  std::array<Limit, kLimitCount> all{};
  for (std::size_t i = 0; i < kLimitCount; ++i) all[i] = static_cast<Limit>(i);
  return all;
}

// True when `offered` satisfies `wanted` for this limit (at least as large, or for an alignment at
// most as large).
[[nodiscard]] constexpr bool satisfies(Limit l, std::uint64_t offered, std::uint64_t wanted) {
  return is_alignment(l) ? offered <= wanted : offered >= wanted;
}

}  // namespace vey_render::vk
