#pragma once
// The installed kinds' tables on the GPU, which the cull pass reads: seven storage buffers made
// holding the rows of the kind tables (one zeroed row where a table is empty), counted under Mesh.
//
// | label          | row bytes | rows                      |
// |----------------|-----------|---------------------------|
// | "kind rows"    | 64        | one per kind, then the fallback kind |
// | "kind tiers"   | 8         | one per mesh tier of every kind |
// | "mount groups" | 16        | one per mount group       |
// | "model poses"  | 32        | one per model node pose   |
// | "mount arcs"   | 16        | one per mount arc         |
// | "effect kinds" | 128       | one per effect kind       |
// | "engines"      | 32        | one per engine            |
//
//   auto buffers = VEY_TRY(KindBuffers::make(context, tables));   // a refusal releases the rest
#include <expected>

#include "vey-render/src/assets/tables.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/pass/context_view.hpp"

namespace vey_render::mesh {

inline constexpr const char* kKindRowsLabel = "kind rows";
inline constexpr const char* kKindTiersLabel = "kind tiers";
inline constexpr const char* kMountGroupsLabel = "mount groups";
inline constexpr const char* kModelPosesLabel = "model poses";
inline constexpr const char* kMountArcsLabel = "mount arcs";
inline constexpr const char* kEffectKindsLabel = "effect kinds";
inline constexpr const char* kEnginesLabel = "engines";

struct KindBuffers {
  binding::TrackedBuffer kinds;
  binding::TrackedBuffer tiers;
  binding::TrackedBuffer groups;
  binding::TrackedBuffer poses;
  binding::TrackedBuffer arcs;
  binding::TrackedBuffer effects;
  binding::TrackedBuffer engines;

  [[nodiscard]] static std::expected<KindBuffers, memory::OutOfBudget> make(const pass::ContextView& context,
                                                                            const assets::tables::KindTables& tables);
};

}  // namespace vey_render::mesh
