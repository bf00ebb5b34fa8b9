// The sizes of the overlay's shared buffers: units from the storage-offset alignment, the marks a
// view needs and the capacity rounded to whole list units.
#include "vey-render/src/overlay/capacity.hpp"

#include <gtest/gtest.h>

namespace vey_render::overlay {
namespace {

TEST(OverlayCapacity, UnitsFollowTheStorageAlignmentButNeverFallBelowTheirFloors) {
  struct Case {
    std::uint64_t alignment;
    std::uint32_t list, glyph;
  };
  for (const Case& c : {Case{256, 64, 4}, Case{32, 64, 1}, Case{16, 64, 1}, Case{1024, 256, 16}}) {
    const Units units = Units::of(c.alignment);
    EXPECT_EQ(units.list, c.list) << c.alignment;
    EXPECT_EQ(units.glyph, c.glyph) << c.alignment;
    // Every list then starts on an aligned offset, every glyph section too.
    EXPECT_EQ(units.list * 4 % c.alignment, 0u) << c.alignment;
    if (c.alignment >= 64) {
      EXPECT_EQ(units.glyph * 64 % c.alignment, 0u) << c.alignment;
    }
  }
}

TEST(OverlayCapacity, SixtyFiveShipsNeed910MarksPlusNinePerItemAndOnePerChain) {
  const Need need = Need::of_view(65, 7, 3);
  EXPECT_EQ(need.marks, 910u + 9u * 3u + 7u);
  EXPECT_EQ(need.boxes, 65u);
  EXPECT_EQ(need.glyphs, 24u * 65u + 8u * 7u);
  // Rounded up to whole list units, and never below 64.
  EXPECT_EQ(Units::of(256).mark_capacity(need.marks), 960u);
  EXPECT_EQ(Units::of(1024).mark_capacity(need.marks), 1024u);
  EXPECT_EQ(Units::of(256).mark_capacity(0), 64u);
  EXPECT_EQ(Units::of(256).mark_capacity(64), 64u);
  EXPECT_EQ(Units::of(256).mark_capacity(65), 128u);
}

TEST(OverlayCapacity, GlyphSectionsAreWholeUnitsOfAtLeastOne) {
  EXPECT_EQ(Units::of(256).glyph_section(0), 4u);
  EXPECT_EQ(Units::of(256).glyph_section(5), 8u);
  EXPECT_EQ(Units::of(32).glyph_section(5), 5u);
  const Need a{10, 3, 50}, b{4, 8, 20};
  const Need largest = a.largest(b);
  EXPECT_EQ(largest.marks, 10u);
  EXPECT_EQ(largest.boxes, 8u);
  EXPECT_EQ(largest.glyphs, 50u);
}

}  // namespace
}  // namespace vey_render::overlay
