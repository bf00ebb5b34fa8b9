// A render pass's colour attachments held inline: built like a vector up to the capacity, and
// overfull beyond it rather than growing.
#include <gtest/gtest.h>

#include "vey-render/src/vk/device.hpp"

namespace vey_render::vk {
namespace {

TEST(ColorAttachments, KeepTheirOrderAndMarkMoreThanTheCapacityOverfull) {
  const auto attachment = [](double red) { return RenderPassColorAttachment{{}, {}, LoadOp::Load, StoreOp::Store, {red, 0, 0, 0}}; };
  const ColorAttachments listed{attachment(1), attachment(2), attachment(3)};
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_FALSE(listed.overfull());
  double expected = 1;
  for (const RenderPassColorAttachment& a : listed) EXPECT_EQ(a.clear_value.r, expected++);

  ColorAttachments pushed;
  EXPECT_TRUE(pushed.empty());
  for (std::size_t i = 0; i < ColorAttachments::kCapacity; ++i) pushed.push_back(attachment(double(i)));
  EXPECT_EQ(pushed.size(), ColorAttachments::kCapacity);
  EXPECT_FALSE(pushed.overfull());
  pushed.push_back(attachment(99));
  EXPECT_TRUE(pushed.overfull());
  EXPECT_EQ(pushed.size(), ColorAttachments::kCapacity) << "the first ones are kept";
  EXPECT_EQ(pushed[ColorAttachments::kCapacity - 1].clear_value.r, double(ColorAttachments::kCapacity - 1));
}

}  // namespace
}  // namespace vey_render::vk
