// The frame's text room: views that stay put while the room grows, texts written in pieces that
// come back whole, and a room that, once grown, holds a like frame in one block.
#include "vey-client/src/play/ui/kept_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vey_client::play::ui {
namespace {

// A frame's worth of texts: 600 numbered lines, about 14 kB, several times the first block.
std::vector<std::string_view> write_frame(KeptText& room) {
  std::vector<std::string_view> kept;
  for (int i = 0; i < 600; ++i) kept.push_back(room.format("row {} of the frame's texts", i));
  return kept;
}

TEST(KeptText, ViewsStayPutAndReadTheirTextWhileTheRoomGrows) {
  KeptText room;
  const std::vector<std::string_view> kept = write_frame(room);
  for (int i = 0; i < 600; ++i) EXPECT_EQ(kept[i], "row " + std::to_string(i) + " of the frame's texts") << i;
}

TEST(KeptText, ATextWrittenInPiecesComesBackWholeAcrossAGrowth) {
  KeptText room;
  const std::string_view before = room.keep(std::string(4000, 'a'));
  room.open();
  room.add("◆ ");
  room.add(std::string(300, 'b'));  // passes the first block's end
  room.add_format(" · {}", 42);
  const std::string_view whole = room.close();
  EXPECT_EQ(whole, "◆ " + std::string(300, 'b') + " · 42");
  EXPECT_EQ(before, std::string(4000, 'a')) << "the outgrown block stays until the room is cleared";
  EXPECT_EQ(room.keep(""), "");
}

TEST(KeptText, AfterAFrameThatOutgrewItTheNextLikeFrameFitsInOneBlock) {
  KeptText room;
  (void)write_frame(room);
  room.clear();
  const std::vector<std::string_view> again = write_frame(room);
  for (std::size_t i = 1; i < again.size(); ++i) {
    ASSERT_EQ(again[i].data(), again[i - 1].data() + again[i - 1].size()) << "text " << i << " follows the last";
  }
  room.clear();
  EXPECT_EQ(write_frame(room).front().data(), again.front().data()) << "the same block, reused";
}

}  // namespace
}  // namespace vey_client::play::ui
