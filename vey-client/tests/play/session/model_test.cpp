// Replays what an independent Python model of the watch and the clock (python/watch_clock_model.py,
// written from their rules, not from this code) draws and expects, step by step: the judgements and
// problems equal, the render times bit for bit.
#include <bit>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vey-client/src/play/session/clock.hpp"
#include "vey-client/src/play/session/session.hpp"
#include "vey-client/src/play/session/watch.hpp"
#include "vey-common/tests/command.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::session {
namespace {

using watch::Judgement;
using watch::Problem;

const std::string kModel =
    vey_common::testing::test_path("VEY_SOURCE_DIR") + "/vey-client/tests/play/session/python/watch_clock_model.py";
// Debian's interpreter, which the test machines have; the one on PATH may be another.
constexpr const char* kPython = "/usr/bin/python3";

// Counts whole nanoseconds from the clock's epoch, so a replay never depends on the real time.
Clock::time_point at_ns(const nlohmann::json& ns) {
  return Clock::time_point{std::chrono::nanoseconds{ns.get<std::int64_t>()}};
}

// The spellings have to match those in the model's output, which are compared as strings.
std::string name(Judgement judgement) {
  switch (judgement) {
    case Judgement::Fine: return "Fine";
    case Judgement::Suspect: return "Suspect";
    case Judgement::Bad: return "Bad";
    case Judgement::Recovering: return "Recovering";
  }
  return "?";
}

// Gives a problem the model's form, an array of its kind and its value.
nlohmann::json listed(const Problem& problem) {
  return std::visit(
      [](const auto& p) -> nlohmann::json {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, watch::problem::RoundTrip>) return {"RoundTrip", p.mean.count()};
        // The float travels as its bits, 0.5 as 1056964608, so the comparison is exact and no
        // decimal rounding comes in.
        if constexpr (std::is_same_v<P, watch::problem::Loss>) return {"Loss", std::bit_cast<std::uint32_t>(p.fraction)};
        if constexpr (std::is_same_v<P, watch::problem::Bitrate>) return {"Bitrate", p.bits_per_second};
      },
      problem);
}

struct Counts {
  int steps = 0, shown = 0, readings = 0;
};

// Runs the model once and feeds its lines in order to one watch and one render clock. Both carry
// state from line to line, so the first mismatch ends the replay: later ones would only follow
// from it.
void replay(const std::string& arguments, Counts& counts) {
  const auto drawn = vey_common::testing::run_command(std::string(kPython) + " " + kModel + " " + arguments);
  EXPECT_EQ(drawn.status, 0) << arguments;
  std::istringstream lines(drawn.out);
  std::string line;
  std::getline(lines, line);
  const auto welcome = nlohmann::json::parse(line).at("welcome");
  watch::NetworkWatch network;
  clock::RenderClock render(welcome.at("tick").get<Tick>(), at_ns(welcome.at("arrival")));
  for (int number = 2; std::getline(lines, line); ++number) {
    SCOPED_TRACE(arguments + ", line " + std::to_string(number) + ": " + line);
    const auto event = nlohmann::json::parse(line);
    if (event.contains("batch")) {
      const auto& b = event.at("batch");
      RecordBatch batch{{}, at_ns(b.at("arrival")), {}, std::nullopt, b.at("counter").get<std::uint64_t>()};
      // A null round trip leaves the batch without one, which is not the same as a round trip of
      // zero.
      if (!b.at("round_trip").is_null()) batch.round_trip = std::chrono::nanoseconds{b.at("round_trip").get<std::int64_t>()};
      for (const auto& record : b.at("records")) {
        const Tick tick = record.at(0).get<Tick>();
        // A null in second place stands for a record that carries only its tick; a number is a new
        // clock rate.
        if (record.at(1).is_null()) {
          batch.records.emplace_back(tick, vey_protocol::PlayerLeft{*vey_protocol::PlayerId::make(1)});
        } else {
          batch.records.emplace_back(tick, vey_protocol::ClockRate{record.at(1).get<std::uint16_t>()});
        }
      }
      // The bitrates drawn with a batch are set before the watch takes that batch.
      for (const auto& bitrate : b.at("bitrates")) network.set_server_bitrate(bitrate.get<std::uint32_t>());
      render.upkeep(batch);
      network.batch(batch);
    } else if (event.contains("step")) {
      network.step(at_ns(event.at("step")));
      const std::vector<std::string> judged = {name(network.round_trip().judgement), name(network.loss().judgement),
                                               name(network.bitrate().judgement)};
      ASSERT_EQ(nlohmann::json(judged), event.at("judgements"));
      // Made an array explicitly: a default JSON value is null and would not equal the model's
      // empty list.
      nlohmann::json problems = nlohmann::json::array();
      for (const Problem& problem : network.problems()) problems.push_back(listed(problem));
      ASSERT_EQ(problems, event.at("problems"));
      ++counts.steps;
      counts.shown += static_cast<int>(problems.size());
    } else {
      // An event that is neither a batch nor a step is a reading of the render clock.
      const auto time = render.at(at_ns(event.at("at")));
      ASSERT_EQ(time.tick, event.at("tick").get<Tick>());
      // Compares bits, since a float comparison with a tolerance would hide a difference in the
      // last place.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(time.fraction), event.at("fraction").get<std::uint32_t>());
      ++counts.readings;
    }
  }
}

TEST(WatchAndClockModel, RandomBatchSequencesAgreeStepByStep) {
  for (const char* seed : {"1", "2", "3", "4", "5"}) {
    // Fresh for each seed, so every sequence must reach the minimum counts by itself.
    Counts counts;
    replay(std::string("--seed ") + seed, counts);
    // The draws must reach shown problems and readings, or the agreement says little.
    EXPECT_GT(counts.steps, 500);
    EXPECT_GT(counts.shown, 50);
    EXPECT_GT(counts.readings, 500);
  }
}

TEST(WatchAndClockModel, TicksAndCountersNearTheTopAgree) {
  // Shared by both seeds here, so the minimum applies to their sum.
  Counts counts;
  for (const char* seed : {"11", "12"}) replay(std::string("--high --seed ") + seed, counts);
  EXPECT_GT(counts.readings, 1000);
}

}  // namespace
}  // namespace vey_client::play::session
