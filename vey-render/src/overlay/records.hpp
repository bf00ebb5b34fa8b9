#pragma once
// The rows the overlay pass writes for its GPU programs and that they read: the 240-byte
// "overlay params", a 64-byte mark and a 64-byte glyph quad, little-endian, fields in order.
#include <array>
#include <bit>
#include <cstdint>

#include "vey-render/src/vk/texture_format.hpp"

namespace vey_render::overlay {

// Mark kinds (head word bits 0-7).
enum class MarkKind : std::uint8_t { Segment = 0, Arc = 1, Shape = 2, Ring = 3 };

// Mark flags (head word bits 8-15); bits 0-2 are a style's own flags.
namespace mark_flag {
inline constexpr std::uint32_t kDashed = 1u << 0;
inline constexpr std::uint32_t kNeverDimmed = 1u << 1;
inline constexpr std::uint32_t kPulsing = 1u << 2;
inline constexpr std::uint32_t kFilled = 1u << 3;
inline constexpr std::uint32_t kBlinking = 1u << 4;
inline constexpr std::uint32_t kShortDashes = 1u << 5;
}  // namespace mark_flag

// A style record as the params and items carry it: colour, width, flags (bits 0-2), zero.
struct StyleRow {
  std::uint32_t rgba = 0;
  float width = 0.0f;
  std::uint32_t flags = 0;
  std::uint32_t zero = 0;
};

struct OverlayParams {
  std::array<std::uint32_t, 8> target{};  // an `Anchor`; zero when there is none
  std::array<StyleRow, 3> styles{};       // own, friendly, enemy
  std::array<float, 4> viewport{};        // the view's rectangle in overlay pixels
  std::array<float, 4> depth_rect{};      // the view's rectangle in the depth texture, texels
  std::int32_t owner = -1;
  std::uint32_t team = 0;
  std::uint32_t ship_rows = 0;
  std::uint32_t item_count = 0;
  std::uint32_t class_rows = 0;
  std::uint32_t switches = 0;
  float leader_time = 0.0f;
  float animation_time = 0.0f;
  std::uint32_t mark_capacity = 0;
  std::uint32_t srgb = 0;
  std::uint32_t chain_rows = 0;
  float pixel_scale = 1.0f;
  std::array<std::array<float, 4>, 5> planes{};
};
static_assert(sizeof(OverlayParams) == 240);

struct MarkRow {
  std::uint32_t head = 0;  // kind | flags << 8 | quads << 16
  std::uint32_t rgba = 0;
  float width = 0.0f;
  float reach = 0.0f;
  std::array<float, 4> p{};  // P and a
  std::array<float, 4> q{};  // Q and b
  std::array<float, 4> r{};  // R and c
};
static_assert(sizeof(MarkRow) == 64);

[[nodiscard]] constexpr std::uint32_t mark_head(MarkKind kind, std::uint32_t flags, std::uint32_t quads) {
  return static_cast<std::uint32_t>(kind) | (flags & 0xFFu) << 8 | quads << 16;
}
// A u32 carried in a float field of a mark (the shape's first point and count).
[[nodiscard]] constexpr float word_as_float(std::uint32_t word) { return std::bit_cast<float>(word); }

struct GlyphQuad {
  std::array<float, 3> position{};  // camera-relative, m
  float radius = 0.0f;
  std::array<float, 2> offset{};  // top-left from the projected position, overlay pixels
  std::array<float, 2> size{};
  std::array<float, 4> atlas{};  // texels: left, top, right, bottom
  std::uint32_t rgba = 0;
  std::uint32_t flags = 0;  // bit 0: solid, no atlas
  std::uint32_t spare[2]{};
};
static_assert(sizeof(GlyphQuad) == 64);

// True for the colour formats that store sRGB: the overlay converts its colours to linear there.
[[nodiscard]] constexpr bool stores_srgb(vk::TextureFormat format) {
  using F = vk::TextureFormat;
  return format == F::Rgba8UnormSrgb || format == F::Bgra8UnormSrgb || format == F::Bc1RgbaUnormSrgb ||
         format == F::Bc7RgbaUnormSrgb;
}

}  // namespace vey_render::overlay
