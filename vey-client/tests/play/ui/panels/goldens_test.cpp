// The whole panel pass on a dozen canonical scenes, compared byte for byte with its stored
// recording: every draw call (layer, shape, points, colours, texts with their styles) and every
// reported panel with its rows, as JSON lines. A change to what the pass draws shows up here as a
// diff of the scene's file. After a deliberate change, write the files again with
//   VEY_WRITE_GOLDENS=1 ctest --test-dir build -R PanelGoldens
// and read the diff before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "vey-client/src/play/ui/panels/hint.hpp"
#include "vey-client/tests/support/ui/panel_harness.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::ui::panels::goldens {
namespace {

using nlohmann::json;
using pass::testing::RecordingUiContext;
using testing::PanelHarness;
using testing::PanelRun;
using ui::testing::ship;
using namespace std::chrono_literals;
namespace proto = vey_protocol;

// These overloads write points, rectangles and colours as plain arrays, so the order of the
// numbers is part of the stored format: x before y, the minimum corner before the maximum, and
// alpha last. Changing it makes every recording that holds such a value differ.
json of(Vec2 v) { return json::array({v.x, v.y}); }
json of(Rect r) { return json::array({r.min.x, r.min.y, r.max.x, r.max.y}); }
json of(Premul c) { return json::array({c.r, c.g, c.b, c.a}); }
json of(pass::Stroke s) { return json{{"width", s.width}, {"colour", of(s.colour)}}; }
// Vectors of points convert to the span, so polylines, convex shapes and fan rims share this
// overload. An empty list becomes an empty array.
json of(std::span<const Vec2> points) {
  json all = json::array();
  for (const Vec2 p : points) all.push_back(of(p));
  return all;
}

// Turns one recorded call into one JSON object. The shape shows in the name of its key, such as
// "disc" for a filled circle and "circle" for an outlined one. The library's default object sorts
// its keys, so the order in which fields are added here doesn't affect the stored text.
json call_json(const RecordingUiContext::Recorded& recorded) {
  json line;
  // A call recorded without a layer has no "layer" key at all, which sets it apart from a call on
  // a named layer.
  if (recorded.layer) line["layer"] = std::string(recorded.layer->name);
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        using R = RecordingUiContext;
        // The branch is chosen at compile time for each type the variant can hold, so a branch may
        // use fields that the other types lack. A new type without a branch of its own still
        // compiles and falls to the last one.
        if constexpr (std::is_same_v<C, R::RectFill>) {
          line.update({{"fill", of(c.rect)}, {"rounding", c.rounding}, {"colour", of(c.colour)}});
        } else if constexpr (std::is_same_v<C, R::RectStroke>) {
          line.update({{"stroke", of(c.rect)}, {"rounding", c.rounding}, {"line", of(c.stroke)}});
        } else if constexpr (std::is_same_v<C, R::CircleFill>) {
          line.update({{"disc", of(c.centre)}, {"radius", c.radius}, {"colour", of(c.colour)}});
        } else if constexpr (std::is_same_v<C, R::CircleStroke>) {
          line.update({{"circle", of(c.centre)}, {"radius", c.radius}, {"line", of(c.stroke)}});
        } else if constexpr (std::is_same_v<C, R::Line>) {
          line.update({{"segment", json::array({of(c.from), of(c.to)})}, {"line", of(c.stroke)}});
        } else if constexpr (std::is_same_v<C, R::Polyline>) {
          line.update({{"polyline", of(c.points)}, {"closed", c.closed}, {"line", of(c.stroke)}});
        } else if constexpr (std::is_same_v<C, R::ConvexFill>) {
          line.update({{"convex", of(c.points)}, {"colour", of(c.colour)}});
        } else if constexpr (std::is_same_v<C, R::Fan>) {
          line.update({{"fan", of(c.centre)}, {"rim", of(c.rim)}, {"colour", of(c.colour)}});
        } else if constexpr (std::is_same_v<C, R::Mesh>) {
          json vertices = json::array();
          // A vertex is a pair of its point and its colour. The indices refer to positions in this
          // array, so the vertices must keep their order.
          for (const pass::MeshVertex& v : c.vertices) vertices.push_back(json::array({of(v.at), of(v.colour)}));
          line.update({{"mesh", vertices}, {"indices", c.indices}});
        } else if constexpr (std::is_same_v<C, R::Text>) {
          json runs = json::array();
          for (const auto& run : c.runs) {
            runs.push_back({{"text", run.text},
                            {"face", pass::kFamilyNames[static_cast<std::size_t>(run.style.family)]},
                            {"size", run.style.size},
                            {"colour", of(run.style.colour)},
                            {"spacing", run.style.spacing}});
          }
          line.update({{"text", of(c.at)}, {"runs", runs}});
          // The wrap width appears just for text that has one. Text that starts or stops wrapping
          // therefore gains or loses a key, and the diff shows it.
          if (c.wrap) line["wrap"] = *c.wrap;
        } else if constexpr (std::is_same_v<C, R::Clip>) {
          line["clip"] = of(c.rect);
        } else {
          // The index at least makes a call of another kind visible in the diff, though without
          // its fields. It changes if the variant's types are reordered.
          line["call"] = recorded.call.index();  // nothing the panels make
        }
      },
      recorded.call);
  return line;
}

