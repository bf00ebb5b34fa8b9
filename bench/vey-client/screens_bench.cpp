// A lobby frame (16 players, 15 class tiles) through the screens' painters and the UI pass,
// against replaying the same frame's recorded draw calls on bare toolkit draw lists (the floor of
// drawing those shapes and texts at all); and the heap allocations of an idle main menu frame
// (the goal is none).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/support/bare_replay.hpp"
#include "bench/support/ui_pass_loop.hpp"
#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/paint/lobby.hpp"
#include "vey-client/src/play/screens/paint/menu.hpp"
#include "vey-client/src/play/ui/pass/ui_pass.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"
#include "vey-render/src/face/ui.hpp"

namespace screens_bench {

namespace pass = vey_client::play::ui::pass;
namespace screens = vey_client::play::screens;
namespace view = screens::view;
using Rec = pass::testing::RecordingUiContext;

constexpr float kWidth = 1600;
constexpr float kHeight = 1000;

view::LobbyView busy_lobby() {
  view::LobbyView v;
  v.address = "example.net:4000";
  v.side_size = 8;
  v.budget = 5000;
  v.team = vey_protocol::Team::Alpha;
  for (int i = 0; i < 16; ++i) {
    v.rows.push_back(view::LobbyRow{"Pilot " + std::to_string(i), static_cast<std::uint16_t>(300 * i), i % 3 == 0,
                                    i % 5 != 0, i == 0, i % 7 == 0,
                                    i % 2 == 0 ? vey_protocol::Team::Alpha : vey_protocol::Team::Bravo});
  }
  for (std::uint16_t c = 0; c < 15; ++c) {
    std::vector<std::array<float, 2>> outline{{0, 30}, {6, 10}, {6, -20}, {0, -30}, {-6, -20}, {-6, 10}};
    v.classes.push_back(view::ClassChoice{"Class " + std::to_string(c), outline, 60.0f, screens::ClassId{c}, 300});
  }
  v.picks = {{screens::ClassId{0}, 2}, {screens::ClassId{3}, 1}};
  return v;
}

void lobby_frame(pass::UiContext& ui, screens::PaintState& paint, const view::LobbyView& view,
                 const screens::FrameContext& frame, screens::ScreenActs& acts) {
  screens::kit::veil(ui, screens::palette::kLobbyVeil);
  ui.begin_area("screens lobby", screens::kit::content(ui));
  screens::paint::lobby::show(ui, paint, view, frame, true, acts);
  ui.end_area();
}

void BM_LobbyFrame(benchmark::State& state) {
  pass::UiPass ui;
  vey_render::ui::UiFrame kept;
  const pass::FrameShape shape{.width = kWidth, .height = kHeight};
  const view::LobbyView view = busy_lobby();
  screens::PaintState paint;
  const screens::FrameContext frame;
  screens::ScreenActs acts;
  const auto layout = [&](pass::UiContext& context) { lobby_frame(context, paint, view, frame, acts); };
  vey_bench::time_ui_pass(state, ui, shape, kept, layout);
  state.counters["vertices"] = static_cast<double>(kept.primitives.vertices().size());
}
BENCHMARK(BM_LobbyFrame);

// The same frame's calls, recorded once, drawn again straight onto bare draw lists with the
// toolkit's own font: no facade, no layers, no layout, no painters.
void BM_LobbyReplayBare(benchmark::State& state) {
  Rec recorded{pass::Vec2{kWidth, kHeight}};
  {
    screens::PaintState paint;
    screens::ScreenActs acts;
    lobby_frame(recorded, paint, busy_lobby(), screens::FrameContext{}, acts);
  }
  vey_bench::time_bare_replay(state, recorded, kWidth, kHeight);
}
BENCHMARK(BM_LobbyReplayBare);

void BM_IdleMenuFrame(benchmark::State& state) {
  pass::UiPass ui;
  vey_render::ui::UiFrame kept;
  const pass::FrameShape shape{.width = kWidth, .height = kHeight};
  screens::PaintState paint;
  paint.name = "Vega";
  const screens::FrameContext frame;
  const view::MenuView menu{"example.net:4000", std::nullopt, std::nullopt, false};
  screens::ScreenActs acts;
  acts.reserve(16);
  const auto layout = [&](pass::UiContext& context) { screens::paint::menu(context, paint, frame, menu, true, acts); };
  vey_bench::time_ui_pass(state, ui, shape, kept, layout);
}
BENCHMARK(BM_IdleMenuFrame);

}  // namespace screens_bench
