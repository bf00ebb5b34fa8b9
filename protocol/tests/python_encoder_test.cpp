// Reads what an independent Python writer of the wire (tests/python/wire_encoder.py, written from
// the wire tables, not from this code) produces, and has it read what this code writes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <random>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/src/json.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/session/client.hpp"
#include "protocol/src/session/groups.hpp"
#include "protocol/tests/bytes.hpp"
#include "protocol/tests/record_values.hpp"
#include "protocol/tests/record_writer.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/tests/command.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_protocol {
namespace {

using testing::Bytes;

const std::string kScript = vey_common::testing::test_path("VEY_SOURCE_DIR") + "/protocol/tests/python/wire_encoder.py";
// Debian's interpreter, which the test machines have; the one on PATH may be another.
constexpr const char* kPython = "/usr/bin/python3";

// Returns the script's standard output as bytes. A non-zero status is recorded as a failure but
// does not stop the test, so callers still receive whatever was printed.
Bytes run(const std::string& arguments) {
  const std::string command = std::string(kPython) + " " + kScript + " " + arguments;
  const auto written = vey_common::testing::run_command(command);
  EXPECT_EQ(written.status, 0) << command;
  return Bytes(written.out.begin(), written.out.end());
}

// The stream is a run of frames: a tag byte, a four-byte length with the lowest byte first, then
// the record. Length bytes 2C 01 00 00, for example, mean 300.
TEST(PythonEncoder, RandomRecordsDecodeWithTheirTagAndUseExactlyTheirBytes) {
  for (int seed : {1, 2, 3}) {
    const Bytes stream = run("--seed " + std::to_string(seed) + " --count 3000");
    ASSERT_FALSE(stream.empty());
    std::size_t at = 0;
    std::size_t records = 0;
    while (at < stream.size()) {
      // The five header bytes must be present before they are indexed, and the check on the length
      // below does the same for the record.
      ASSERT_LE(at + 5, stream.size());
      const std::uint8_t tag = stream[at];
      // The top byte is widened to unsigned before the shift by 24; as an int, a value of 0x80 or
      // more would run into the sign bit.
      const std::uint32_t length = stream[at + 1] | (stream[at + 2] << 8) | (stream[at + 3] << 16) |
                                   (static_cast<std::uint32_t>(stream[at + 4]) << 24);
      at += 5;
      ASSERT_LE(at + length, stream.size());
      // The reader sees this record alone, so is_empty below shows whether decoding used the whole
      // of it, and an overrun cannot pass into the next frame.
      const std::span<const std::uint8_t> bytes(stream.data() + at, length);
      codec::BitReader reader(bytes, 5000);
      const auto record = codec::decode(reader);
      ASSERT_TRUE(record) << "seed " << seed << " record " << records << " tag " << int(tag) << ": "
                          << vey_common::error::debug_text(record.error());
      // The tag written by Python must equal the index of the decoded alternative, so reordering
      // the variant's alternatives breaks this check.
      EXPECT_EQ(record->index(), tag);
      EXPECT_TRUE(reader.is_empty()) << "seed " << seed << " record " << records << " tag " << int(tag);
      at += length;
      ++records;
    }
    // The count shows that no frame was lost or merged, which the checks on single records would
    // not reveal.
    EXPECT_EQ(records, 3000u);
  }
}

TEST(PythonEncoder, RandomRecordsDecodeToTheValuesWritten) {
  // One base serves both the reader and RecordValues, since ticks on the wire are differences from
  // it.
  constexpr Tick kBase = 5000;
  for (int seed : {4, 5}) {
    // In this mode the script prints a JSON list, each entry with the record's bytes in hex, its
    // tag and the values it was made from.
    const Bytes listing = run("--values --seed " + std::to_string(seed) + " --count 3000");
    const auto records = nlohmann::json::parse(std::string(listing.begin(), listing.end()));
    ASSERT_EQ(records.size(), 3000u);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto& expected = records[i];
      const std::string hex = expected["hex"];
      Bytes bytes;
      // Two hex digits make one byte; "2c" becomes 44.
      for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
      }
      codec::BitReader reader(bytes, kBase);
      const auto record = codec::decode(reader);
      ASSERT_TRUE(record) << "seed " << seed << " record " << i << ": " << vey_common::error::debug_text(record.error());
      EXPECT_EQ(testing::RecordValues(kBase).listed(*record), expected["values"])
          << "seed " << seed << " record " << i << " tag " << expected["tag"];
    }
  }
}

