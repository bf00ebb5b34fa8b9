#pragma once
// How large the overlay's shared mark and glyph buffers must be: lists and glyph sections are
// sized in units of the device's storage-offset alignment so that each binds at its own offset.
//
//   const Units units = Units::of(alignment);            // 256 bytes → lists of 64, glyph quads of 4
//   const Need need = Need::of_view(ships, chains, items);
//   const std::uint32_t marks = units.mark_capacity(need.marks);
#include <algorithm>
#include <cstdint>

namespace vey_render::overlay {

inline constexpr std::uint32_t kMinMarkCapacity = 64;
inline constexpr std::uint32_t kMarksPerShip = 14;
inline constexpr std::uint32_t kMarksPerChain = 1;
inline constexpr std::uint32_t kMarksPerItem = 9;
inline constexpr std::uint32_t kGlyphsPerShip = 24;
inline constexpr std::uint32_t kGlyphsPerChain = 8;

[[nodiscard]] constexpr std::uint64_t round_up(std::uint64_t n, std::uint64_t unit) { return (n + unit - 1) / unit * unit; }

// What one view asks of the shared buffers: marks, label boxes (section 0) and glyphs (section 1).
struct Need {
  std::uint64_t marks = 0, boxes = 0, glyphs = 0;

  [[nodiscard]] static constexpr Need of_view(std::uint64_t ships, std::uint64_t chains, std::uint64_t items) {
    return {kMarksPerShip * ships + kMarksPerChain * chains + kMarksPerItem * items, ships,
            kGlyphsPerShip * ships + kGlyphsPerChain * chains};
  }
  [[nodiscard]] constexpr Need largest(const Need& other) const {
    return {std::max(marks, other.marks), std::max(boxes, other.boxes), std::max(glyphs, other.glyphs)};
  }
};

struct Units {
  std::uint32_t list = kMinMarkCapacity;  // mark-list entries (u32)
  std::uint32_t glyph = 1;                // glyph quads (64 bytes)

  [[nodiscard]] static constexpr Units of(std::uint64_t storage_alignment) {
    return {static_cast<std::uint32_t>(std::max<std::uint64_t>(kMinMarkCapacity, storage_alignment / 4)),
            static_cast<std::uint32_t>(std::max<std::uint64_t>(1, storage_alignment / 64))};
  }
  // The mark capacity for `need`: at least 64, a whole number of list units.
  [[nodiscard]] constexpr std::uint64_t mark_capacity(std::uint64_t need) const {
    return round_up(std::max<std::uint64_t>(kMinMarkCapacity, need), list);
  }
  // A glyph section for `need` quads: a whole number of glyph units, at least one.
  [[nodiscard]] constexpr std::uint64_t glyph_section(std::uint64_t need) const {
    return round_up(std::max<std::uint64_t>(1, need), glyph);
  }
};

}  // namespace vey_render::overlay
