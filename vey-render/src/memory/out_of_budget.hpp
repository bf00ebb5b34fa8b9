#pragma once
// The accounts of the memory line and its one refusal.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/quality/bytes.hpp"

namespace vey_render::memory {

// The renderer subsystem a GPU resource is counted against.
enum class Subsystem : std::uint8_t { Targets, Mesh, Textures, Sky, Post, Timing };
inline constexpr std::size_t kSubsystemCount = 6;

[[nodiscard]] constexpr std::string_view name(Subsystem s) {
  constexpr std::array<std::string_view, kSubsystemCount> kNames{"Targets", "Mesh", "Textures", "Sky", "Post", "Timing"};
  return kNames[static_cast<std::size_t>(s)];
}

inline auto describe(Subsystem s) { return vey_common::error::describing::unit_variant(name(s)); }

// A resource the memory line refused: its account and its size.
struct OutOfBudget {
  Subsystem subsystem = Subsystem::Targets;
  quality::Bytes requested;
  friend constexpr bool operator==(const OutOfBudget&, const OutOfBudget&) = default;
};

inline auto describe(const OutOfBudget& e) {
  using namespace vey_common::error::describing;
  return record("OutOfBudget", field("subsystem", e.subsystem), field("requested", e.requested));
}

}  // namespace vey_render::memory
