// Picking and the camera: the hit test over 500 drawn ships and 50 shown volleys with the pointer
// over none of them (every mark is looked at), beside a bare loop that takes the same ships' drawn
// places through the picture's view and projects them and the volleys; the rock walk over 200
// placed rocks of about 1000 triangles, three of whose spheres the pointer ray enters, beside
// casting the ray at every rock's triangles; and one frame of the camera rig following a place.
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/bench_picture.hpp"
#include "bench/support/bumpy_ball.hpp"
#include "shader-common/src/overlay.hpp"
#include "vey-client/src/play/assets/shapes.hpp"
#include "vey-client/src/play/picture/orders.hpp"
#include "vey-client/src/play/ui/camera/rig.hpp"
#include "vey-client/src/play/ui/pick.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"

namespace {

namespace picture = vey_client::play::picture;
namespace ui = vey_client::play::ui;
namespace proto = vey_protocol;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

constexpr std::uint64_t kPickShips = 500;
constexpr std::uint64_t kPickVolleys = 50;
constexpr std::size_t kPickRocks = 200;
constexpr float kPickWidth = 1280.0f;
constexpr float kPickHeight = 800.0f;

ui::camera::Projection pick_projection() {
  const vec4 level(0.0f, 0.0f, 0.0f, 1.0f);
  return ui::camera::Projection{
      vey_render::view::CameraPose{1, 0.0f, GridPos{}, level, 0.8726646f}, kPickWidth, kPickHeight,
      vey_shader_common::View::make(GridPos{}, level, 0, 0.0f, 0.8726646f, kPickWidth, kPickHeight, 0.5f)};
}

// A picture of 500 moving ships drawn ahead of the camera (none near the screen's top-left
// corner, where the pointer is), with 50 volleys among them.
struct PickMatch : vey_bench::BenchPicture {
  PickMatch() {
    std::vector<Record> batch;
    std::mt19937 random(500);
    std::uniform_real_distribution<float> across(-0.3f, 0.3f);
    std::uniform_real_distribution<float> depth(500.0f, 20000.0f);
    for (std::uint64_t id = 1; id <= kPickShips; ++id) {
      const float d = depth(random);
      const GridPos at = *GridPos{}.moved(vec3(across(random) * d, across(random) * d, -d));
      add_ship(batch, id, picture::testing::appears(id, id % 3 == 0 ? std::optional<std::uint64_t>(1) : std::nullopt), at);
      ids.push_back(picture::testing::ship(id));
    }
    apply(batch, picture::RenderTime{25, 0.0f});
    for (std::uint64_t id = 1; id <= kPickVolleys; ++id) {
      const float d = depth(random);
      const GridPos at = *GridPos{}.moved(vec3(across(random) * d, across(random) * d, -d));
      const auto missile = picture::testing::missile(1000 + id);
      volleys.push_back(ui::ShownVolley{picture::Volley{std::nullopt, std::nullopt, picture::testing::ship(1), missile, 0},
                                        missile, at, vec3(0.0f, 0.0f, 0.0f), 1});
    }
  }

