#pragma once
// What the quality governor watches and what it turns itself.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-common/src/error/describe.hpp"

namespace vey_client::play::governor {

// A resource whose cost the governor keeps under its limit: the frame's CPU time, each view's GPU
// time, and the GPU memory in use.
enum class Resource : std::uint8_t { Cpu, Gpu, Memory };
inline constexpr std::size_t kResourceCount = 3;
inline constexpr std::array<Resource, kResourceCount> kAllResources{Resource::Cpu, Resource::Gpu, Resource::Memory};

[[nodiscard]] constexpr std::string_view name(Resource r) {
  constexpr std::array<std::string_view, kResourceCount> kNames{"Cpu", "Gpu", "Memory"};
  return kNames[static_cast<std::size_t>(r)];
}
inline auto describe(Resource r) { return vey_common::error::describing::unit_variant(name(r)); }

namespace inner {
// The two levers the governor turns one level at a time, each with a window of the GPU time of
// the stages it acts on.
enum class Inner : std::uint8_t { MeshDistance, RenderScale };
inline constexpr std::size_t kInnerCount = 2;
inline constexpr std::array<Inner, kInnerCount> kAllInner{Inner::MeshDistance, Inner::RenderScale};
}  // namespace inner

}  // namespace vey_client::play::governor