// The scene's recording: its draw calls, then its panels with their rows, then its acts' count.
std::string recording(const PanelRun& run) {
  std::ostringstream lines;
  // Calls are written in the order they were made, which is also part of what is compared: two
  // shapes that swap places make a different recording even if they look the same on screen.
  for (const auto& call : run.calls) lines << call_json(call).dump() << '\n';
  for (const PanelRows& panel : run.out.rows) {
    json rows = json::array();
    for (const auto& [text, rect] : panel.rows) rows.push_back(json::array({text, of(rect)}));
    lines << json{{"panel", panel.name}, {"rect", of(panel.rect)}, {"rows", rows}}.dump() << '\n';
  }
  // This closing line is written even when nothing was drawn, so a recording is never empty. Tips
  // and acts go in as counts, while the solid areas are written out in full.
  json solid = json::array();
  for (const Rect& r : run.out.solid) solid.push_back(of(r));
  lines << json{{"solid", solid}, {"tips", run.out.tips.size()}, {"acts", run.out.acts.size()}}.dump() << '\n';
  return lines.str();
}

// Builds a waypoint at height 0 from whole metres, at 128 grid units to the metre: 400 m becomes
// 51200. The rounded position is dereferenced unchecked, so the coordinates must be ones that the
// wire format can hold.
proto::Waypoint waypoint(std::uint8_t id, int x_m, int y_m, std::optional<proto::Facing> facing = std::nullopt) {
  return proto::Waypoint{proto::WaypointId{id}, *proto::WirePosition::round(proto::GridPos{x_m * 128, y_m * 128, 0}),
                         std::move(facing)};
}

// Ships 1, 2 and 4 drawn with the enemies 10 and 11; ship 1 selected, holding two locks; enemy 10
// locking ships 1 and 2.
void battle(PanelHarness& h) {
  h.draw(1, 0);
  h.draw(2, 60);
  h.draw(4, 120);
  h.draw(10, 800);
  h.draw(11, 2500);
  h.rig.select(1);
  h.rig.lock(1, 10, 20);
  // The last argument is the tick at which the lock completes. The harness starts at tick 20, so
  // this lock has 30 ticks to go and is drawn as still in the making, beside the finished one on
  // ship 10.
  h.rig.lock(1, 11, 20, 50);
  h.rig.lock(10, 1, 20);
  // This lock is also unfinished, with 25 ticks left, so the scene shows both states of an enemy's
  // lock as well.
  h.rig.lock(10, 2, 20, 45);
  h.rig.magazine(1, 12);
}

// One canonical scene. Its name is also the name of its stored file, so it must be unique and fit
// for a file name, and renaming a scene means renaming or rewriting its recording. The setter gets
// a fresh harness and is run several times in one process, so it must not keep state between
// calls.
struct Scene {
  const char* name;
  pass::Vec2 screen;
  std::function<void(PanelHarness&)> set;
};