  std::vector<proto::ShipId> ids;
  std::vector<ui::ShownVolley> volleys;
};

void PickHit(benchmark::State& state) {
  PickMatch match;
  const ui::PictureView view(*match.picture, match.tables);
  const ui::camera::Projection frame = pick_projection();
  const ui::Marks marks;
  const ui::Push push;
  for (auto _ : state) {
    auto under = ui::pick::hit(frame, marks, match.volleys, {push, {}, {}}, 2.0f, 2.0f, {25, 0.0f}, std::nullopt, view);
    benchmark::DoNotOptimize(under);
  }
}
BENCHMARK(PickHit);

// The floor under the hit test: each ship's drawn place and each volley projected, nothing else.
void PickBareProjection(benchmark::State& state) {
  PickMatch match;
  const ui::PictureView view(*match.picture, match.tables);
  const ui::camera::Projection frame = pick_projection();
  const vec4 rect(0.0f, 0.0f, kPickWidth, kPickHeight);
  for (auto _ : state) {
    float sum = 0.0f;
    for (const proto::ShipId id : match.ids) {
      const auto drawn = view.drawn(id, frame.pose.eye, {25, 0.0f});
      if (!drawn) continue;
      vec3 s;
      if (vey_shader_common::draw_project(frame.view, rect, drawn->place, s)) sum += s.x;
    }
    for (const ui::ShownVolley& volley : match.volleys) {
      vec3 s;
      if (vey_shader_common::draw_project(frame.view, rect, ui::camera::offset_m(frame.pose.eye, volley.place), s)) sum += s.x;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(PickBareProjection);

// A bumpy ball of 16 rings × 32 segments (992 triangles), radius 40 … 50 m.
vey_asset::mesh::MeshFile pick_rock_mesh() { return vey_bench::bumpy_ball(16, 32, 200, 40.0f, 50.0f); }

// 200 rocks: three on the ray (along −z from the origin) at 1, 2 and 3 km, the others on a lattice
// at least 300 m off it.
struct PickRockField {
  PickRockField() {
    shapes.emplace(picture::testing::asset("rock"),
                   std::make_shared<const vey_client::play::assets::shapes::RockShape>(
                       vey_client::play::assets::shapes::RockShape::of(pick_rock_mesh())));
    kinds.push_back(picture::testing::asset("rock"));
    const auto place = [&](vec3 at_m) {
      const GridPos at = *GridPos{}.moved(at_m);
      placements.push_back(vey_asset::field::RockPlacement{0, {at, vec4(0.0f, 0.0f, 0.0f, 1.0f)}, 1.0f});
      spheres.push_back(picture::Sphere{at, 50.0f});
    };
    for (int k = 1; k <= 3; ++k) place(vec3(0.0f, 0.0f, -1000.0f * k));
    for (std::size_t i = 0; placements.size() < kPickRocks; ++i) {
      const float x = 300.0f * float(1 + i % 7);
      const float y = 300.0f * (float(i / 7 % 5) - 2.0f);
      place(vec3(i % 2 == 0 ? x : -x, y, -500.0f * float(1 + i % 13)));
    }
  }
  [[nodiscard]] ui::pick::RockField field() const { return {spheres, placements, kinds, shapes}; }

  std::map<proto::AssetName, std::shared_ptr<const picture::RockShape>> shapes;
  std::vector<proto::AssetName> kinds;
  std::vector<vey_asset::field::RockPlacement> placements;
  std::vector<picture::Sphere> spheres;
};

void PickRocks(benchmark::State& state) {
  const PickRockField rocks;
  const ui::pick::RockField field = rocks.field();
  for (auto _ : state) {
    auto hit = ui::pick::first_rock(field, GridPos{}, vec3(0.0f, 0.0f, -1.0f));
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(PickRocks);

// The ray cast at every rock's triangles, the nearest hit kept.
void PickRocksEveryTriangle(benchmark::State& state) {
  const PickRockField rocks;
  const picture::RockShape& shape = *rocks.shapes.begin()->second;
  for (auto _ : state) {
    float best = INFINITY;
    for (const vey_asset::field::RockPlacement& placement : rocks.placements) {
      if (const auto hit = shape.placed_ray_m(placement, GridPos{}, vec3(0.0f, 0.0f, -1.0f))) best = std::fmin(best, *hit);
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(PickRocksEveryTriangle);

// One frame of the rig following a place with a key held and a lag to decay.
void CameraRigStep(benchmark::State& state) {
  auto rig = ui::camera::CameraRig::placed_at(GridPos{});
  rig.follow(ui::camera::Followed{}, 600.0f);
  std::optional<ui::camera::DragAnchor> anchor;
  (void)rig.input(ui::pass::KeyChanged{ui::keys::KeyCode::ArrowUp, true}, {}, anchor);
  const vey_client::play::ui::settings::UiSettings settings;
  const GridPos target{128 * 5000, 0, 0};
  for (auto _ : state) {
    (void)rig.input(ui::pass::Scrolled{0.5f}, {}, anchor);
    auto projection = rig.step(target, settings, 0.016f, kPickWidth, kPickHeight);
    benchmark::DoNotOptimize(projection);
    rig.follow(ui::camera::Followed{}, 600.0f);
  }
}
BENCHMARK(CameraRigStep);

}  // namespace
