// The graphics level the player picks, and the quality each level draws with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/face/quality.hpp"

namespace vey_client::play::graphics {

enum class Graphics : std::uint8_t { Low, Medium, High, Ultra };

inline constexpr std::array<std::string_view, 4> kGraphicsNames{"Low", "Medium", "High", "Ultra"};

[[nodiscard]] constexpr std::string_view name(Graphics g) noexcept { return kGraphicsNames[static_cast<std::size_t>(g)]; }
// Exactly one of the names, case included.
[[nodiscard]] std::optional<Graphics> graphics_named(std::string_view text) noexcept;

// One level per knob; `Ultra` is the highest quality.
[[nodiscard]] vey_render::quality::Quality quality(Graphics g);

inline auto describe(Graphics g) { return vey_common::error::describing::unit_variant(name(g)); }

}  // namespace vey_client::play::graphics
