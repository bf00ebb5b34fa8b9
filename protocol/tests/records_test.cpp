/*
 * Checks the stream record decoder against fixtures written field by field with BitWriter, so the
 * expected layout is spelt out here and does not depend on RecordWriter. One test reads a record
 * for each tag from 0 to 26, one expects refusals at an exact bit offset, and one reads four
 * records in a row from a single reader. The last two test arithmetic on record values,
 * Health::shield_at() and Launch::wrap(). The small writers at the top append field groups that
 * several records share.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "protocol/src/records.hpp"
#include "protocol/tests/bytes.hpp"
#include "protocol/tests/class_fixture.hpp"
#include "protocol/tests/ids.hpp"

namespace vey_protocol {
namespace {

using testing::ship;
using testing::player;
using testing::missile;

using codec::BitReader;
using codec::BitWriter;
using codec::DecodeErrorKind;
using testing::Bytes;
using testing::bytes_of;
using testing::error;

// Not zero, so that an offset mistaken for an absolute tick shows up, and ticks before the base
// can be tested.
constexpr Tick kBase = 1000;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();


// Field writers for the shared parts of records.
void position(BitWriter& w, std::int64_t x) {
  // Wire steps, each worth 8 grid steps: x = 5 must read back as GridPos{40, -40, 0}. The three
  // different values show up swapped axes or a lost sign.
  w.signed_varint(x);
  w.signed_varint(-x);
  w.signed_varint(0);
}
void fixed(BitWriter& w, unsigned width, std::int32_t x, std::int32_t y, std::int32_t z) {
  // A negative number is passed in 32-bit two's complement and the field takes its low `width`
  // bits: -100 in 12 bits is 0xF9C.
  for (std::int32_t c : {x, y, z}) w.bits(static_cast<std::uint32_t>(c), width);
}
void orientation(BitWriter& w) {
  w.bits(3, 2);
  fixed(w, 12, 100, -100, 0);
}
// A segment with a velocity and an angular velocity, no accelerations.
void segment(BitWriter& w) {
  // After position and velocity come presence bits for acceleration, angular velocity and angular
  // acceleration, here 0, 1, 0. The 13-bit vector belongs to the second, and the orientation
  // closes the segment without a bit of its own.
  position(w, 5);
  fixed(w, 17, 64, 0, -64);
  w.bits(0, 1);
  w.bits(1, 1);
  fixed(w, 13, 0, 0, 7);
  w.bits(0, 1);
  orientation(w);
}
void motion(BitWriter& w) {
  // Ten ticks before the base, so `from` must read 990.
  w.signed_varint(-10);
  segment(w);
}
void settings(BitWriter& w) {
  testing::text(w, "field-1");
  // Limit 600 and budget 100, then a price map of one entry: count 1, class 0, price 25.
  w.varint(600);
  w.varint(100);
  w.varint(1);
  w.varint(0);
  w.varint(25);
}

codec::Decoded<StreamRecord> decode_one(const Bytes& bytes) {
  BitReader reader(bytes, kBase);
  auto record = codec::decode(reader);
  // A successful read must have consumed the padding as well. A failure goes back to the caller,
  // since the refusal test wants the error. EXPECT does not stop the test, so the case's own
  // checks still run.
  if (record) {
    EXPECT_TRUE(reader.is_empty());
  }
  return record;
}

struct KindCase {
  std::size_t tag;
  std::function<void(BitWriter&)> payload;
  std::function<void(const StreamRecord&)> check;
};

TEST(StreamRecord, EveryKindDecodesFromAHandMadeFixture) {
  // The rows stand in tag order. The loop below writes the tag, so a payload starts with the first
  // field after it.
  const KindCase cases[] = {
      {0,
       [](BitWriter& w) {
         w.varint(4);
         // The greatest 64-bit order number: next_order() must stay there and not wrap to 0.
         w.varint(kMax64);
         settings(w);
         // The station comes second in the list, so station() must give 1.
         testing::write_classes(w, {testing::ClassSpec{}, testing::station_spec()});
         w.bits(1, 2);
         w.signed_varint(20);
       },
       [](const StreamRecord& r) {
         const auto& welcome = std::get<Welcome>(r);
         EXPECT_EQ(welcome.player, player(4));
         EXPECT_EQ(welcome.last_order, kMax64);
         EXPECT_EQ(welcome.next_order(), kMax64);
         EXPECT_EQ(welcome.settings.field.text(), "field-1");
         EXPECT_EQ(*welcome.settings.prices.find(ClassId{0}), 25);
         EXPECT_EQ(welcome.classes.station(), 1);
         EXPECT_EQ(welcome.status, MatchStatus(match_status::Starting{kBase + 20}));
       }},
      {1,
       [](BitWriter& w) {
         // Kind 2 is Running, here from 995 to 7000. Hull and shield follow for alpha, then bravo,
         // and last a forfeit: presence bit, 1 for Bravo, tick 1100.
         w.bits(2, 2);
         w.signed_varint(-5);
         w.signed_varint(6000);
         for (int v : {100, 50, 200, 0}) w.varint(v);
         w.bits(1, 1);
         w.bits(1, 1);
         w.signed_varint(100);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<1>(r), MatchStatus(match_status::Running{kBase - 5, kBase + 6000, {{100, 50}, {200, 0}},
                                                                       ForfeitDue{Team::Bravo, kBase + 100}}));
       }},
      {2, [](BitWriter& w) { w.bits(65535, 16); }, [](const StreamRecord& r) { EXPECT_EQ(std::get<ClockRate>(r).rate, 65535); }},
      {3, [](BitWriter& w) { settings(w); },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<MatchSettings>(r).limit, 600);
         EXPECT_EQ(std::get<MatchSettings>(r).budget, 100);
       }},
      {4, [](BitWriter& w) { testing::write_classes(w, {testing::station_spec()}); },
       [](const StreamRecord& r) { EXPECT_EQ(std::get<ShownClasses>(r).classes().size(), 1u); }},
      {5,
       [](BitWriter& w) {
         w.varint(9);
         testing::text(w, "Vega");
         w.bits(1, 1);
         // A fleet of one entry, class 0 with the number 2. Then seat kind 1 is Playing, its team
         // bit 0 is Alpha, and the last bit is `connected`.
         w.varint(1);
         w.varint(0);
         w.varint(2);
         w.bits(1, 2);
         w.bits(0, 1);
         w.bits(1, 1);
       },
       [](const StreamRecord& r) {
         const auto& p = std::get<LobbyPlayer>(r);
         EXPECT_EQ(p.player, player(9));
         EXPECT_EQ(p.name.text(), "Vega");
         EXPECT_TRUE(p.ready);
         EXPECT_EQ(p.fleet.find(ClassId{0})->value(), 2);
         EXPECT_EQ(p.seat, Seat(seat::Playing{Team::Alpha}));
         EXPECT_TRUE(p.connected);
       }},
      {6, [](BitWriter& w) { w.varint(3); }, [](const StreamRecord& r) { EXPECT_EQ(std::get<PlayerLeft>(r).player, player(3)); }},
      {7,
       [](BitWriter& w) {
         w.varint(11);
         w.varint(2);
         w.bits(1, 1);
         // Owner kind 0 is a player, so an id follows before the ship's number.
         w.bits(0, 1);
         w.varint(5);
         w.varint(3);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<ShipAppears>(r),
                   (ShipAppears{ship(11), ClassId{2}, Team::Bravo, owner::Player{player(5)}, *NonZeroU16::make(3)}));
       }},
      {8,
       [](BitWriter& w) {
         w.varint(12);
         motion(w);
       },
       [](const StreamRecord& r) {
         const auto& whole = std::get<ShipWhole>(r);
         EXPECT_EQ(whole.motion.from, kBase - 10);
         EXPECT_EQ(whole.motion.segment.position.grid(), (GridPos{40, -40, 0}));
         EXPECT_EQ(whole.motion.segment.velocity, (Fixed<ShipVelocity>(64, 0, -64)));
         EXPECT_FALSE(whole.motion.segment.acceleration);
         EXPECT_EQ(whole.motion.segment.angular_velocity, (Fixed<ShipAngularVelocity>(0, 0, 7)));
         EXPECT_EQ(whole.motion.segment.orientation.components[1], -100);
       }},
      {9,
       [](BitWriter& w) {
         w.varint(13);
         // Values at or near the ends of their fields: 17 signed bits hold -65536 to 65535, 16
         // bits -32768 to 32767. This record has no presence bits.
         fixed(w, 17, -65535, 1, 0);
         fixed(w, 16, 32767, 0, -1);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<ShipChange>(r), (ShipChange{ship(13), {-65535, 1, 0}, {32767, 0, -1}}));
       }},
      {10,
       [](BitWriter& w) {
         w.varint(14);
         // `why` 0 is Ended and end 0 is DestroyedBy, which adds a player id.
         w.bits(0, 1);
         w.bits(0, 2);
         w.varint(6);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<ShipGone>(r), (ShipGone{ship(14), ship_gone_why::Ended{ship_end::DestroyedBy{player(6)}}}));
       }},
      {11,
       [](BitWriter& w) {
         w.varint(15);
         w.varint(900);
         w.varint(0xFFFF'FFFF);
         w.signed_varint(3);
       },
       [](const StreamRecord& r) { EXPECT_EQ(std::get<Health>(r), (Health{ship(15), {900, 0xFFFF'FFFF}, kBase + 3})); }},
      {12,
       [](BitWriter& w) {
         w.varint(16);
         // The first id and the count of a block of missiles, not two ids.
         w.varint(100);
         w.varint(4);
         w.varint(17);
         w.signed_varint(0);
         w.varint(77);
         w.varint(2);
         w.bits(0x7FFF, 16);
         w.bits(0, 16);
         w.bits(1, 1);
         w.bits(1, 1);
         w.varint(5000);
       },
       [](const StreamRecord& r) {
         const auto& chain = std::get<LaunchChain>(r);
         EXPECT_EQ(chain.launch.ship, ship(16));
         EXPECT_EQ(chain.launch.missiles, *MissileIdBlock::make(100, 4));
         EXPECT_EQ(chain.launch.target, ship(17));
         EXPECT_EQ(chain.launch.at, kBase);
         EXPECT_EQ(chain.launch.value, 77u);
         EXPECT_EQ(chain.launch.mount, 2);
         EXPECT_EQ(chain.launch.direction, (Direction{32767, 0}));
         EXPECT_TRUE(chain.launch.flag);
         EXPECT_EQ(chain.fuel, 5000u);
       }},
      {13,
       [](BitWriter& w) {
         w.varint(3);  // an index at least the identifier still decodes
         w.varint(3);
         w.varint(1);
         w.varint(18);
         position(w, -2);
         // 262143 is 2^18 - 1, the greatest value of a signed 19-bit field.
         fixed(w, 19, 262143, -262143, 0);
         w.bits(4, 3);
         w.signed_varint(-100);
         w.signed_varint(500);
         w.bits(0, 1);
         // The manoeuvre is present, and its fields have no presence bits: position, 17-bit
         // velocity, orientation, 13-bit angular velocity and heading. The heading's u of 0xFFFF
         // must read as -1.
         w.bits(1, 1);
         position(w, 1);
         fixed(w, 17, 0, 0, 1);
         orientation(w);
         fixed(w, 13, 1, 1, 1);
         w.bits(0xFFFF, 16);
         w.bits(1, 16);
         w.bits(1, 1);
         motion(w);
       },
       [](const StreamRecord& r) {
         const auto& m = std::get<MissileWhole>(r);
         EXPECT_EQ(m.missile, missile(3));
         EXPECT_EQ(m.index, 3);
         EXPECT_EQ(m.class_id, ClassId{1});
         EXPECT_EQ(m.ship, ship(18));
         EXPECT_EQ(m.velocity, (Fixed<MissileVelocity>(262143, -262143, 0)));
         EXPECT_EQ(m.phase, MissilePhase::Spent);
         EXPECT_EQ(m.launched, kBase - 100);
         EXPECT_EQ(m.expires, kBase + 500);
         EXPECT_FALSE(m.fuel);
         ASSERT_TRUE(m.manoeuvre);
         EXPECT_EQ(m.manoeuvre->heading, (Direction{-1, 1}));
         ASSERT_TRUE(m.target_motion);
         EXPECT_EQ(m.target_motion->from, kBase - 10);
       }},
      {14, [](BitWriter& w) { w.varint(kMax64); }, [](const StreamRecord& r) { EXPECT_EQ(std::get<Burnout>(r).missile, missile(kMax64)); }},
      {15,
       [](BitWriter& w) {
         w.varint(20);
         // Kind 1 in 3 bits, which carries an optional mount: present here, as ship 21 and mount
         // 4.
         w.bits(1, 3);
         w.bits(1, 1);
         w.varint(21);
         w.varint(4);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<MissileGone>(r), (MissileGone{missile(20), missile_gone_why::Kind1{MountRef{ship(21), 4}}}));
       }},
      {16,
       [](BitWriter& w) {
         w.varint(22);
         motion(w);
       },
       [](const StreamRecord& r) { EXPECT_EQ(std::get<LockBreak>(r).ship, ship(22)); }},
      {17,
       [](BitWriter& w) {
         w.varint(23);
         w.varint(24);
         // State present, then kind 0, Making, with its tick at 1040.
         w.bits(1, 1);
         w.bits(0, 1);
         w.signed_varint(40);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<LockChange>(r), (LockChange{ship(23), ship(24), lock_state::Making{kBase + 40}}));
       }},
      {18,
       [](BitWriter& w) {
         w.varint(25);
         w.varint(0);
         // The series is present, and its tick lies one before the base, at 999.
         w.bits(1, 1);
         w.varint(26);
         w.signed_varint(-1);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<PdFire>(r), (PdFire{MountRef{ship(25), 0}, PdSeries{missile(26), kBase - 1}}));
       }},
      {19,
       [](BitWriter& w) {
         w.varint(27);
         w.varint(65535);
         w.varint(28);
         w.bits(0, 1);
       },
       [](const StreamRecord& r) { EXPECT_EQ(std::get<BeamShot>(r), (BeamShot{MountRef{ship(27), 65535}, ship(28), false})); }},
      {20,
       [](BitWriter& w) {
         w.varint(99);
         w.varint(29);
         // A set bit means a rejection, with the reason in 4 bits: 4 is LocksFull.
         w.bits(1, 1);
         w.bits(4, 4);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<OrderAnswer>(r), (OrderAnswer{99, ship(29), RejectReason::LocksFull}));
       }},
      {21,
       [](BitWriter& w) {
         w.varint(30);
         // Movement kind 4 is Approach, followed by its ship. Of the three optionals after it,
         // facing is absent, laser is ship 32 and missiles are absent.
         w.bits(4, 3);
         w.varint(31);
         w.bits(0, 1);
         w.bits(1, 1);
         w.varint(32);
         w.bits(0, 1);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<StandingChange>(r),
                   (StandingChange{ship(30), StandingOrders{movement::Approach{ship(31)}, std::nullopt, ship(32), std::nullopt}}));
       }},
      {22,
       [](BitWriter& w) {
         w.varint(33);
         // Damage, the third value, is 2^40, so a 32-bit read would lose it.
         for (std::uint64_t v : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{1} << 40, std::uint64_t{3}}) w.varint(v);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<ScoreChange>(r), (ScoreChange{player(33), Score{1, 2, std::uint64_t{1} << 40, 3}}));
       }},
      {23,
       [](BitWriter& w) {
         // Bits go out lowest first, so 0b10 is a 0 for admitted and then a 1 for MatchInProgress.
         w.bits(0b10, 2);
         w.varint(7);
       },
       [](const StreamRecord& r) {
         EXPECT_EQ(std::get<vey_protocol::Admission>(r),
                   vey_protocol::Admission(vey_protocol::Admitted(vey_protocol::admitted::MatchInProgress{player(7)})));
       }},
      {24, [](BitWriter& w) { w.varint(0xFFFF'FFFF); },
       [](const StreamRecord& r) { EXPECT_EQ(std::get<vey_protocol::Bitrate>(r).bps, 0xFFFF'FFFFu); }},
      {25,
       [](BitWriter& w) {
         w.varint(34);
         w.varint(12);
         // Above 65535, so a 16-bit read of `value` would fail the check.
         w.varint(70000);
       },
       [](const StreamRecord& r) { EXPECT_EQ(std::get<OwnMagazine>(r), (OwnMagazine{Magazine{ship(34), 12}, 70000})); }},
      {26,
       [](BitWriter& w) {
         w.varint(35);
         w.bits(1, 1);
         w.bits(0xA5, 8);
       },
       [](const StreamRecord& r) { EXPECT_EQ(std::get<TurnChange>(r), (TurnChange{ship(35), std::uint8_t{0xA5}})); }},
  };
  // Holds the table to tags 0 to 26; the next test covers 27 to 31.
  ASSERT_EQ(std::size(cases), 27u);
  for (const KindCase& c : cases) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      w.bits(c.tag, 5);
      c.payload(w);
    });
    const auto record = decode_one(bytes);
    // ASSERT, since the lines below use the record's value. The message, and with it
    // record.error(), is evaluated just when the read has failed.
    ASSERT_TRUE(record) << c.tag << ": " << vey_common::error::debug_text(record.error());
    EXPECT_EQ(record->index(), c.tag);
    c.check(*record);
  }
}

TEST(StreamRecord, UnusedTagsAndKinds) {
  // `failure` pairs the kind of error with a bit offset from the start of the bytes, so a row also
  // pins down where the decoder places the fault.
  struct Case {
    const char* what;
    std::function<void(BitWriter&)> fields;
    codec::DecodeError failure;
  };
  std::vector<Case> cases;
  for (std::uint64_t tag = 27; tag < 32; ++tag) {
    // The lambda runs after this loop has ended, so it needs its own copy of `tag`.
    cases.push_back({"tag 27..31", [tag](BitWriter& w) { w.bits(tag, 5); }, error(DecodeErrorKind::UnknownTag, 0)});
  }
  // 5 tag bits, 8 for the ship and 1 for `why` put the end kind at bit 14.
  cases.push_back({"ship end 3",
                   [](BitWriter& w) {
                     w.bits(10, 5);
                     w.varint(1);
                     w.bits(0, 1);
                     w.bits(3, 2);
                   },
                   error(DecodeErrorKind::UnknownTag, 14)});
  for (std::uint64_t kind = 5; kind < 8; ++kind) {
    cases.push_back({"missile gone 5..7",
                     [kind](BitWriter& w) {
                       w.bits(15, 5);
                       w.varint(1);
                       w.bits(kind, 3);
                     },
                     error(DecodeErrorKind::UnknownTag, 13)});
  }
  // The offset adds the tag, four 8-bit varints, a position of three more and a velocity of 3 x 19
  // bits: 118.
  cases.push_back({"missile phase 5",
                   [](BitWriter& w) {
                     w.bits(13, 5);
                     for (int i = 0; i < 4; ++i) w.varint(1);
                     position(w, 0);
                     fixed(w, 19, 0, 0, 0);
                     w.bits(5, 3);
                   },
                   error(DecodeErrorKind::UnknownTag, 5 + 32 + 24 + 57)});
  cases.push_back({"player id 0",
                   [](BitWriter& w) {
                     w.bits(6, 5);
                     w.varint(0);
                   },
                   error(DecodeErrorKind::OutOfRange, 5)});
  // A zero acceleration is accepted just in its absent form, which leaves one encoding for it. The
  // offset, 96, is that of the presence bit, not of the vector after it.
  cases.push_back({"zero acceleration with its presence bit",
                   [](BitWriter& w) {
                     w.bits(8, 5);
                     w.varint(1);
                     w.signed_varint(0);
                     position(w, 0);
                     fixed(w, 17, 0, 0, 0);
                     w.bits(1, 1);
                     fixed(w, 17, 0, 0, 0);
                   },
                   error(DecodeErrorKind::OutOfRange, 5 + 8 + 8 + 24 + 51)});
  // The two zero bits for absent acceleration and angular velocity move this presence bit on to
  // 98.
  cases.push_back({"zero angular acceleration with its presence bit",
                   [](BitWriter& w) {
                     w.bits(8, 5);
                     w.varint(1);
                     w.signed_varint(0);
                     position(w, 0);
                     fixed(w, 17, 0, 0, 0);
                     w.bits(0, 2);
                     w.bits(1, 1);
                     fixed(w, 16, 0, 0, 0);
                   },
                   error(DecodeErrorKind::OutOfRange, 5 + 8 + 8 + 24 + 51 + 2)});
  // 13 bits leave three to pad, and 0b100 sets the last of them, bit 15. The error still names bit
  // 13, where the padding begins.
  cases.push_back({"a set padding bit",
                   [](BitWriter& w) {
                     w.bits(14, 5);
                     w.varint(1);
                     w.bits(0b100, 3);
                   },
                   error(DecodeErrorKind::OutOfRange, 13)});
  // Ship and hull are there, the shield is not. The bytes end at bit 24, so three bits are left at
  // 21, too few for a varint.
  cases.push_back({"truncated inside a record",
                   [](BitWriter& w) {
                     w.bits(11, 5);
                     w.varint(1);
                     w.varint(1);
                   },
                   error(DecodeErrorKind::Truncated, 21)});
  for (const Case& c : cases) {
    const Bytes bytes = bytes_of(c.fields);
    const auto record = decode_one(bytes);
    ASSERT_FALSE(record) << c.what;
    EXPECT_EQ(record.error(), c.failure) << c.what;
  }
}

TEST(StreamRecord, PresentAccelerationAndGoneMotionVariants) {
  // An acceleration present and non-zero; a ship unseen with no motion; a lock held; a lock gone.
  const Bytes bytes = bytes_of([](BitWriter& w) {
    w.bits(8, 5);
    w.varint(1);
    w.signed_varint(0);
    position(w, 0);
    fixed(w, 17, 0, 0, 0);
    w.bits(1, 1);
    fixed(w, 17, 0, -1, 0);
    w.bits(0, 2);
    orientation(w);
    // Pads the record to a whole byte, where the next one has to begin.
    w.finish();
    w.bits(10, 5);
    w.varint(2);
    // `why` 1 is Unseen, and the 0 after it is an absent motion.
    w.bits(1, 1);
    w.bits(0, 1);
    w.finish();
    w.bits(17, 5);
    w.varint(3);
    w.varint(4);
    // State present, then kind 1, Held. The last record has a single 0 in this place and so no
    // state.
    w.bits(1, 1);
    w.bits(1, 1);
    w.finish();
    w.bits(17, 5);
    w.varint(3);
    w.varint(4);
    w.bits(0, 1);
  });
  // One reader for the four records: if a read stopped short of its padding or ran past it, the
  // next tag would be read from the wrong place.
  BitReader reader(bytes, kBase);
  const auto whole = codec::decode(reader);
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::get<ShipWhole>(*whole).motion.segment.acceleration, (Fixed<ShipAcceleration>(0, -1, 0)));
  const auto gone = codec::decode(reader);
  ASSERT_TRUE(gone);
  EXPECT_EQ(std::get<ShipGone>(*gone).why, ShipGoneWhy(ship_gone_why::Unseen{std::nullopt}));
  const auto held = codec::decode(reader);
  ASSERT_TRUE(held);
  EXPECT_EQ(std::get<LockChange>(*held).state, LockState(lock_state::Held{}));
  const auto none = codec::decode(reader);
  ASSERT_TRUE(none);
  EXPECT_EQ(std::get<LockChange>(*none).state, std::nullopt);
  EXPECT_TRUE(reader.is_empty());
}

TEST(Health, ShieldAt) {
  const Health h{ship(1), {100, 50}, 1000};
  // A shield 10 below the 32-bit maximum, for sums that go past it.
  const Health nearly_full{ship(1), {100, 0xFFFF'FFFF - 10}, 1000};
  struct Case {
    const Health* health;
    Tick tick;
    std::uint32_t max;
    float rate;
    std::uint32_t shield;
  };
  // At 20 ticks a second, 30 ticks at rate 2 add 3: 50 becomes 53, or 52 under a maximum of 52. A
  // tick before `since`, a negative rate and NaN add nothing. 2^32 ticks must not shrink to 0 in a
  // 32-bit count, so that row reaches its maximum of 500. In the last two rows 1000 seconds at 1e9
  // or 1e30 far exceed 32 bits, and the result stops at the maximum, even where that lies below
  // the starting shield.
  const Case cases[] = {
      {&h, 999, 500, 2.0f, 50},
      {&h, 1000, 500, 2.0f, 50},
      {&h, 1030, 500, 2.0f, 53},
      {&h, 1030, 52, 2.0f, 52},
      {&h, 1000 + (Tick{1} << 32), 500, 2.0f, 500},
      {&h, 1030, 500, -2.0f, 50},
      {&h, 1030, 500, NAN, 50},
      {&nearly_full, 1000 + 20 * 1000, 0xFFFF'FFFF, 1e9f, 0xFFFF'FFFF},
      {&nearly_full, 1000 + 20 * 1000, 0xFFFF'FFF0, 1e30f, 0xFFFF'FFF0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.health->shield_at(c.tick, c.max, c.rate), c.shield) << c.tick << " " << c.rate;
  }
}

TEST(LaunchRecord, WrapFoldsTheOctahedron) {
  struct Case {
    std::int16_t u, v;
    std::array<float, 3> direction;
  };
  // With u and v scaled by 32767, z is 1 - |u| - |v|. The first three points have z of 0 or more
  // and need no fold. At the last corner |u| + |v| is 2, so z is -1 and x and y fold to 0, which
  // makes it the pole opposite (0, 0).
  const Case cases[] = {
      {0, 0, {0, 0, 1}},
      {32767, 0, {1, 0, 0}},
      {0, -32767, {0, -1, 0}},
      {-32767, -32767, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    // Direction and flag are what this test looks at; the other fields just need valid values,
    // such as a block that make() accepts.
    Launch launch{ship(1), *MissileIdBlock::make(1, 1), ship(2), 0, 0, 0, Direction{c.u, c.v}, true};
    const auto wrapped = launch.wrap();
    EXPECT_TRUE(wrapped.flag);
    // Compared with a tolerance, as the direction is the result of float arithmetic.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(wrapped.direction[i], c.direction[i], 1e-6) << c.u << "," << c.v;
  }
}

}  // namespace
}  // namespace vey_protocol
