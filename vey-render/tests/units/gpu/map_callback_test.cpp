// A map's callback: called with the outcome, moved without copying its callable, and each callable
// destroyed exactly once, whether it was kept inline or on the heap.
#include "vey-render/src/vk/map_callback.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace vey_render::vk {
namespace {

// Notes each outcome and counts its own live copies through the shared counter's use count.
template <std::size_t Padding>
struct Noting {
  std::shared_ptr<std::vector<MapStatus>> seen;
  std::array<std::byte, Padding> padding{};
  void operator()(MapStatus s) const { seen->push_back(s); }
};

template <class F>
void check(const char* kind) {
  auto seen = std::make_shared<std::vector<MapStatus>>();
  {
    MapCallback a(F{seen});
    EXPECT_TRUE(a) << kind;
    EXPECT_EQ(seen.use_count(), 2) << kind;
    MapCallback b(std::move(a));
    EXPECT_FALSE(a) << kind << ": a moved-from callback is empty";
    EXPECT_EQ(seen.use_count(), 2) << kind << ": moved, not copied";
    MapCallback c;
    c = std::move(b);
    std::vector<MapCallback> list;
    list.push_back(std::move(c));
    list.emplace_back(F{seen});
    list.resize(8);  // reallocation moves them
    EXPECT_EQ(seen.use_count(), 3) << kind;
    list[0](MapStatus::Success);
    list[1](MapStatus::Aborted);
    list[1] = nullptr;
    EXPECT_EQ(seen.use_count(), 2) << kind << ": a replaced callable is destroyed";
  }
  EXPECT_EQ(seen.use_count(), 1) << kind << ": every callable destroyed once";
  EXPECT_EQ(*seen, (std::vector<MapStatus>{MapStatus::Success, MapStatus::Aborted})) << kind;
}

TEST(MapCallbackTest, InlineAndHeapCallablesAreCalledMovedAndDestroyedOnce) {
  static_assert(sizeof(Noting<0>) <= MapCallback::kInlineSize);
  static_assert(sizeof(Noting<64>) > MapCallback::kInlineSize);
  check<Noting<0>>("inline");
  check<Noting<64>>("heap");
}

TEST(MapCallbackTest, AnEmptyCallbackIsFalse) {
  const MapCallback none;
  const MapCallback null = nullptr;
  EXPECT_FALSE(none);
  EXPECT_FALSE(null);
}

}  // namespace
}  // namespace vey_render::vk
