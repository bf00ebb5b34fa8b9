// The test tools read a client datagram back as the spoke does: what the client's encoder wrote comes
// back whole, orders of every command kind among lobby actions and byte records, and the camera.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/src/codec/bit_writer.hpp"
#include "protocol/src/session/client.hpp"
#include "vey-transport/tests/support/client_datagram.hpp"

namespace vey_transport {
namespace {

namespace proto = vey_protocol;
namespace record = vey_protocol::session::client_record;
using testing::read_client_datagram;

// Dereferences the result of make unchecked, so only ids that make accepts may be passed; the
// tests here use 2 to 14.
proto::ShipId ship(std::uint64_t id) { return *proto::ShipId::make(id); }
proto::WirePosition at(std::int64_t x, std::int64_t y, std::int64_t z) { return *proto::WirePosition::from_wire(x, y, z); }

// Encodes one datagram with the client's own encoder and reads it with the test reader, so the two
// must agree on each field's order and width.
TEST(ClientDatagramReader, GivesBackEveryOrderKindBetweenOtherRecordsAndTheCamera) {
  const proto::Direction up = *proto::Direction::of(0.0f, 1.0f, 0.0f);
  const proto::Direction down_left = *proto::Direction::of(-0.6f, 0.0f, -0.8f);  // folded: z < 0
  // Facing, laser and missiles each appear twice, once with a value and once with nullopt, because
  // the empty form is written differently and means something of its own. The path likewise has
  // one waypoint without a facing and one with both an aim and a roll.
  const std::vector<proto::Command> commands{
      proto::command::Movement{proto::movement::Holding{}},
      proto::command::Movement{proto::movement::Path{*proto::Path::make(
          {{proto::WaypointId{3}, at(100, 8000, -64000), std::nullopt},
           {proto::WaypointId{4}, at(-5, 0, 7), proto::Facing{proto::aim::Ship{ship(9)}, proto::Roll{2731}}}})}},
      proto::command::Movement{proto::movement::Orbit{proto::orbit_centre::Point{at(1, 2, 3)}, 1500, up}},
      proto::command::Movement{proto::movement::Formation{ship(4), {-800, 0, 12}}},
      proto::command::Movement{proto::movement::Approach{ship(5)}},
      proto::command::Facing{proto::Facing{proto::aim::Direction{down_left}, std::nullopt}},
      proto::command::Facing{std::nullopt},
      proto::command::Laser{ship(6)},
      proto::command::Laser{std::nullopt},
      proto::command::Missiles{proto::MissileEngagement{ship(7), proto::NonZeroU16::make(4)}},
      proto::command::Missiles{std::nullopt},
      proto::command::Lock{ship(8)},
      proto::command::Unlock{ship(8)},
  };
  std::vector<proto::session::ReliableMessage> records;
  // Sequences 1 and 2 go to a byte record and a lobby action, ahead of the orders, so the reader
  // has to sort one stream of records into three lists.
  records.push_back({1, record::Bytes{{0xc3, 0x85}}});
  records.push_back({2, record::Lobby{proto::lobby_action::Ready{true}}});
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // The numbers start from different bases so that a mix-up shows: for i = 3 the sequence is 13,
    // the order number 103 and the ship 5.
    records.push_back({10 + i, record::Order{100 + i, proto::Order{ship(2 + i), commands[i]}}});
  }
  const proto::session::Camera camera{at(-7, 1 << 20, 300), down_left, *proto::NonZeroU16::make(617)};
  std::vector<std::uint8_t> plaintext;
  proto::session::encode(plaintext, {proto::session::ArrivalReport{5, 3, 900, 40}, records, camera, 250'000});

  const auto read = read_client_datagram(plaintext);
  ASSERT_TRUE(read);
  // Asserted, not expected, since the loop indexes read->orders by the position in commands.
  ASSERT_EQ(read->orders.size(), commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read->orders[i].first, 10 + i);
    EXPECT_EQ(read->orders[i].second.number, 100 + i);
    EXPECT_EQ(read->orders[i].second.order, (proto::Order{ship(2 + i), commands[i]}));
  }
  ASSERT_EQ(read->records.size(), 1u);
  EXPECT_EQ(read->records[0].second, (std::vector<std::uint8_t>{0xc3, 0x85}));
  ASSERT_EQ(read->lobby.size(), 1u);
  const auto* ready = std::get_if<proto::lobby_action::Ready>(&read->lobby[0].second);
  ASSERT_NE(ready, nullptr);
  EXPECT_TRUE(ready->ready);
  EXPECT_EQ(read->camera, camera);
  EXPECT_EQ(read->requested_bps, 250'000u);
  ASSERT_TRUE(read->report);
  EXPECT_EQ(read->report->newest, 5u);
}

TEST(ClientDatagramReader, RefusesAnOrderOfAnUnknownCommandOrCutShort) {
  // No report, one record: sequence 1, an order (kind 0) numbered 7 for ship 3, command kind
  // `command_kind` with a ship (4) after it, no camera, no bit rate.
  const auto datagram = [](unsigned command_kind) {
    // The fields must be written in exactly this order, as the stream holds no names or offsets to
    // find them by.
    std::vector<std::uint8_t> bytes;
    proto::codec::BitWriter w(bytes);
    w.boolean(false);
    w.varint(1);
    w.varint(1);
    w.bits(0, 2);
    w.varint(7);
    w.varint(3);
    // Three bits can carry 0 to 7, so the values 6 and 7 can be written although they name no
    // command.
    w.bits(command_kind, 3);
    w.varint(4);
    w.boolean(false);
    w.boolean(false);
    w.finish();
    return bytes;
  };
  // Kind 4 is a lock, which needs just the ship that follows. Reading it first shows the layout is
  // right, so the refusals of 6 and 7 below come from the kind alone.
  const auto lock = read_client_datagram(datagram(4));
  ASSERT_TRUE(lock);
  ASSERT_EQ(lock->orders.size(), 1u);
  EXPECT_EQ(lock->orders[0].second.order, (proto::Order{ship(3), proto::command::Lock{ship(4)}}));
  for (const unsigned unknown : {6u, 7u}) EXPECT_FALSE(read_client_datagram(datagram(unknown))) << unknown;
  // The same bytes were accepted above, so losing the last two is the one reason for this refusal.
  const std::vector<std::uint8_t> whole = datagram(4);
  EXPECT_FALSE(read_client_datagram(std::vector<std::uint8_t>(whole.begin(), whole.end() - 2)));
}

}  // namespace
}  // namespace vey_transport
