// The catch-up and the guidance step give exactly the results they gave when these digests were
// recorded: the same bytes of every missile state, whatever is done to make them faster. A digest
// changes with any single bit of any result, so a change here is a change of result, never noise.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "protocol/src/live_chain.hpp"
#include "vey-client/src/play/picture/catch_up.hpp"
#include "vey-client/src/play/picture/kept.hpp"
#include "vey-client/tests/play/picture/catch_up_match.hpp"
#include "vey-client/tests/support/picture/fixture.hpp"

namespace vey_client::play::picture::catch_up {
namespace {

namespace sc = vey_shader_common;
namespace fixture = vey_client::play::picture::testing;

// FNV-1a over the bytes of each value fed to it.
class Digest {
 public:
  template <class T>
  void add(const T& value) {
    static_assert(std::has_unique_object_representations_v<T> || std::is_floating_point_v<T>);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ULL;
  }
  void add_state(const sc::MissileState& m) {
    add(m.phase);
    add(m.position.x);
    add(m.position.y);
    add(m.position.z);
    add(m.velocity.x);
    add(m.velocity.y);
    add(m.velocity.z);
    add(m.fuel);
    add(m.launch_tick);
    add(m.expiry_tick);
  }
  [[nodiscard]] std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// splitmix64: the same stream on every compiler and library, unlike the standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1))); }
  // Uniform in [lo, hi), from 24 random bits so that every value is exact.
  float uniform(float lo, float hi) {
    return lo + (hi - lo) * (static_cast<float>(next() >> 40) * 5.9604644775390625e-8f);
  }
  bool chance(std::uint32_t percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

using fixture::CatchUpMatch;
using fixture::pool_of;

std::uint64_t digest_of(std::span<const CaughtUp> caught) {
  Digest digest;
  for (const CaughtUp& salvo : caught) {
    digest.add(salvo.flying.size());
    for (const Flying& f : salvo.flying) {
      digest.add_state(f.state);
      digest.add(f.missile.value());
      digest.add(f.attached);
      digest.add(f.launch_tick);
    }
    digest.add(salvo.unflown.size());
  }
  return digest.value();
}

// Recorded from the catch-up as first written.
constexpr std::uint64_t kCatchUpDigest = 0xf9ee70aeb4e810fdULL;

TEST(CatchUpDigest, TheWholeCatchUpIsUnchangedOnAnyPool) {
  const CatchUpMatch match;
  const Waiting waiting;
  const FlightContext context = match.context();
  const Tick now = CatchUpMatch::kNow;
  const auto alone = catch_up(match.salvos, waiting, context, now, nullptr);
  std::size_t flown = 0;
  for (const CaughtUp& salvo : alone) flown += salvo.flying.size();
  ASSERT_EQ(flown, 2'000u);
  EXPECT_EQ(digest_of(alone), kCatchUpDigest);
  EXPECT_EQ(digest_of(catch_up(match.salvos, waiting, context, now, pool_of(3))), kCatchUpDigest);
}

// Storage kept from catch-ups of other batches, larger and smaller, holds nothing of theirs.
TEST(CatchUpDigest, KeptStorageGivesTheResultsOfFreshStorage) {
  const CatchUpMatch match;
  const Waiting waiting;
  const FlightContext context = match.context();
  const Tick now = CatchUpMatch::kNow;
  const std::span<const Salvo> last_salvo = std::span(match.salvos).last(1);
  Storage storage;
  EXPECT_EQ(digest_of(catch_up(storage, match.salvos, waiting, context, now, pool_of(3))), kCatchUpDigest);
  const auto few = catch_up(storage, last_salvo, waiting, context, now + 5, nullptr);
  ASSERT_EQ(few.size(), 1u);
  EXPECT_EQ(few[0].flying.size(), CatchUpMatch::kMembers);
  EXPECT_EQ(digest_of(few), digest_of(catch_up(last_salvo, waiting, context, now + 5, nullptr)));
  EXPECT_EQ(digest_of(catch_up(storage, match.salvos, waiting, context, now, nullptr)), kCatchUpDigest);
  EXPECT_EQ(digest_of(catch_up(storage, match.salvos, waiting, context, now, pool_of(3))), kCatchUpDigest);
}

// Positions wrap around the grid's 32-bit steps, as the grid's own sums do.
int wrapped(int a, int b) { return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)); }

sc::Float3 float3(float x, float y, float z) { return sc::Float3{x, y, z}; }

// Drawn z first, then y, then x: the order the digests were recorded with.
sc::Float3 random_float3(Random& random, float lo, float hi) {
  const float z = random.uniform(lo, hi);
  const float y = random.uniform(lo, hi);
  const float x = random.uniform(lo, hi);
  return float3(x, y, z);
}

sc::Float3 unit(Random& random) {
  for (;;) {
    const float x = random.uniform(-1.0f, 1.0f);
    const float y = random.uniform(-1.0f, 1.0f);
    const float z = random.uniform(-1.0f, 1.0f);
    const float n = std::sqrt(x * x + y * y + z * z);
    if (n > 0.1f && n <= 1.0f) return float3(x / n, y / n, z / n);
  }
}

sc::MissileFlight random_flight(Random& random) {
  sc::MissileFlight f{};
  f.boost_s = static_cast<float>(random.between(0, 60)) * 0.05f;
  f.boost_acceleration = random.uniform(10.0f, 200.0f);
  f.cruise_acceleration = random.uniform(5.0f, 80.0f);
  f.cruise_lateral_limit = random.uniform(1.0f, 60.0f);
  f.cruise_gain = random.uniform(0.5f, 5.0f);
  f.terminal_range_m = random.uniform(50.0f, 1500.0f);
  f.drag = random.uniform(0.01f, 0.5f);
  f.fuze_m = random.uniform(1.0f, 20.0f);
  f.lifetime_s = random.uniform(10.0f, 120.0f);
  f.spent_grace_s = random.uniform(0.0f, 5.0f);
  f.eject_mps = random.uniform(5.0f, 60.0f);
  f.rise_s = static_cast<float>(random.between(0, 20)) * 0.05f;
  f.rise_acceleration = random.uniform(0.0f, 100.0f);
  f.null_time_constant_s = random.uniform(0.1f, 3.0f);
  return f;
}

sc::MotionSegment random_segment(Random& random, sc::GridPos near) {
  sc::MotionSegment s = fixture::segment(0, 0, 0);
  const sc::Float3 axis = unit(random);
  const float half = random.uniform(0.0f, 3.14159f);
  s.orientation = *sc::Orientation::round(
      sc::vec4(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half)));
  s.position = sc::GridPos{wrapped(near.x, random.between(-300'000, 300'000)), wrapped(near.y, random.between(-300'000, 300'000)),
                           wrapped(near.z, random.between(-300'000, 300'000))};
  s.velocity = {random.between(-20'000, 20'000), random.between(-20'000, 20'000), random.between(-20'000, 20'000)};
  s.acceleration = {random.between(-4'000, 4'000), random.between(-4'000, 4'000), random.between(-4'000, 4'000)};
  s.angular_velocity = {random.between(-2'000, 2'000), random.between(-2'000, 2'000), random.between(-2'000, 2'000)};
  return s;
}

// Offsets from a few grid steps to kilometres, so that the fuze, terminal and far ranges all occur.
int random_offset(Random& random) {
  const int magnitude = 1 << random.between(0, 19);
  return random.between(-magnitude, magnitude);
}

// Recorded from the guidance step as first written.
constexpr std::uint64_t kGuidanceDigest = 0x6913372d041f7c52ULL;

TEST(CatchUpDigest, RandomGuidanceStepsOverEveryPhaseAreUnchanged) {
  Random random(29);
  Digest digest;
  // One digest for each build of the step the processor runs; the others stay as they started.
  constexpr std::array kBuilds{vey_protocol::StepBuild::Baseline, vey_protocol::StepBuild::Sse41,
                               vey_protocol::StepBuild::Avx2, vey_protocol::StepBuild::Avx512};
  std::array<Digest, kBuilds.size()> built;
  Digest given;
  std::array<int, 5> phases_after{};
  std::array<int, 2> outcomes{};
  int cleared = 0;
  for (int i = 0; i < 200'000; ++i) {
    const sc::MissileFlight flight = random_flight(random);
    sc::MissileState m{};
    m.phase = random.below(5);
    m.position = sc::GridPos{random.between(-1'000'000'000, 1'000'000'000), random.between(-1'000'000, 1'000'000),
                             random.between(-1'000'000, 1'000'000)};
    m.velocity = random_float3(random, -400.0f, 400.0f);
    // Some at the grid's edge, flying off it: the step fails and leaves them as they were.
    if (random.chance(3)) {
      m.position.x = 2'147'483'000;
      m.velocity.x = 400.0f;
    }
    m.fuel = random.chance(10) ? random.uniform(0.0f, 2.0f) : random.uniform(0.0f, 3000.0f);
    m.launch_tick = static_cast<std::uint32_t>(random.next());
    const std::uint32_t window = sc::window_ticks(flight);
    const std::uint32_t age = random.below(window + 40);
    const std::uint32_t tick = m.launch_tick + age;
    m.expiry_tick = tick + random.below(2'000);

    std::optional<sc::LaunchState> state;
    if (random.chance(70)) {
      sc::LaunchState ls{};
      const sc::Float3 axis = unit(random);
      const float half = random.uniform(0.0f, 3.14159f);
      ls.orientation = sc::Float4{axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half)};
      ls.position = sc::GridPos{wrapped(m.position.x, random_offset(random)), wrapped(m.position.y, random_offset(random)),
                                wrapped(m.position.z, random_offset(random))};
      ls.velocity = random_float3(random, -300.0f, 300.0f);
      ls.angular_velocity =
          random_float3(random, -0.5f, 0.5f);
      ls.semi_axes = random_float3(random, 5.0f, 200.0f);
      ls.wrap_axis = random.chance(5) ? float3(0.0f, 0.0f, 0.0f) : unit(random);
      state = ls;
    }
    std::optional<sc::TargetMotion> target;
    if (!random.chance(10)) {
      const sc::GridPos near{wrapped(m.position.x, random_offset(random)), wrapped(m.position.y, random_offset(random)),
                             wrapped(m.position.z, random_offset(random))};
      target = sc::TargetMotion{tick - random.below(200), random_segment(random, near)};
      // Mostly a target that sits where the offsets put it.
      if (random.chance(60)) target->segment.position = near;
    }
    const bool own = target && random.chance(50);
    const vey_protocol::LiveChain chain{own ? target : std::nullopt};
    const std::optional<sc::TargetMotion> fallback = own ? std::optional<sc::TargetMotion>{} : target;

    // The step the processor is given, each build of it the processor runs, and the one given what
    // stays the same between steps.
    for (std::size_t b = 0; b < kBuilds.size(); ++b) {
      if (!vey_protocol::runs(kBuilds[b])) continue;
      sc::MissileState built_m = m;
      std::optional<sc::LaunchState> built_state = state;
      const std::uint32_t built_failed = chain.fly_in(kBuilds[b], built_m, flight, built_state, fallback, tick);
      built[b].add(built_failed);
      built[b].add_state(built_m);
      built[b].add(built_state.has_value());
    }

    // The step given its flight's ticks, the launcher's turned orientation and the target's place,
    // as the catch-up gives them, worked out apart.
    sc::MissileState given_m = m;
    std::optional<sc::LaunchState> given_state = state;
    const sc::FlightTicks ticks = sc::flight_ticks(flight);
    std::optional<sc::vec4> turned;
    if (state && age <= ticks.window) turned = sc::launcher_turned(*state, age);
    std::optional<sc::TargetAt> place;
    if (target) place = sc::target_at(*target, tick);
    const std::uint32_t given_failed = chain.fly_given(given_m, flight, ticks, given_state, fallback,
                                                       turned ? &*turned : nullptr, place ? &*place : nullptr, tick);
    given.add(given_failed);
    given.add_state(given_m);
    given.add(given_state.has_value());

    const std::uint32_t failed = chain.fly(m, flight, state, fallback, tick);
    digest.add(failed);
    digest.add_state(m);
    digest.add(state.has_value());
    ++outcomes[failed == 0 ? 0 : 1];
    ++phases_after[m.phase < 5 ? m.phase : 4];
    cleared += state ? 0 : 1;
  }
  for (std::size_t phase = 0; phase < phases_after.size(); ++phase) {
    EXPECT_GT(phases_after[phase], 1'000) << "phase " << phase;
  }
  EXPECT_GT(outcomes[1], 100);
  EXPECT_GT(cleared, 60'000);
  EXPECT_EQ(digest.value(), kGuidanceDigest);
  for (std::size_t b = 0; b < kBuilds.size(); ++b) {
    if (vey_protocol::runs(kBuilds[b])) {
      EXPECT_EQ(built[b].value(), kGuidanceDigest) << "build " << b;
    }
  }
  EXPECT_EQ(given.value(), kGuidanceDigest);
}

}  // namespace
}  // namespace vey_client::play::picture::catch_up
