#pragma once
// A simulated machine under the governor: each frame it measures what drawing at the governor's
// last quality costs, the governor is given that report, and the turn log is read back as JSON.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vey-client/src/play/governor/governor.hpp"
#include "vey-client/tests/support/data_dir.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/scratch_folder.hpp"
#include "vey-render/src/face/frame.hpp"

namespace vey_client::play::governor::sim {

using namespace std::chrono_literals;
using vey_render::quality::Knob;
using vey_render::quality::Level;
using vey_render::quality::Quality;

inline constexpr auto kFrame = 16'666'667ns;  // a 60 fps frame
inline constexpr double kBudgetMs = 1000.0 / 60.0;
inline constexpr std::uint32_t kFullHd = 1920 * 1080;

// The scale and distance bias of each level, as the renderer's tables give them.
inline double scale_of(std::uint8_t level) { return 0.5 + level / 16.0; }
inline double bias_of(std::uint8_t level) {
  constexpr std::array<double, 6> kBias{0.35, 0.5, 0.71, 1.0, 1.41, 2.0};
  return kBias[level];
}

// One frame's figures, in milliseconds and MiB. The view's GPU time is split into the scene stage
// (what the mesh distance acts on), four post stages (with the scene, what the render scale acts on)
// and a stage neither touches.
struct Measured {
  double cpu_ms = 2.0;
  double scene_ms = 2.0;
  double post_ms = 2.0;
  double other_ms = 1.0;
  std::optional<double> decode_ms = 0.5;  // none: the player doesn't watch
  double memory_mib = 100.0;
  std::optional<double> budget_mib;  // none: the operating system gave no figures
  std::uint32_t pixels = kFullHd;
};

using Machine = std::function<Measured(const Quality& drawn_at)>;

// A GPU of `total_ms` at the highest quality, split 10 % other, 50 % scene and 40 % post, whose
// costs follow the levers when `responds`: the scene with the distance bias, both with the pixels.
inline Measured gpu_bound(const Quality& q, double total_ms, bool responds) {
  Measured m;
  const double pixels = responds ? scale_of(q[Knob::RenderScale].value) * scale_of(q[Knob::RenderScale].value) : 1.0;
  const double distance = responds ? bias_of(q[Knob::MeshDistance].value) / bias_of(5) : 1.0;
  m.other_ms = total_ms * 0.1;
  m.scene_ms = total_ms * 0.5 * distance * pixels;
  m.post_ms = total_ms * 0.4 * pixels;
  return m;
}

inline vey_render::gpu::Drawn drawn_of(const Measured& m) {
  using vey_render::quality::Stage;
  const auto ns = [](double ms) {
    return std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double, std::milli>(ms));
  };
  vey_render::gpu::Drawn d;
  d.cpu = ns(m.cpu_ms);
  vey_render::quality::StageTimes view;
  view.stages[static_cast<std::size_t>(Stage::MissileMirror)] = ns(m.other_ms);
  view.stages[static_cast<std::size_t>(Stage::Scene)] = ns(m.scene_ms);
  for (const Stage s : {Stage::Effects, Stage::Flare, Stage::Bloom, Stage::Exposure}) {
    view.stages[static_cast<std::size_t>(s)] = ns(m.post_ms / 4.0);
  }
  d.stage_times.push_back(view);
  constexpr double kMib = 1024.0 * 1024.0;
  d.memory.allocated = static_cast<std::uint64_t>(m.memory_mib * kMib);
  if (m.budget_mib) {
    d.memory.source = vey_render::gpu::FrameMemory::Source::System;
    d.memory.working_set = static_cast<std::uint64_t>(*m.budget_mib * kMib);
  } else {
    d.memory.working_set = d.memory.allocated;
  }
  d.pixels = m.pixels;
  return d;
}

class Sim : public vey_client::testing::DataDir {
 protected:
  void start(const Quality& ceiling, const table::CostTable& table = {}) {
    governor = Governor::make(table, ceiling, kTargetFps);
    governor.set_on(true);
    verdict = Verdict{std::nullopt, governor.start()};
    verdicts.clear();
    reports.clear();
  }

  // Runs `seconds` of frames drawn at the last verdict's quality.
  void run(double seconds, const Machine& machine) {
    const auto frames = static_cast<std::uint64_t>(seconds * 60.0 + 0.5);
    for (std::uint64_t i = 0; i < frames; ++i) step(machine(verdict.quality));
  }
  void step(const Measured& m) {
    std::optional<Duration> decode;
    if (m.decode_ms) decode = std::chrono::round<Duration>(std::chrono::duration<double, std::milli>(*m.decode_ms));
    const vey_render::gpu::Drawn report = drawn_of(m);
    verdict = governor.given(report, decode, now);
    record(report, decode);
    verdicts.push_back(verdict);
    now += kFrame;
  }

  // The reports given so far and the turns logged, replayed by the Python model of the governor,
  // which fails at the first turn it would have taken otherwise.
  void expect_model_agrees() const {
    const vey_common::testing::ScratchFolder scratch("vey-governor-model");
    const std::string folder = scratch.path.string();
    std::ofstream(folder + "/reports.txt") << reports;
    std::string turn_lines;
    for (const auto& turn : turns()) turn_lines += turn.dump() + "\n";
    std::ofstream(folder + "/turns.txt") << turn_lines;
    const std::string command = fmt::format(
        "/usr/bin/python3 {}/vey-client/tests/play/governor/python/governor_model.py {}/reports.txt {}/turns.txt {} {}",
        vey_common::testing::test_path("VEY_SOURCE_DIR"), folder, folder, governor.start()[Knob::RenderScale].value,
        governor.start()[Knob::MeshDistance].value);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The `turn` of every "the governor turned" event, in order.
  [[nodiscard]] std::vector<nlohmann::json> turns() const {
    std::vector<nlohmann::json> out;
    for (const auto& event : events()) {
      if (event["fields"]["message"] == thinking::kTurned) out.push_back(field(event, "turn"));
    }
    return out;
  }
  // The events of one message.
  [[nodiscard]] std::vector<nlohmann::json> events_of(std::string_view message) const {
    std::vector<nlohmann::json> out;
    for (const auto& event : events()) {
      if (event["fields"]["message"] == message) out.push_back(event);
    }
    return out;
  }

  void record(const vey_render::gpu::Drawn& report, std::optional<Duration> decode) {
    reports += fmt::format("{} {} {} {} {}", report.cpu.count(), decode ? std::to_string(decode->count()) : "-",
                           report.memory.allocated,
                           report.memory.source == vey_render::gpu::FrameMemory::Source::System
                               ? std::to_string(report.memory.working_set)
                               : "-",
                           report.pixels);
    for (const auto& view : report.stage_times) {
      for (const auto stage : view.stages) reports += fmt::format(" {}", stage.count());
    }
    reports += '\n';
  }

  Governor governor = Governor::make({}, Quality::highest(), kTargetFps);
  std::string reports;  // one line per frame given, for the Python model
  Verdict verdict{std::nullopt, Quality::highest()};
  std::vector<Verdict> verdicts;  // one per frame given, frame n at index n − 1
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 100s;
};

// The lever's name ("RenderScale", "Budget", …) and its fields, or null.
inline std::string lever_name(const nlohmann::json& turn) {
  return turn["lever"].is_null() ? "" : turn["lever"].begin().key();
}

}  // namespace vey_client::play::governor::sim