const Scene kScenes[] = {
    {"nothing_selected", {1280, 720}, [](PanelHarness&) {}},
    {"battle", {1280, 720}, battle},
    {"battle_wide", {1920, 1080}, battle},
    {"formation",
     {1280, 720},
     [](PanelHarness& h) {
       h.rig.stands(4, std::nullopt, std::nullopt, 1);
       // Ship 5 follows ship 4, which itself follows ship 1, so the tree gets a second level. Ship
       // 6 follows ship 1 directly.
       h.rig.stands(5, std::nullopt, std::nullopt, 4);
       h.rig.stands(6, std::nullopt, std::nullopt, 1);
       // The second argument selects the ship as the commander of its whole formation, not as a
       // single ship.
       h.rig.select(1, true);
     }},
    {"waypoints",
     {1280, 720},
     [](PanelHarness& h) {
       h.draw(1, 0);
       // The path mixes a short first leg, a bend, a waypoint with its own heading aimed at an
       // enemy, and a leg of 10.5 km from the third to the fourth, so distances of different sizes
       // appear in one panel.
       std::vector<proto::Waypoint> points{waypoint(1, 400, 0), waypoint(2, 900, 300),
                                           waypoint(3, 1500, 0, proto::Facing{proto::aim::Ship{ship(10)}, 49152}),
                                           waypoint(4, 12000, 0), waypoint(5, 12500, -40)};
       // The list of points is moved into the path and must not be used after this. The path is
       // dereferenced unchecked, so the points have to make a valid one.
       h.rig.h.c().ships.standing(
           ship(1), proto::StandingOrders{proto::movement::Path{*proto::Path::make(std::move(points))},
                                          proto::Facing{proto::aim::Direction{*proto::Direction::of(1, 0, 0)}, 16384},
                                          std::nullopt, std::nullopt});
       h.rig.select(1);
       // The selected waypoint is named by ship and id, and must match one in the path above for
       // the selection to mean anything.
       h.rig.ui.selection.waypoint = SelectedWaypoint{ship(1), proto::WaypointId{4}};
       // The height comes to 612. Its first part, 720 − 10 − 153 = 557, is the top of the deck's
       // rectangle as the hint recordings also use it, so a change of the deck's height moves this
       // target.
       h.point({700, 720 - 10 - 153 + 12 + 35 + 8});  // over the first shown row
     }},
    {"picked_enemy",
     {1280, 720},
     [](PanelHarness& h) {
       battle(h);
       h.rig.ui.selection.item = Item{ui::item::Ship{ship(10)}};
     }},
    {"picked_station",
     {1280, 720},
     [](PanelHarness& h) {
       h.rig.h.c().status = ui::testing::running_match();
       h.draw(1, 0);
       h.draw(20, 3000);
       h.rig.select(1);
       h.rig.lock(1, 20, 20);
       h.rig.ui.selection.item = Item{ui::item::Ship{ship(20)}};
       // As the frame's station watch keeps it: the match's 4000 and 2000, a shield of 1000 from
       // tick 0 regaining 2 a second.
       h.rig.ui.watch.stations.bravo = StationRecord{0, 4000, 2000, 1002, 3000, StationRecord::State::Live};
     }},
    {"volleys",
     {1280, 720},
     [](PanelHarness& h) {
       battle(h);
       // The arguments are the volley's id, its launcher, its target, whether it is on the
       // viewer's side, its distance along x in metres and its count. Two enemy volleys come in
       // and one of the viewer's goes out.
       h.volley(101, 10, 1, false, 300);
       h.volley(102, 11, 2, false, 1200, 2);
       h.volley(103, 1, 10, true, 600, 7);
     }},
    {"notes",
     {1280, 720},
     [](PanelHarness& h) {
       // The times are taken relative to the rig's own clock, so the notes are 1 s, 0 s and half a
       // second old whatever that clock reads. That keeps their look the same from run to run.
       h.rig.ui.notices.notes.toast("Frigate 1 on Frigate 2: lasers of 1", notes::ToastKind::Plain, h.rig.now - 1s);
       h.rig.ui.notices.notes.toast("No lock on Frigate 2: lock it first (R)", notes::ToastKind::Flagged, h.rig.now);
       h.rig.ui.notices.notes.refuse("Locks full (R)", keys::Command{keys::CommandKind::Lock}, h.rig.now - 500ms);
       h.point({400, 300});
     }},
    {"pick_mode",
     {1280, 720},
     [](PanelHarness& h) {
       h.draw(1, 0);
       h.draw(10, 800);
       h.rig.select(1);
       // The banner is given to the harness directly, without a draft in the rig, so this scene
       // shows the look of a pick mode alone. Ship 10 is named as an item of that look and is
       // drawn above.
       h.banner = PickLook{"Orbit · pick a centre", "Click a ship or a rock", "Orbit", {Item{ui::item::Ship{ship(10)}}},
                           Premul{143, 224, 138, 255}};
     }},
    {"forfeit_and_network",
     {1280, 720},
     [](PanelHarness& h) {
       h.rig.h.c().status = proto::match_status::Running{0, 5000, {}, proto::ForfeitDue{proto::Team::Bravo, 80}};
       // The fraction 0.125 is exact in binary, so it is carried through without a rounding error.
       h.problems = {session::watch::problem::Bitrate{800'000}, session::watch::problem::Loss{0.125f}};
     }},
    {"result_in_lobby",
     {1280, 720},
     [](PanelHarness& h) {
       // The end of the last match is kept beside a status that says the next one hasn't started,
       // so the result has to show while the lobby is open.
       h.rig.h.c().ended = picture::MatchEnd{7, proto::match_result::TimeUp{proto::Team::Alpha}, picture::EndTeam::Alpha};
       h.rig.h.c().status = proto::match_status::NotStarted{};
     }},
    {"short_window", {1280, 200}, battle},
};

// Compares `made` with the stored file `name`.jsonl, or writes it when asked to.
void against_stored(const std::string& name, const std::string& made) {
  // The folder lies in the source tree rather than the build tree, so files written here are the
  // ones that get committed.
  const std::filesystem::path folder =
      std::filesystem::path(vey_common::testing::test_path("VEY_SOURCE_DIR")) / "vey-client/tests/play/ui/panels/goldens";
  const std::filesystem::path file = folder / (name + ".jsonl");
  const char* write = std::getenv("VEY_WRITE_GOLDENS");
  // Just the exact value "1" writes. In that mode the function returns without comparing, so a
  // passing run proves nothing until the test is run again without the variable.
  if (write != nullptr && std::string_view(write) == "1") {
    std::filesystem::create_directories(folder);
    // Binary mode, here and when reading, stops line endings from being translated, which would
    // break the comparison of bytes on Windows. The temporary stream is flushed and closed at the
    // end of the statement.
    std::ofstream(file, std::ios::binary) << made;
    return;
  }
  std::ifstream stored(file, std::ios::binary);
  // A failed assertion leaves this function but not the caller's loop, so one run names every
  // missing file.
  ASSERT_TRUE(stored) << file << " is missing: write it with VEY_WRITE_GOLDENS=1";
  const std::string kept{std::istreambuf_iterator<char>(stored), std::istreambuf_iterator<char>()};
  if (made == kept) return;
  // The first line that differs, to read without a diff tool.
  std::istringstream a(made), b(kept);
  std::string la, lb;
  // Lines count from 1, as editors do: with two equal lines at the start, the number ends at 3.
  int number = 1;
  while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++number;
  ADD_FAILURE() << name << " differs from " << file << " at line " << number << ":\n  made: " << la
                << "\n  kept: " << lb;
}

TEST(PanelGoldens, EachSceneDrawsAndReportsWhatItsStoredRecordingHolds) {
  for (const Scene& scene : kScenes) {
    // Each scene starts from its own harness, so no selection, lock or note carries over from the
    // scene before.
    PanelHarness h(scene.screen);
    scene.set(h);
    against_stored(scene.name, recording(h.run_panels()));
  }
}

// The hint box of every mode and of every kind under the pointer, one after another in one file.
TEST(PanelGoldens, EachHintDrawsWhatTheStoredRecordingHolds) {
  using picture::testing::missile;
  const struct {
    const char* mode;
    std::function<void(ui::testing::UiRig&)> set;
  } hints[] = {
      {"radial", [](auto& r) { r.ui.hover.radial = Radial{{}, Item{ui::item::Rock{0}}, std::nullopt, {640, 360}}; }},
      {"path", [](auto& r) { r.ui.drafts.slot = drafting::Path{PathDraft{{}, std::nullopt, ship(1)}}; }},
      {"leg heading", [](auto& r) { r.ui.drafts.slot = drafting::Path{PathDraft{{}, FacingDraft{}, ship(1)}}; }},
      {"facing", [](auto& r) { r.ui.drafts.slot = drafting::Facing{FacingDraft{}}; }},
      {"orbit centre", [](auto& r) { r.ui.drafts.slot = drafting::OrbitCentre{}; }},
      {"orbit radius", [](auto& r) { r.ui.drafts.slot = drafting::OrbitRadius{OrbitDraft{}}; }},
      {"approach", [](auto& r) { r.ui.drafts.slot = drafting::ApproachTarget{}; }},
      {"formation leader", [](auto& r) { r.ui.drafts.slot = drafting::FormationLead{}; }},
      {"formation slot", [](auto& r) { r.ui.drafts.slot = drafting::FormationSlot{ship(10)}; }},
      {"waypoint dragged",
       [](auto& r) { r.ui.drafts.move = MoveGesture{MoveGesture::State::Dragging, ship(1), proto::WaypointId{1}, {}}; }},
      {"over a waypoint", [](auto& r) { r.ui.hover.under = Under{under::Handle{ship(1), 0}}; }},
      {"over a leg", [](auto& r) { r.ui.hover.under = Under{under::Leg{{}, 0, ship(1)}}; }},
      {"over an own ship", [](auto& r) { r.ui.hover.under = Under{under::Ship{ship(2)}}; }},
      {"over an enemy", [](auto& r) { r.ui.hover.under = Under{under::Ship{ship(10)}}; }},
      {"over a teammate's ship", [](auto& r) { r.ui.hover.under = Under{under::Ship{ship(12)}}; }},
      {"over a rock", [](auto& r) { r.ui.hover.under = Under{under::Rock{0}}; }},
      {"over a volley", [](auto& r) { r.ui.hover.under = Under{under::Volley{missile(40)}}; }},
      {"over a group mark", [](auto& r) { r.ui.hover.under = Under{under::Group{ship(1)}}; }},
      {"over a volley group mark", [](auto& r) { r.ui.hover.under = Under{under::VolleyGroup{missile(40)}}; }},
      {"nothing", [](auto&) {}},
      {"a formation commanded",
       [](auto& r) {
         // The follower has to be in place for the selection on the next line to have a formation
         // to command.
         r.stands(4, std::nullopt, std::nullopt, 1);
         r.select(1, true);
       }},
      {"one ship", [](auto& r) { r.select(1); }},
      {"a picked teammate's ship",
       [](auto& r) {
         r.select(1);
         r.ui.selection.item = Item{ui::item::Ship{ship(12)}};
       }},
  };
  std::string made;
  for (const auto& hint : hints) {
    // A new harness for each hint keeps an earlier draft or hover from deciding the line, as some
    // modes take precedence over others.
    PanelHarness h;
    hint.set(h.rig);
    PanelsOut out;
    (void)hint::show(h.pen(), h.in(), Rect{{140, 557}, {1140, 710}}, out);
    // The mode's name goes before its calls, so a diff in the shared file can be traced to the
    // hint it belongs to.
    made += json{{"mode", hint.mode}}.dump() + '\n';
    for (const auto& call : h.context.calls()) made += call_json(call).dump() + '\n';
    // The access is checked: a mode that reported no panel would throw here, so even the "nothing"
    // case must produce a hint.
    for (const auto& [text, rect] : out.rows.at(0).rows) made += json::array({text, of(rect)}).dump() + '\n';
  }
  // The name must stay different from that of every scene, since both kinds of recording share one
  // folder.
  against_stored("hints", made);
}

// Runs each scene in two harnesses that are alive together and compares the results without any
// stored file. If this fails, the output depends on something besides the scene, such as addresses
// or state left over from an earlier run, and a diff against the stored recordings can't be
// trusted either.
TEST(PanelGoldens, ARunIsTheSameTwice) {
  for (const Scene& scene : kScenes) {
    PanelHarness first(scene.screen);
    scene.set(first);
    PanelHarness second(scene.screen);
    scene.set(second);
    EXPECT_EQ(recording(first.run_panels()), recording(second.run_panels())) << scene.name;
  }
}

}  // namespace
}  // namespace vey_client::play::ui::panels::goldens
