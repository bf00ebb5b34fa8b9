#pragma once
// The descriptor bindings an entry point of a SPIR-V module reads or writes: what a pipeline
// layout must hold for the driver to take the pipeline. A driver may crash on a pipeline whose
// layout lacks a binding the program uses rather than report it, so tests that make every entry
// point lay their layouts out from this.
//
//   for (const Resource& r : resources(module.words(), "exposure_histogram")) …  // {1, 3, Storage, 1}
//
// Like the walker it builds on, it trusts nothing in the words: ids out of range, missing types
// and truncated instructions only leave a binding out or give it the kind `Unknown`.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vey_render::shader {

enum class ResourceKind : std::uint8_t { Uniform, Storage, SampledTexture, Sampler, Unknown };

struct Resource {
  std::uint32_t set = 0;
  std::uint32_t binding = 0;
  ResourceKind kind = ResourceKind::Unknown;
  // Elements of a binding array; 0 for an array without a length (the layout chooses it).
  std::uint32_t count = 1;
  friend bool operator==(const Resource&, const Resource&) = default;
};

// The bindings on the interface of the entry point named `entry_point` (SPIR-V 1.4 and later list
// every global an entry point uses there), ordered by set and binding; empty when the module has no
// such entry point.
[[nodiscard]] std::vector<Resource> resources(std::span<const std::uint32_t> module, std::string_view entry_point);

}  // namespace vey_render::shader
