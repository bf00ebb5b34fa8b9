// The quality governor on simulated machines: when it steps down, panics, undoes and holds, steps
// up, and cuts the bit rate, each checked on its turn log as the run log's JSON gives it back.
// Seeded runs under changing loads are also replayed by a Python model written from the
// governor's definition (python/governor_model.py), which must take the very same turns.
//
// Frame arithmetic used below: the first frame counts 1/60 s and each later one 16.666667 ms, so a
// window that begins filling at frame k is full at frame k + 60. A window emptied by a turn at frame
// t skips three GPU samples (t + 1 to t + 3), so the GPU's windows are full again at t + 64.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "vey-client/tests/play/governor/sim.hpp"

namespace vey_client::play::governor::sim {
namespace {

using Json = nlohmann::json;

constexpr std::uint64_t kFirstFull = 61;     // the first frame whose windows are full
constexpr std::uint64_t kFirstTurn = 63;     // three over frames later
constexpr std::uint64_t kTurnToJudged = 64;  // skip 3, then a whole second

Quality with(std::initializer_list<std::pair<Knob, std::uint8_t>> levels) {
  Quality q = Quality::highest();
  for (const auto& [knob, level] : levels) q[knob] = Level{level};
  return q;
}

Measured measured(double cpu_ms, double gpu_ms, double decode_ms) {
  Measured m = gpu_bound(Quality::highest(), gpu_ms, false);
  m.cpu_ms = cpu_ms;
  m.decode_ms = decode_ms;
  return m;
}

std::uint64_t frame_of(const Json& turn) { return turn["frame"].get<std::uint64_t>(); }

// The turns that moved `lever` with `kind`.
std::vector<Json> only(const std::vector<Json>& turns, const std::string& kind, const std::string& lever) {
  std::vector<Json> out;
  std::copy_if(turns.begin(), turns.end(), std::back_inserter(out),
               [&](const Json& t) { return t["kind"] == kind && lever_name(t) == lever; });
  return out;
}

using Governed = Sim;

TEST_F(Governed, OneSlowFrameTurnsNothing) {
  start(Quality::highest());
  for (int frame = 1; frame <= 300; ++frame) {
    step(measured(2.0, frame == 100 ? 60.0 : 10.0, 0.5));
  }
  EXPECT_TRUE(turns().empty()) << turns().front();
  EXPECT_EQ(verdict.quality, Quality::highest());
  EXPECT_FALSE(verdict.request);
}

TEST_F(Governed, AnOverGpuLowersTheMeshDistanceAfterThreeOverFramesAndJudgesItASecondLater) {
  const struct {
    const char* name;
    bool responds;  // the scene's cost follows the distance bias
    const char* judged;
    float measured_ms;
    std::uint8_t mesh_after;
  } cases[] = {
      // The scene at bias 1.41 costs 12.5 × 1.41 / 2 = 8.8125 ms: it saved 3.6875 of 3.125 promised.
      {"a scene that follows the distance", true, "Kept", 3.6875f, 4},
      {"a scene that doesn't", false, "Undo", 0.0f, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines->lines.clear();
    start(Quality::highest());
    run(3.0, [&](const Quality& q) { return gpu_bound(q, 25.0, c.responds); });

    const auto log = turns();
    ASSERT_GE(log.size(), 2u);
    const Json& down = log[0];
    EXPECT_EQ(down["kind"], "Down");
    EXPECT_EQ(down["resource"], "Gpu");
    EXPECT_EQ(frame_of(down), kFirstTurn) << "full at " << kFirstFull << ", then three frames over";
    EXPECT_EQ(down["lever"]["MeshDistance"]["from"], 5);
    EXPECT_EQ(down["lever"]["MeshDistance"]["to"], 4);
    EXPECT_FLOAT_EQ(down["lever"]["MeshDistance"]["bias"].get<float>(), 1.41f);
    EXPECT_FLOAT_EQ(down["why"]["predicted"].get<float>(), 3.125f) << "a quarter of the 12.5 ms scene";
    EXPECT_TRUE(down["why"]["measured"].is_null());
    const Json& gpu = down["why"]["measures"];
    EXPECT_FLOAT_EQ(gpu["median"].get<float>(), 25.0f);
    EXPECT_FLOAT_EQ(gpu["high"].get<float>(), 25.0f);
    EXPECT_FLOAT_EQ(gpu["limit"].get<float>(), static_cast<float>(kBudgetMs));
    EXPECT_EQ(gpu["over_frames"], 3);

    const Json& judged = log[1];
    EXPECT_EQ(judged["kind"], c.judged);
    EXPECT_EQ(judged["resource"], "Gpu");
    EXPECT_EQ(frame_of(judged), kFirstTurn + kTurnToJudged);
    EXPECT_FLOAT_EQ(judged["why"]["predicted"].get<float>(), 3.125f);
    EXPECT_FLOAT_EQ(judged["why"]["measured"].get<float>(), c.measured_ms);
    if (c.judged == std::string("Undo")) {
      EXPECT_EQ(judged["lever"]["MeshDistance"]["from"], 4);
      EXPECT_EQ(judged["lever"]["MeshDistance"]["to"], 5);
    } else {
      EXPECT_TRUE(judged["lever"].is_null());
    }
    EXPECT_EQ(verdicts[frame_of(judged) - 1].quality[Knob::MeshDistance].value, c.mesh_after);
  }
}

TEST_F(Governed, AnUndoneLeverStaysAtItsOldLevelForItsHold) {
  // Nothing the governor does makes this GPU faster, so every step is undone.
  start(Quality::highest());
  run(125.0, [](const Quality& q) { return gpu_bound(q, 25.0, false); });
  const auto log = turns();

  const auto scale_downs = only(log, "Down", "RenderScale");
  ASSERT_FALSE(scale_downs.empty());
  // 8 → 7 keeps (0.9375 / 1)² of the pixels: 12.1 % of the 22.5 ms the render scale acts on.
  EXPECT_EQ(scale_downs[0]["lever"]["RenderScale"]["from"], 8);
  EXPECT_EQ(scale_downs[0]["lever"]["RenderScale"]["to"], 7);
  EXPECT_FLOAT_EQ(scale_downs[0]["lever"]["RenderScale"]["scale"].get<float>(), 0.9375f);
  EXPECT_FLOAT_EQ(scale_downs[0]["why"]["predicted"].get<float>(), static_cast<float>(22.5 * (1.0 - 0.9375 * 0.9375)));

  const struct {
    const char* lever;
    std::uint64_t hold_frames;
  } holds[] = {{"MeshDistance", 120 * 60}, {"RenderScale", 30 * 60}};
  for (const auto& h : holds) {
    SCOPED_TRACE(h.lever);
    const auto undos = only(log, "Undo", h.lever);
    const auto downs = only(log, "Down", h.lever);
    ASSERT_FALSE(undos.empty());
    std::size_t checked = 0;
    for (const Json& undo : undos) {
      const auto next =
          std::find_if(downs.begin(), downs.end(), [&](const Json& d) { return frame_of(d) > frame_of(undo); });
      if (next == downs.end()) continue;  // the run ended first
      EXPECT_EQ(frame_of(*next), frame_of(undo) + h.hold_frames) << "the floor lapses, and not before";
      ++checked;
    }
    EXPECT_GE(checked, 1u);
  }
}

TEST_F(Governed, APanicTakesAtMostThreeStepsAndSkipsTheMeshDistance) {
  start(Quality::highest());
  run(3.0, [](const Quality& q) { return gpu_bound(q, 40.0, false); });  // over 1.5 × 16.7 ms
  const auto log = turns();
  ASSERT_GE(log.size(), 4u);
  for (std::uint8_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Json& turn = log[i];
    EXPECT_EQ(turn["kind"], "Panic");
    EXPECT_EQ(frame_of(turn), kFirstTurn);
    const std::uint8_t from = 8 - i;
    EXPECT_EQ(turn["lever"]["RenderScale"]["from"], from);
    EXPECT_EQ(turn["lever"]["RenderScale"]["to"], from - 1);
    const double kept = scale_of(from - 1) / scale_of(from);
    EXPECT_FLOAT_EQ(turn["why"]["predicted"].get<float>(), static_cast<float>(36.0 * (1.0 - kept * kept)));
  }
  EXPECT_EQ(verdicts[kFirstTurn - 1].quality, with({{Knob::RenderScale, 5}}));
  EXPECT_EQ(log[3]["kind"], "Panic") << "a panic isn't judged";
  EXPECT_EQ(frame_of(log[3]), kFirstTurn + kTurnToJudged + 2);
}

TEST_F(Governed, TheMeshDistanceStopsAtThreeAndTheRenderScaleGoesToZero) {
  // A GPU far over whatever the quality, each lever saving what it promised.
  start(Quality::highest());
  run(60.0, [](const Quality& q) {
    Measured m = gpu_bound(q, 270.0, true);
    m.other_ms = 1.0;
    return m;
  });
  for (const Json& turn : turns()) {
    if (lever_name(turn) == "MeshDistance") {
      EXPECT_GE(turn["lever"]["MeshDistance"]["to"].get<int>(), 3) << turn;
    }
  }
  EXPECT_FALSE(only(turns(), "Kept", "").empty());
  EXPECT_EQ(verdict.quality, with({{Knob::RenderScale, 0}, {Knob::MeshDistance, 3}}));
}

TEST_F(Governed, AStepBelowATenthOfTheGpuIsTakenOnlyWhenItAloneBringsTheGpuUnderBudget) {
  const struct {
    double gpu_ms;
    bool taken;
  } cases[] = {
      // The render scale acts on 80 %: 8 → 7 saves 14.4 × 0.121 = 1.74 ms, under 1.8, but 18 − 1.74 < 16.7.
      {18.0, true},
      // 15.2 × 0.121 = 1.84 ms, under 1.9, and 19 − 1.84 is still over.
      {19.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gpu_ms);
    lines->lines.clear();
    start(with({{Knob::MeshDistance, 3}}));  // the mesh distance at its floor already
    run(5.0, [&](const Quality&) {
      Measured m;
      m.other_ms = c.gpu_ms * 0.2;
      m.scene_ms = c.gpu_ms * 0.4;
      m.post_ms = c.gpu_ms * 0.4;
      return m;
    });
    const auto log = turns();
    if (c.taken) {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log[0]["kind"], "Down");
      EXPECT_EQ(log[0]["lever"]["RenderScale"]["to"], 7);
    } else {
      EXPECT_TRUE(log.empty()) << log.front();
    }
  }
}

TEST_F(Governed, OfTheCpuAndTheGpuTheOneFurtherOverTurnsAndTheGpuOnATie) {
  const struct {
    double cpu_ms;
    double gpu_ms;
    const char* resource;
    const char* lever;
  } cases[] = {
      {25.0, 25.0, "Gpu", "MeshDistance"},
      {25.0, 24.0, "Cpu", "Budget"},
      {24.0, 25.0, "Gpu", "MeshDistance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cpu_ms << " " << c.gpu_ms);
    lines->lines.clear();
    start(Quality::highest());
    run(1.1, [&](const Quality&) { return measured(c.cpu_ms, c.gpu_ms, 6.0); });
    const auto log = turns();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["kind"], "Down");
    EXPECT_EQ(log[0]["resource"], c.resource);
    EXPECT_EQ(lever_name(log[0]), c.lever);
  }
}

TEST_F(Governed, TheBitRateHalvesToAQuarterMegabitAndDoublesBackToNoRequest) {
  start(Quality::highest());
  // The CPU is over while the records take 6 ms to decode; then both are light again.
  run(20.0, [](const Quality&) { return measured(20.0, 5.0, 6.0); });
  EXPECT_EQ(verdict.request, 250'000u);
  run(30.0, [](const Quality&) { return measured(3.0, 5.0, 1.0); });
  EXPECT_FALSE(verdict.request);

  std::vector<std::pair<std::string, Json>> budget;
  for (const Json& turn : turns()) {
    EXPECT_EQ(turn["resource"], "Cpu") << turn;
    budget.emplace_back(turn["kind"].get<std::string>(), turn["lever"]["Budget"]["request_bps"]);
  }
  const std::vector<std::pair<std::string, Json>> expected{
      {"Down", 2'000'000}, {"Down", 1'000'000}, {"Down", 500'000}, {"Down", 250'000},
      {"Up", 500'000},     {"Up", 1'000'000},   {"Up", 2'000'000}, {"Up", nullptr},
  };
  EXPECT_EQ(budget, expected);
  const auto log = turns();
  EXPECT_FLOAT_EQ(log[0]["why"]["predicted"].get<float>(), 3.0f) << "half the 6 ms decode";
  // The last step up drops the request: predicted 3 ms + the 6 ms base − the 1 ms decode.
  EXPECT_FLOAT_EQ(log[7]["why"]["predicted"].get<float>(), 8.0f);
}

TEST_F(Governed, TheBitRateIsCutOnlyWhileDecodingTakesOverAQuarterOfTheFrame) {
  const struct {
    double decode_ms;  // a quarter of the frame is 4.17 ms
    bool cut;
  } cases[] = {{4.15, false}, {4.2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decode_ms);
    lines->lines.clear();
    start(Quality::highest());
    run(1.5, [&](const Quality&) { return measured(20.0, 5.0, c.decode_ms); });  // room for one turn
    const auto log = turns();
    EXPECT_EQ(log.size(), c.cut ? 1u : 0u);
    EXPECT_EQ(verdict.request, c.cut ? std::optional<std::uint32_t>(2'000'000) : std::nullopt);
  }
}

TEST_F(Governed, AStepWhoseMeasureCantBeTrustedIsUnjudgedAndKept) {
  const struct {
    const char* name;
    std::uint32_t pixels_after;
    double scene_after_ms;
    std::optional<float> measured_ms;
  } cases[] = {
      {"the window shrank to 1280 × 720", 1280 * 720, 12.5, std::nullopt},
      // 12.5 − 20 = −7.5 ms, a loss larger than the 3.125 ms promised.
      {"the scene got slower", kFullHd, 20.0, -7.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines->lines.clear();
    start(Quality::highest());
    run(2.5, [&](const Quality& q) {
      Measured m = gpu_bound(q, 25.0, false);
      if (q[Knob::MeshDistance].value < 5) {
        m.pixels = c.pixels_after;
        m.scene_ms = c.scene_after_ms;
      }
      return m;
    });
    const auto log = turns();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(lever_name(log[0]), "MeshDistance");
    EXPECT_EQ(log[1]["kind"], "Unjudged");
    EXPECT_TRUE(log[1]["lever"].is_null());
    if (c.measured_ms) {
      EXPECT_FLOAT_EQ(log[1]["why"]["measured"].get<float>(), *c.measured_ms);
    } else {
      EXPECT_TRUE(log[1]["why"]["measured"].is_null());
    }
    EXPECT_EQ(verdicts[frame_of(log[1]) - 1].quality[Knob::MeshDistance].value, 4);
  }
}

TEST_F(Governed, AnOverGpuStillStepsWhileTheCpuFurtherOverHasNothingLeftToLower) {
  start(Quality::highest());
  // The CPU is further over (1.2 × the frame against 1.14) and its bit rate reaches its lowest.
  run(10.0, [](const Quality& q) {
    Measured m = gpu_bound(q, 19.0, true);
    m.cpu_ms = 20.0;
    m.decode_ms = 6.0;
    return m;
  });
  const auto log = turns();
  const auto last_cut = std::find_if(log.begin(), log.end(), [](const Json& t) {
    return t["lever"].contains("Budget") && t["lever"]["Budget"]["request_bps"] == 250'000;
  });
  ASSERT_NE(last_cut, log.end());
  const auto gpu_after = std::find_if(last_cut, log.end(), [](const Json& t) { return t["resource"] == "Gpu"; });
  ASSERT_NE(gpu_after, log.end());
  EXPECT_EQ((*gpu_after)["kind"], "Down");
  EXPECT_LT(verdict.quality[Knob::MeshDistance], Level{5});
}

// Heavy, then light: whatever was lowered comes back one step at a time, each after three seconds
// of headroom, and never above the starting quality.
struct Load {
  bool memory;  // memory over 90 % of its budget until the residency cap is taken
  bool gpu;     // the GPU over its frame budget
};

Measured loaded(const Quality& q, const Load& load) {
  Measured m = gpu_bound(q, load.gpu ? 25.0 : 5.0, true);
  m.memory_mib = load.memory && q[Knob::Residency].value > 1 ? 1000.0 : 800.0;
  m.budget_mib = 1024.0;
  m.cpu_ms = 20.0;  // the CPU always over, the records slow to decode
  m.decode_ms = 6.0;
  return m;
}

Measured light(const Quality& q) {
  Measured m = gpu_bound(q, 5.0, true);
  m.memory_mib = 500.0;
  m.budget_mib = 1024.0;
  m.cpu_ms = 3.0;
  m.decode_ms = 1.0;
  return m;
}

TEST_F(Governed, StepsUpWaitForThreeSecondsOfHeadroomAndGoMemoryThenGpuThenCpu) {
  const struct {
    Load load;
    const char* first_up;  // when all that was lowered has headroom from the same frame
  } cases[] = {
      {{true, true}, "Memory"},
      {{false, true}, "Gpu"},
      {{false, false}, "Cpu"},
  };
  // The run starts at a render scale of 7 (a stored preset) and never goes above it.
  const Quality ceiling = with({{Knob::RenderScale, 7}});
  table::CostTable table;
  table.memory.push_back({vey_render::quality::Bytes{100 * 1024 * 1024}, 1.0f, Knob::Residency, Level{1}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_up);
    lines->lines.clear();
    start(ceiling, table);
    run(30.0, [&](const Quality& q) { return loaded(q, c.load); });
    const std::size_t heavy = turns().size();
    ASSERT_GT(heavy, 0u);
    EXPECT_EQ(verdict.request, 250'000u);
    EXPECT_EQ(verdict.quality[Knob::Residency], Level{static_cast<std::uint8_t>(c.load.memory ? 1 : 3)});
    EXPECT_EQ(verdict.quality[Knob::MeshDistance] < Level{5}, c.load.gpu);

    const std::uint64_t light_from = governor.frames() + 1;
    run(60.0, light);
    const auto log = turns();
    ASSERT_GT(log.size(), heavy);
    EXPECT_EQ(log[heavy]["kind"], "Up");
    EXPECT_EQ(log[heavy]["resource"], c.first_up);
    std::uint64_t previous = light_from;
    for (std::size_t i = heavy; i < log.size(); ++i) {
      EXPECT_EQ(log[i]["kind"], "Up") << log[i];
      EXPECT_GE(frame_of(log[i]), previous + 3 * 60) << "three seconds of headroom first: " << log[i];
      previous = frame_of(log[i]);
    }
    EXPECT_EQ(verdict.quality, ceiling);
    EXPECT_FALSE(verdict.request);
    for (const Verdict& v : verdicts) {
      for (const Knob k : vey_render::quality::kAllKnobs) ASSERT_LE(v.quality[k], ceiling[k]);
    }
    const std::size_t settled = log.size();
    run(10.0, light);
    EXPECT_EQ(turns().size(), settled) << "nothing above the start to step up to";
  }
}

TEST_F(Governed, APlayerWhoDoesntWatchFeedsOnlyTheMemoryAndGpuSamplesResumeAfterThree) {
  start(Quality::highest());
  Measured watched = measured(2.0, 10.0, 0.5);
  Measured away = watched;
  away.decode_ms = std::nullopt;
  for (int i = 0; i < 120; ++i) step(watched);
  step(away);  // frame 121
  EXPECT_TRUE(governor.window(Resource::Cpu).empty());
  EXPECT_TRUE(governor.window(Resource::Gpu).empty());
  EXPECT_EQ(governor.window(Resource::Memory).size(), 60u) << "memory is fed either way: a second of frames";
  for (int i = 0; i < 59; ++i) step(away);
  step(watched);  // frame 181
  EXPECT_EQ(governor.window(Resource::Cpu).size(), 1u);
  step(watched);
  step(watched);
  EXPECT_TRUE(governor.window(Resource::Gpu).empty()) << "three GPU samples skipped";
  step(watched);
  EXPECT_EQ(governor.window(Resource::Gpu).size(), 1u);

  const auto holds = events_of(thinking::kHolds);
  const auto resumes = events_of(thinking::kResumes);
  ASSERT_EQ(holds.size(), 1u);
  ASSERT_EQ(resumes.size(), 1u);
  EXPECT_EQ(holds[0]["level"], "INFO");
  EXPECT_EQ(holds[0]["fields"]["frame"], 121);
  EXPECT_EQ(resumes[0]["fields"]["frame"], 181);
}

TEST_F(Governed, UnderChangingLoadsItKeepsItsRules) {
  // Loads that change every few seconds, from light to far over; whatever happens, the turn log
  // and the verdicts keep the governor's rules.
  std::set<std::string> seen;
  for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    lines->lines.clear();
    std::mt19937_64 random(seed);
    const auto uniform = [&](double low, double high) {
      return std::uniform_real_distribution<double>(low, high)(random);
    };
    const Quality ceiling = with({{Knob::RenderScale, static_cast<std::uint8_t>(random() % 9)}});
    start(ceiling);
    for (int phase = 0; phase < 12; ++phase) {
      const double gpu = uniform(3.0, 45.0);
      const bool responds = random() % 2 == 0;
      const double cpu = uniform(2.0, 30.0);
      const double decode = uniform(0.5, 8.0);
      const double memory = uniform(200.0, 1200.0);
      run(uniform(1.0, 8.0), [&](const Quality& q) {
        Measured m = gpu_bound(q, gpu, responds);
        m.cpu_ms = cpu;
        m.decode_ms = decode;
        m.memory_mib = memory;
        m.budget_mib = 1024.0;
        return m;
      });
    }
    for (const Verdict& v : verdicts) {
      for (const Knob k : vey_render::quality::kAllKnobs) ASSERT_LE(v.quality[k], ceiling[k]);
      ASSERT_GE(v.quality[Knob::MeshDistance], Level{3}) << "no floor below 3 without a step there first";
      const std::set<std::optional<std::uint32_t>> rates{std::nullopt, 2'000'000, 1'000'000, 500'000, 250'000};
      ASSERT_TRUE(rates.contains(v.request));
    }
    std::optional<Json> last_taken;
    std::uint64_t panics_in_frame = 0;
    for (const Json& turn : turns()) {
      const std::string kind = turn["kind"];
      seen.insert(kind);
      if (kind == "Kept" || kind == "Unjudged" || kind == "Undo") {
        ASSERT_TRUE(last_taken) << turn;
        EXPECT_EQ((*last_taken)["kind"], "Down") << "only a step down is judged: " << turn;
        EXPECT_EQ((*last_taken)["resource"], turn["resource"]);
        EXPECT_GE(frame_of(turn), frame_of(*last_taken) + 60) << "judged a second later at the soonest";
        EXPECT_NE(lever_name(*last_taken), "Budget") << "a bit-rate step isn't judged";
      }
      const bool same_panic =
          kind == "Panic" && last_taken && (*last_taken)["kind"] == "Panic" && frame_of(*last_taken) == frame_of(turn);
      if (same_panic) {
        EXPECT_LT(++panics_in_frame, 3u) << turn;
      } else {
        panics_in_frame = 0;
      }
      if (kind != "Kept" && kind != "Unjudged") {
        if (last_taken && kind != "Panic") {
          EXPECT_GT(frame_of(turn), frame_of(*last_taken)) << "one turn a frame";
        }
        last_taken = turn;
      }
    }
    expect_model_agrees();
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Down", "Panic", "Up", "Undo", "Kept", "Unjudged"})) << "every kind was met";
}

}  // namespace
}  // namespace vey_client::play::governor::sim
