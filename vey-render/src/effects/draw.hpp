#pragma once
// The draw pipelines of the effects pass, in job order: the depth resolve, then the six soft
// draws. Each is a triangle list without culling, depth state or vertex buffers, one sample, all
// channels written, drawn from the "effects" module's entry points. The soft draws write alpha 0:
// a maximum blend keeps, per channel, the brighter of the effect and the scene; shields add.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-render/src/vk/device.hpp"

namespace vey_render::effects {

enum class Draw : std::uint8_t { depth_resolve, ribbons, plumes, thrusters, beams, blasts, shields };
inline constexpr std::size_t kDrawCount = 7;

enum class Blend : std::uint8_t { none, maximum, add };

struct DrawEntry {
  std::string_view label;
  std::string_view vertex;
  std::string_view fragment;
  vk::TextureFormat format;
  Blend blend;
};

inline constexpr std::array<DrawEntry, kDrawCount> kDraws{{
    {"effects depth resolve", "depth_resolve_vs", "depth_resolve_fs", vk::TextureFormat::R32Float, Blend::none},
    {"ribbons", "ribbon_vs", "ribbon_fs", vk::TextureFormat::Rgba16Float, Blend::maximum},
    {"plumes", "plume_vs", "plume_fs", vk::TextureFormat::Rgba16Float, Blend::maximum},
    {"thrusters", "thruster_vs", "thruster_fs", vk::TextureFormat::Rgba16Float, Blend::maximum},
    {"beams", "beam_vs", "beam_fs", vk::TextureFormat::Rgba16Float, Blend::maximum},
    {"blasts", "blast_vs", "blast_fs", vk::TextureFormat::Rgba16Float, Blend::maximum},
    {"shields", "shield_vs", "shield_fs", vk::TextureFormat::Rgba16Float, Blend::add},
}};

[[nodiscard]] constexpr const DrawEntry& draw_entry(Draw d) { return kDraws[static_cast<std::size_t>(d)]; }

// Vertices a ribbon instance draws (40 segments of three six-vertex capsules), and a plume's or a
// thruster's (one capsule).
inline constexpr std::uint32_t kRibbonVertices = 720;
inline constexpr std::uint32_t kCapsuleVertices = 6;
// Instances of the ring draws: every beam ring row, every blast ring row, and the shields over
// the blast rows then the beam rows.
inline constexpr std::uint32_t kBeamInstances = 4096;
inline constexpr std::uint32_t kBlastInstances = 8192;
inline constexpr std::uint32_t kShieldInstances = kBlastInstances + kBeamInstances;

}  // namespace vey_render::effects