TEST(PythonEncoder, RandomPayloadsSplitIntoGroupsOfRecords) {
  for (int seed = 10; seed < 20; ++seed) {
    const Bytes plaintext = run("--payload --seed " + std::to_string(seed) + " --count 30");
    // Gives a pair: the payload's head first, then a source of groups that is drained with next.
    auto split = session::groups(plaintext);
    ASSERT_TRUE(split) << vey_common::error::debug_text(split.error());
    std::size_t groups = 0;
    // An empty result ends the loop, while a group that cannot be read is a present result holding
    // an error. The two need separate checks.
    while (auto group = split->second.next()) {
      ASSERT_TRUE(*group) << vey_common::error::debug_text((*group).error());
      codec::BitReader reader = (*group)->reader();
      while (!reader.is_empty()) {
        const auto record = codec::decode(reader);
        ASSERT_TRUE(record) << "seed " << seed << " group " << groups << ": "
                            << vey_common::error::debug_text(record.error());
      }
      ++groups;
    }
    // In payload mode the count asked for is the number of groups, not of records.
    EXPECT_EQ(groups, 30u);
  }
}

// The test writer that the fuzz targets' round trips rest on (record_writer.hpp) writes every
// record and payload the Python writer draws, once read, back to the same bytes.
TEST(PythonEncoder, RecordsAndPayloadsReadAreWrittenBackToTheirBytes) {
  constexpr Tick kBase = 5000;
  const Bytes stream = run("--seed 6 --count 3000");
  std::size_t records = 0;
  // The loop header counts records only; the position moves in the body, first past the frame's
  // header and then past the record.
  for (std::size_t at = 0; at < stream.size(); ++records) {
    ASSERT_LE(at + 5, stream.size());
    const std::uint32_t length = stream[at + 1] | (stream[at + 2] << 8) | (stream[at + 3] << 16) |
                                 (static_cast<std::uint32_t>(stream[at + 4]) << 24);
    at += 5;
    ASSERT_LE(at + length, stream.size());
    const Bytes bytes(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    codec::BitReader reader(bytes, kBase);
    const auto record = codec::decode(reader);
    ASSERT_TRUE(record) << "record " << records;
    Bytes written;
    // Must be given the base the record was read with. Another base would change the stored tick
    // differences, and so the bytes.
    testing::write_record(written, *record, kBase);
    EXPECT_EQ(written, bytes) << "record " << records << " tag " << record->index();
  }
  EXPECT_EQ(records, 3000u);

  for (int seed = 30; seed < 35; ++seed) {
    const Bytes plaintext = run("--payload --seed " + std::to_string(seed) + " --count 30");
    auto split = session::groups(plaintext);
    ASSERT_TRUE(split);
    Bytes written;
    // The head is written first, then the groups in the order they were read, so that the whole
    // payload can be compared in one go.
    testing::write_head(written, split->first);
    while (auto group = split->second.next()) {
      ASSERT_TRUE(*group);
      // A group's records are gathered in a buffer of their own because write_group takes them as
      // finished bytes.
      Bytes group_records;
      codec::BitReader reader = (*group)->reader();
      while (!reader.is_empty()) {
        const auto record = codec::decode(reader);
        ASSERT_TRUE(record) << "seed " << seed;
        // Inside a payload the base is the group's own tick, not a fixed one as in the stream
        // above.
        testing::write_record(group_records, *record, (*group)->tick);
      }
      testing::write_group(written, (*group)->tick, group_records);
    }
    EXPECT_EQ(written, plaintext) << "seed " << seed;
  }
}

// What the Python reader makes of a client datagram's plaintext, as JSON.
nlohmann::json client_fields(const Bytes& plaintext) {
  // A file of its own, so that runs of this test side by side do not read each other's datagrams.
  std::string path = (std::filesystem::temp_directory_path() / "vey_client_datagram.XXXXXX").string();
  // Replaces the X's in `path` itself and creates the file, so from here on `path` holds the real
  // name. The descriptor is closed at once because the stream below opens the file by name.
  const int fd = ::mkstemp(path.data());
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  ::close(fd);
  // The stream is a temporary, closed at the end of this statement, so all bytes are in the file
  // before Python opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(plaintext.data()), static_cast<std::streamsize>(plaintext.size()));
  const Bytes text = run("--client " + path);
  // A failed run does not return early, so the file is removed in that case too.
  std::filesystem::remove(path);
  return nlohmann::json::parse(std::string(text.begin(), text.end()));
}

TEST(PythonEncoder, ReadsOurClientDatagram) {
  // Sequence numbers need not be consecutive here: the last is 2^63 + 5, which must come back as
  // 9223372036854775813 and so needs all 64 unsigned bits.
  const std::vector<session::ReliableMessage> records = {
      {3, session::client_record::Lobby{lobby_action::ChooseTeam{Team::Bravo}}},
      {4, session::client_record::Lobby{lobby_action::ChooseFleet{*FleetCounts::make({{ClassId{1}, *NonZeroU16::make(2)}, {ClassId{300}, *NonZeroU16::make(65535)}})}}},
      {5, session::client_record::Bytes{{1, 2, 255}}},
      {(std::uint64_t{1} << 63) + 5, session::client_record::Lobby{lobby_action::Ready{true}}},
  };
  const session::Camera camera{*WirePosition::from_wire(-134217727, 5, 0), Direction{-32768, 32767}, *NonZeroU16::make(1)};
  Bytes plaintext;
  // With the bits inverted, zero becomes 2^64 - 1, the largest value of the field; the requested
  // rate is likewise the largest 32-bit number.
  session::encode(plaintext, session::ClientDatagram{session::ArrivalReport{7, ~std::uint64_t{0}, 12, 99}, records,
                                                     camera, 0xFFFF'FFFF});
  const auto json = client_fields(plaintext);
  EXPECT_EQ(json["report"], nlohmann::json::parse(R"({"newest":7,"earlier":18446744073709551615,"bytes":12,"delay_us":99})"));
  EXPECT_EQ(json["records"], nlohmann::json::parse(R"([
      {"sequence":3,"kind":1,"action":0,"team":1},
      {"sequence":4,"kind":1,"action":1,"fleet":[[1,2],[300,65535]]},
      {"sequence":5,"kind":2,"bytes":[1,2,255]},
      {"sequence":9223372036854775813,"kind":1,"action":2,"ready":1}])"));
  // The Python reader gives the direction's fields as raw unsigned 16-bit numbers, so -32768 is
  // read as 32768 while 32767 is unchanged.
  EXPECT_EQ(json["camera"], nlohmann::json::parse(R"({"position":[-134217727,5,0],"u":32768,"v":32767,"scale":1})"));
  EXPECT_EQ(json["requested_bps"], 4294967295u);
  EXPECT_EQ(json["padding_zero"], true);
}

// Every command and movement kind, each aim and orbit centre, at the edges of their fields. The
// Python reader decodes the bytes into the orders' JSON form, which must be this code's own JSON of
// the same orders: two readings of the wire tables, one through the encoder, one through the JSON.
TEST(PythonEncoder, ReadsOurOrdersBackAsTheirJson) {
  const auto ship = [](std::uint64_t id) { return *ShipId::make(id); };
  constexpr std::uint64_t kMaxId = ~std::uint64_t{0};
  constexpr std::int64_t kMaxWire = WirePosition::kMaxWireStep;
  const WirePosition far = *WirePosition::from_wire(kMaxWire, -kMaxWire, 0);
  const WirePosition near = *WirePosition::from_wire(-1, 1, 63);
  const Facing facing_direction{aim::Direction{Direction{-32768, 32767}}, Roll{65535}};
  const Facing facing_missile{aim::Missile{*MissileId::make(kMaxId)}, std::nullopt};
  // The identifiers run 255, 0, 7, so the comparison also shows that a path keeps the order given
  // and is not sorted. One waypoint has no facing, and the last has a roll of 0, which must stay
  // distinct from no roll.
  const Path path = *Path::make({Waypoint{WaypointId{255}, far, facing_direction},
                                 Waypoint{WaypointId{0}, near, std::nullopt},
                                 Waypoint{WaypointId{7}, near, Facing{aim::Rock{0xFFFF'FFFF}, Roll{0}}}});
  const Command commands[] = {
      command::Movement{movement::Holding{}},
      command::Movement{movement::Path{path}},
      command::Movement{movement::Orbit{orbit_centre::Ship{ship(kMaxId)}, 0, Direction{0, -1}}},
      command::Movement{movement::Orbit{orbit_centre::Rock{0xFFFF'FFFF}, 0xFFFF'FFFF, Direction{32767, 0}}},
      command::Movement{movement::Orbit{orbit_centre::Point{far}, 1500, Direction{-32768, -32768}}},
      command::Movement{movement::Formation{ship(2), Slot{std::numeric_limits<std::int32_t>::min(), 0,
                                                          std::numeric_limits<std::int32_t>::max()}}},
      command::Movement{movement::Approach{ship(1)}},
      command::Facing{std::nullopt},
      command::Facing{facing_direction},
      command::Facing{facing_missile},
      command::Facing{Facing{aim::Ship{ship(300)}, Roll{1}}},
      command::Laser{std::nullopt},
      command::Laser{ship(kMaxId)},
      command::Missiles{std::nullopt},
      command::Missiles{MissileEngagement{ship(9), std::nullopt}},
      command::Missiles{MissileEngagement{ship(9), NonZeroU16::make(65535)}},
      command::Lock{ship(300)},
      command::Unlock{ship(kMaxId)},
  };
  std::vector<session::ReliableMessage> records;
  std::vector<Order> orders;
  for (std::size_t i = 0; i < std::size(commands); ++i) {
    // The ship numbers 1, 1001, 2001 and so on up to 17001 take one, two and three varint bytes,
    // so the commands begin at different distances from the record's start.
    orders.push_back(Order{ship(1 + i * 1000), commands[i]});
    // The first order takes the largest number there is in place of 0; the others use their index.
    const OrderNumber number = i == 0 ? kMaxId : i;
    records.push_back({100 + i, session::client_record::Order{number, orders.back()}});
  }
  // A lobby action after the orders: the reader must have left each order exactly at its end.
  records.push_back({200, session::client_record::Lobby{lobby_action::Leave{}}});
  Bytes plaintext;
  // Report, camera and requested rate are left out, so the datagram carries only the records.
  session::encode(plaintext, session::ClientDatagram{std::nullopt, records, std::nullopt, std::nullopt});

  const auto json = client_fields(plaintext);
  ASSERT_EQ(json["records"].size(), records.size());
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const auto& read = json["records"][i];
    EXPECT_EQ(read["sequence"], 100 + i);
    EXPECT_EQ(read["kind"], 0);
    EXPECT_EQ(read["number"], i == 0 ? kMaxId : i);
    // Our JSON text is parsed again before comparing, so the two sides are compared by value and
    // the order of keys does not matter.
    EXPECT_EQ(read["order"], nlohmann::json::parse(vey_common::error::compact(vey_common::error::json(orders[i]))))
        << "order " << i;
  }
  EXPECT_EQ(json["records"].back(), nlohmann::json::parse(R"({"sequence":200,"kind":1,"action":3})"));
  EXPECT_EQ(json["padding_zero"], true);
}

// Random orders, a few thousand, drawn with the edges of every field likely; read back as above.
class RandomOrders {
 public:
  // The seed fixes the whole sequence of draws, so a seed and an order's index from a failure
  // message lead back to the same order.
  explicit RandomOrders(std::uint64_t seed) : random_(seed) {}

  // A braced list is evaluated from left to right, so the ship is drawn before the command and the
  // sequence for a seed is well defined.
  Order order() { return Order{ship(), command()}; }

 private:
  // Draws an index from 0 to the number of edges, both included; the extra index means a uniform
  // draw from low to high. Each edge and the uniform draw are equally likely: with four edges, one
  // in five each.
  template <class T>
  T pick(std::initializer_list<T> edges, T low, T high) {
    const std::size_t choice = std::uniform_int_distribution<std::size_t>(0, edges.size())(random_);
    if (choice < edges.size()) return *(edges.begin() + choice);
    return std::uniform_int_distribution<T>(low, high)(random_);
  }
  bool coin() { return std::bernoulli_distribution(0.5)(random_); }
  // 127 and 128 lie on either side of the step from one varint byte to two. Zero is left out
  // because identifiers refuse it, and the callers unwrap the result without a check.
  std::uint64_t id() { return pick<std::uint64_t>({1, 127, 128, ~std::uint64_t{0}}, 1, ~std::uint64_t{0}); }
  ShipId ship() { return *ShipId::make(id()); }
  std::uint32_t u32() { return pick<std::uint32_t>({0, 0xFFFF'FFFF}, 0, 0xFFFF'FFFF); }
  Direction direction() {
    const auto c = [&] { return static_cast<std::int16_t>(pick<int>({-32768, 0, 32767}, -32768, 32767)); };
    return Direction{c(), c()};
  }
  WirePosition position() {
    constexpr std::int64_t kMax = WirePosition::kMaxWireStep;
    // Coordinates stay within the largest wire step on both sides, which the unchecked from_wire
    // below depends on.
    const auto c = [&] { return pick<std::int64_t>({0, -1, kMax, -kMax}, -kMax, kMax); };
    return *WirePosition::from_wire(c(), c(), c());
  }
  std::optional<Facing> facing() {
    if (!coin()) return std::nullopt;
    // The branches return different types, so the lambda names Aim as its result to convert each
    // of them.
    const auto aim = [&]() -> Aim {
      switch (std::uniform_int_distribution<int>(0, 3)(random_)) {
        case 0: return aim::Direction{direction()};
        case 1: return aim::Ship{ship()};
        case 2: return aim::Missile{*MissileId::make(id())};
        default: return aim::Rock{u32()};
      }
    }();
    std::optional<Roll> roll;
    // Zero is one of the edges, so a present roll of 0 and an absent roll both occur often.
    if (coin()) roll = pick<Roll>({0, 65535}, 0, 65535);
    return Facing{aim, roll};
  }
  Movement movement() {
    switch (std::uniform_int_distribution<int>(0, 4)(random_)) {
      case 0: return movement::Holding{};
      case 1: {
        // All 256 possible identifiers are shuffled and the first `count` are used. They are
        // distinct by construction, and the count is between 1 and 32, so Path::make accepts each
        // list.
        std::vector<int> ids(256);
        std::iota(ids.begin(), ids.end(), 0);
        std::shuffle(ids.begin(), ids.end(), random_);
        std::vector<Waypoint> waypoints;
        const int count = pick<int>({1, 32}, 1, 32);
        for (int i = 0; i < count; ++i) {
          waypoints.push_back(Waypoint{WaypointId{static_cast<std::uint8_t>(ids[i])}, position(), facing()});
        }
        return movement::Path{*Path::make(std::move(waypoints))};
      }
      case 2: {
        const auto centre = [&]() -> OrbitCentre {
          switch (std::uniform_int_distribution<int>(0, 2)(random_)) {
            case 0: return orbit_centre::Ship{ship()};
            case 1: return orbit_centre::Rock{u32()};
            default: return orbit_centre::Point{position()};
          }
        }();
        return movement::Orbit{centre, u32(), direction()};
      }
      case 3: {
        constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
        constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
        // The edges cover both ends of the 32-bit range and -1, the smallest negative step. Braces
        // in Slot below fix the order of the three draws.
        const auto c = [&] { return pick<std::int32_t>({kLow, kHigh, 0, -1}, kLow, kHigh); };
        return movement::Formation{ship(), Slot{c(), c(), c()}};
      }
      default: return movement::Approach{ship()};
    }
  }
  Command command() {
    switch (std::uniform_int_distribution<int>(0, 5)(random_)) {
      case 0: return command::Movement{movement()};
      case 1: return command::Facing{facing()};
      case 2: return command::Laser{coin() ? std::optional<ShipId>(ship()) : std::nullopt};
      case 3: {
        // Half the draws clear the engagement, which is different from an engagement without a
        // salvo.
        if (!coin()) return command::Missiles{std::nullopt};
        std::optional<NonZeroU16> salvo;
        // make returns an optional, assigned as it is; drawing from 1 upwards means that it holds
        // a value.
        if (coin()) salvo = NonZeroU16::make(pick<std::uint64_t>({1, 65535}, 1, 65535));
        return command::Missiles{MissileEngagement{ship(), salvo}};
      }
      case 4: return command::Lock{ship()};
      default: return command::Unlock{ship()};
    }
  }

  // One generator serves all the draws, so adding, removing or reordering a draw changes every
  // later order for the same seed.
  std::mt19937_64 random_;
};

TEST(PythonEncoder, ReadsRandomOrdersBackAsTheirJson) {
  for (std::uint64_t seed : {21, 22}) {
    RandomOrders draw(seed);
    std::vector<Order> orders;
    std::vector<session::ReliableMessage> records;
    for (std::uint64_t i = 0; i < 1500; ++i) {
      orders.push_back(draw.order());
      // Order numbers count down from 2^64 - 1, so they stay at the longest varint length, while
      // the sequences count up from 0.
      records.push_back({i, session::client_record::Order{~std::uint64_t{0} - i, orders.back()}});
    }
    Bytes plaintext;
    session::encode(plaintext, session::ClientDatagram{std::nullopt, records, std::nullopt, std::nullopt});
    const auto json = client_fields(plaintext);
    // Stops here on a mismatch, since the loop below indexes the records by the orders' positions.
    ASSERT_EQ(json["records"].size(), orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
      const auto& read = json["records"][i];
      // Ends the test at the first difference, so one mistake in a shared field does not print
      // 1500 failures.
      ASSERT_EQ(read["number"], ~std::uint64_t{0} - i);
      ASSERT_EQ(read["order"], nlohmann::json::parse(vey_common::error::compact(vey_common::error::json(orders[i]))))
          << "seed " << seed << " order " << i;
    }
    EXPECT_EQ(json["padding_zero"], true);
  }
}

}  // namespace
}  // namespace vey_protocol
