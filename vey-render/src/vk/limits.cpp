/*
 * Turns a feature or a limit into its fixed text name. Each enumerator's numeric value is used
 * directly as an index into a constant table, so the order of the names has to match the order of
 * the enumerators. Compile-time checks tie the table sizes to the last enumerators.
 */
#include "vey-render/src/vk/limits.hpp"

namespace vey_render::vk {

namespace {

// Indexed by the value of `Feature`: value 3 reads "PIPELINE_CACHE". A name missing from the list
// still compiles and leaves an empty view at the end, so insert each new name at its enumerator's
// position.
constexpr std::array<std::string_view, kFeatureCount> kFeatureNames{
    "TEXTURE_BINDING_ARRAY",
    "SAMPLED_TEXTURE_AND_STORAGE_BUFFER_ARRAY_NON_UNIFORM_INDEXING",
    "TEXTURE_COMPRESSION_BC",
    "PIPELINE_CACHE",
    "TIMESTAMP_QUERY",
    "SPIRV_SHADER_PASSTHROUGH",
};

// Same rule for `Limit`: value 4 reads "max_bind_groups". Swapping two lines swaps the names
// reported for two limits, with no compile error.
constexpr std::array<std::string_view, kLimitCount> kLimitNames{
    "max_texture_dimension_1d",
    "max_texture_dimension_2d",
    "max_texture_dimension_3d",
    "max_texture_array_layers",
    "max_bind_groups",
    "max_bind_groups_plus_vertex_buffers",
    "max_bindings_per_bind_group",
    "max_dynamic_uniform_buffers_per_pipeline_layout",
    "max_dynamic_storage_buffers_per_pipeline_layout",
    "max_sampled_textures_per_shader_stage",
    "max_samplers_per_shader_stage",
    "max_storage_buffers_per_shader_stage",
    "max_storage_textures_per_shader_stage",
    "max_uniform_buffers_per_shader_stage",
    "max_binding_array_elements_per_shader_stage",
    "max_binding_array_acceleration_structure_elements_per_shader_stage",
    "max_binding_array_sampler_elements_per_shader_stage",
    "max_uniform_buffer_binding_size",
    "max_storage_buffer_binding_size",
    "max_vertex_buffers",
    "max_buffer_size",
    "max_vertex_attributes",
    "max_vertex_buffer_array_stride",
    "max_inter_stage_shader_variables",
    "min_uniform_buffer_offset_alignment",
    "min_storage_buffer_offset_alignment",
    "max_color_attachments",
    "max_color_attachment_bytes_per_sample",
    "max_compute_workgroup_storage_size",
    "max_compute_invocations_per_workgroup",
    "max_compute_workgroup_size_x",
    "max_compute_workgroup_size_y",
    "max_compute_workgroup_size_z",
    "max_compute_workgroups_per_dimension",
    "max_immediate_size",
    "max_non_sampler_bindings",
    "max_task_workgroup_total_count",
    "max_task_workgroups_per_dimension",
    "max_task_invocations_per_workgroup",
    "max_task_invocations_per_dimension",
    "max_task_payload_size",
    "max_mesh_workgroup_total_count",
    "max_mesh_workgroups_per_dimension",
    "max_mesh_invocations_per_workgroup",
    "max_mesh_invocations_per_dimension",
    "max_mesh_output_vertices",
    "max_mesh_output_primitives",
    "max_mesh_output_layers",
    "max_mesh_multiview_view_count",
    "max_blas_primitive_count",
    "max_blas_geometry_count",
    "max_tlas_instance_count",
    "max_acceleration_structures_per_shader_stage",
    "max_buffers_and_acceleration_structures_per_shader_stage",
    "max_multiview_view_count",
    "max_ray_dispatch_count",
    "max_ray_recursion_depth",
};

// Stops the build when an enumerator is added after the last one without raising the count, which
// would let `name` read past the table. It compares sizes only, not the order or number of names.
static_assert(static_cast<std::size_t>(Limit::max_ray_recursion_depth) + 1 == kLimitCount);
static_assert(static_cast<std::size_t>(Feature::SpirvShaderPassthrough) + 1 == kFeatureCount);

}  // namespace

// The index is not range-checked, so `feature` must be a declared enumerator. The view points at a
// string literal and stays valid for the whole run.
std::string_view name(Feature feature) { return kFeatureNames[static_cast<std::size_t>(feature)]; }
std::string_view name(Limit limit) { return kLimitNames[static_cast<std::size_t>(limit)]; }

}  // namespace vey_render::vk
