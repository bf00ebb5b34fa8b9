/*
 * Makes lists of records in two ways, by decoding the output of a spawned Python process or by
 * drawing them from a seeded generator, and plays such a list into a Harness. Playing gives the
 * records ticks, applies a batch, steps the missiles, checks the invariants and drains the
 * changes, over and over until the list ends or the test has failed. The result shows only as test
 * failures. Drawing everything from seeded generators lets one build repeat a failing run from its
 * seeds.
 */
#pragma once
// The picture's random record streams: streams from the wire's independent Python writer (every
// record kind, hostile values included) and streams about a few ships and salvos, fed to a
// picture a few records at a time with its invariants checked after every batch and step.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "protocol/src/codec/bit_reader.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"
#include "vey-common/tests/command.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::picture::testing {

namespace proto = vey_protocol;

// What is done with the scene changes each batch and step left; by default they are dropped.
using Drained = std::function<void(SceneChanges)>;

inline const std::string kWriter = vey_common::testing::test_path("VEY_SOURCE_DIR") + "/protocol/tests/python/wire_encoder.py";

// The writer's records, each as tag (1 byte) | length (4 bytes, little endian) | bytes, decoded.
inline std::vector<proto::StreamRecord> written_records(int seed, int count) {
  const std::string command =
      "/usr/bin/python3 " + kWriter + " --seed " + std::to_string(seed) + " --count " + std::to_string(count);
  const auto written = vey_common::testing::run_command(command);
  // A failed run doesn't stop here: the failure names the command, with its seed and count, and
  // whatever was written is still decoded.
  EXPECT_EQ(written.status, 0) << command;
  // Unsigned bytes matter for the length below, since a plain char of 128 or more could turn
  // negative before the shifts.
  const std::vector<std::uint8_t> bytes(written.out.begin(), written.out.end());

  std::vector<proto::StreamRecord> records;
  // Goes on only while a whole five-byte header is left, so empty output gives no records.
  for (std::size_t at = 0; at + 5 <= bytes.size();) {
    // Bytes 44, 1, 0, 0 give 44 + 256 = 300. The top byte is made unsigned first, because 128 or
    // more shifted by 24 doesn't fit a signed int.
    const std::uint32_t length = bytes[at + 1] | (bytes[at + 2] << 8) | (bytes[at + 3] << 16) |
                                 (static_cast<std::uint32_t>(bytes[at + 4]) << 24);
    // Steps over the header. The tag is not looked at; the decoder gets the record's own bytes.
    at += 5;
    proto::codec::BitReader reader(std::span(bytes.data() + at, length), 100'000);
    auto record = proto::codec::decode(reader);
    EXPECT_TRUE(record.has_value());
    if (record) records.push_back(std::move(*record));
    // Moves on by the written length and not by what the decoder used, so a record that fails to
    // decode doesn't put the following ones out of step.
    at += length;
  }
  return records;
}


// Applies the records in batches of 1 to 6, mostly in tick order with some late ones, stepping
// the missile table between batches; the harness checks the invariants after each and hands the
// changes to `drained`.
inline void feed(Harness& h, const std::vector<proto::StreamRecord>& records, std::mt19937& random, Tick start,
                 const Drained& drained = {}) {
  // Gives each shown class an entry in the tables before the first batch is applied. An entry that
  // is already there stays as it is, since `emplace` doesn't overwrite.
  for (const proto::StreamRecord& record : records) {
    if (const auto* classes = std::get_if<proto::ShownClasses>(&record)) {
      for (const proto::ShipClass& c : classes->classes()) h.tables.kinds.emplace(c.asset, 9);
    }
  }
  Tick tick = start;
  // The inner loop alone moves `i` on. A batch takes at least one record, so the loop ends.
  for (std::size_t i = 0; i < records.size();) {
    Batch batch;
    const std::size_t size = 1 + random() % 6;
    for (; i < records.size() && batch.size() < size; ++i) {
      tick += random() % 3;
      // About one record in eight is dated up to 39 ticks back. The `min` below stops the unsigned
      // tick from wrapping: at tick 5 with 30 late it gives 0.
      const Tick late = random() % 8 == 0 ? random() % 40 : 0;
      batch.emplace_back(tick - std::min(late, tick), records[i]);
    }
    // Lies up to 11 ticks behind the newest tick, so a batch can hold records later than `now`,
    // and `now` can go back between batches: 1000 with no lag, then 1002 less 11 is 991.
    const Tick now = tick - std::min<Tick>(random() % 12, tick);
    ASSERT_TRUE(h.apply(batch, now));
    // Taken after the batch, so that the step works from the picture as the batch left it.
    const MissileContext context = h.picture->missile_context(h.tables.bodies);
    h.c().missiles.advance(now + random() % 4, context, h.c().changes);
    for (const std::string& broken : broken_invariants(*h.picture)) ADD_FAILURE() << broken;
    // Drained each round even when nobody wants the changes, so that they don't pile up and mix
    // with those of later rounds.
    SceneChanges changes = h.drain();
    if (drained) drained(std::move(changes));
    // Stops at the first round with a failure, as later ones would mostly repeat it. A failure
    // from earlier in the same test counts too.
    if (::testing::Test::HasFailure()) return;
  }
}


// Records about ships 1 to 6, players 1 to 3 and salvos from missile ids 100, 110 and 200.
class SmallWorld {
 public:
  explicit SmallWorld(unsigned seed) : random_(seed) {}

  std::vector<proto::StreamRecord> records(std::size_t count) {
    std::vector<proto::StreamRecord> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(next());
    return out;
  }

 private:
  // Both ends are included: pick(1, 6) is 1 plus a remainder of 0 to 5. `hi` must not be below
  // `lo`.
  std::uint64_t pick(std::uint64_t lo, std::uint64_t hi) { return lo + random_() % (hi - lo + 1); }
  ShipId any_ship() { return ship(pick(1, 6)); }
  proto::WireMotion motion() { return wire_motion(tick_, int(pick(0, 4000)) - 2000, int(pick(0, 400)) - 200); }

  proto::StreamRecord next() {
    tick_ += pick(0, 2);
    // Twenty outcomes, so a record kind with two labels comes about twice as often as one with a
    // single label.
    switch (pick(0, 19)) {
      case 0:
      case 1: return appears(pick(1, 6), pick(0, 1) ? std::optional<std::uint64_t>(pick(1, 3)) : std::nullopt,
                             pick(0, 1) ? proto::Team::Alpha : proto::Team::Bravo, std::uint16_t(pick(1, 9)),
                             std::uint16_t(pick(0, 2)));
      case 2:
      case 3: return proto::ShipWhole{any_ship(), motion()};
      case 4: return proto::ShipChange{any_ship(), {int(pick(0, 600)) - 300, 0, 0}, {}};
      case 5: {
        // Half the gone records are ends. The rest are losses of sight, with and without a last
        // motion in equal parts.
        if (pick(0, 1)) return proto::ShipGone{any_ship(), proto::ship_gone_why::Ended{proto::ship_end::Removed{}}};
        std::optional<proto::WireMotion> last;
        if (pick(0, 1)) last = motion();
        return proto::ShipGone{any_ship(), proto::ship_gone_why::Unseen{last}};
      }
      case 6:
      case 7: {
        const std::uint64_t first = std::array<std::uint64_t, 3>{100, 110, 200}[pick(0, 2)];
        // The tick runs from 30 before the clock to 10 after it. The clock starts at 1000, so the
        // subtraction can't go below zero.
        return launch(any_ship(), first, pick(1, 12), any_ship(), tick_ + pick(0, 40) - 30,
                      std::uint32_t(pick(0, 6)), pick(0, 1) ? std::optional<std::uint32_t>(500) : std::nullopt);
      }
      case 8: {
        // The id is drawn without regard to the launches so far, so a whole can name a missile
        // that no record has launched. The same goes for burnouts and gone records.
        proto::MissileWhole w = missile_whole(pick(100, 215), std::uint16_t(pick(0, 14)), pick(1, 6));
        if (pick(0, 2) == 0) w.target_motion = motion();
        return w;
      }
      case 9: return proto::Burnout{missile(pick(100, 215))};
      case 10: {
        const proto::MissileGoneWhy why[] = {proto::missile_gone_why::Kind0{}, proto::missile_gone_why::Kind3{},
                                             proto::missile_gone_why::Kind4{}};
        return proto::MissileGone{missile(pick(100, 215)), why[pick(0, 2)]};
      }
      case 11: return proto::LockBreak{ship(pick(1, 6)), motion()};
      case 12: {
        // Two separate draws, where the second overrides the first: about 3 in 9 are Making, 2 in
        // 9 Held and 4 in 9 empty, which ends a lock. Locker and target may be the same ship.
        std::optional<proto::LockState> state;
        if (pick(0, 2) == 1) state = proto::lock_state::Held{};
        if (pick(0, 2) == 2) state = proto::lock_state::Making{tick_ + 5};
        return proto::LockChange{any_ship(), any_ship(), state};
      }
      case 13: {
        std::optional<proto::PdSeries> series;
        if (pick(0, 3)) series = proto::PdSeries{missile(pick(100, 215)), tick_};
        return proto::PdFire{{any_ship(), std::uint16_t(pick(0, 2))}, series};
      }
      case 14: {
        const proto::Seat seats[] = {proto::seat::Playing{proto::Team::Alpha}, proto::seat::Lobby{std::nullopt},
                                     proto::seat::Respawning{proto::Team::Bravo, tick_}};
        return lobby_player(pick(1, 3), seats[pick(0, 2)]);
      }
      case 15: {
        const proto::MatchStatus statuses[] = {proto::match_status::Starting{tick_ + 10},
                                               proto::match_status::Running{tick_, tick_ + 100, {}, std::nullopt},
                                               proto::match_status::Ended{pick(1, 3), proto::match_result::BothDestroyed{}}};
        return statuses[pick(0, 2)];
      }
      case 16: return proto::Health{any_ship(), {std::uint32_t(pick(0, 9)), 0}, tick_};
      case 17: return proto::TurnChange{any_ship(), std::uint8_t(pick(0, 4))};
      case 18: return proto::ScoreChange{player(pick(1, 3)), {std::uint32_t(pick(0, 5)), 0, 0, 0}};
      default: return proto::BeamShot{{any_ship(), 0}, any_ship(), true};
    }
  }

  std::mt19937 random_;
  // Dates what is inside the records. The ticks that `feed` stamps on them come from its own
  // clock, so the two can differ. It runs on from one `records` call to the next.
  Tick tick_ = 1000;
};


}  // namespace vey_client::play::picture::testing
