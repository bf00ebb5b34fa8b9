// The thruster placement's ray and closest-point questions against a double-precision numpy
// reference that answers them by another method, on random triangles.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/scratch_folder.hpp"
#include "vey-render/src/assets/mounts.hpp"
#include "vey-render/tests/units/assets/kind_meshes.hpp"

namespace vey_render::assets::mounts {
namespace {

class Lines {
 public:
  void add(char kind, std::initializer_list<vec3> in, const std::string& out) {
    text_ += kind;
    for (const vec3 v : in) {
      for (const float f : {v.x, v.y, v.z}) word(f);
    }
    text_ += " |" + out + "\n";
  }
  void add_raw(char kind, const std::string& in, const std::string& out) { text_ += kind + in + " |" + out + "\n"; }
  static std::string words(std::initializer_list<float> values) {
    std::string s;
    char buffer[16];
    for (const float f : values) {
      std::snprintf(buffer, sizeof buffer, " %x", std::bit_cast<std::uint32_t>(f));
      s += buffer;
    }
    return s;
  }
  const std::string& text() const { return text_; }

 private:
  void word(float f) { text_ += words({f}); }
  std::string text_;
};

struct Random {
  std::mt19937 rng{23};
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  vec3 point(float extent) { return vec3(uniform(-extent, extent), uniform(-extent, extent), uniform(-extent, extent)); }
  // A triangle of any shape, now and then one without area or a sliver.
  Triangle triangle() {
    const Triangle t{point(10), point(10), point(10)};
    switch (rng() % 16) {
      case 0: return {t.a, t.b, t.a + (t.b - t.a) * 0.25f};  // a segment
      case 1: return {t.a, t.a, t.a};                        // a point
      case 2: return {t.a, t.b, t.b + vec3(1e-3f, 0, 0)};    // a sliver
      default: return t;
    }
  }
};

void expect_reference_agrees(const Lines& lines) {
  const vey_common::testing::ScratchFolder folder("vey-triangle-reference");
  const std::string path = (folder.path / "cases").string();
  std::ofstream(path) << lines.text();
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-render/tests/python/triangle_reference.py " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(NumpyReference, NearestOnTriangleAgreesOnRandomTriangles) {
  Random r;
  Lines lines;
  for (int n = 0; n < 20000; ++n) {
    const Triangle t = r.triangle();
    const vec3 p = r.point(20);
    const vec3 q = nearest_on_triangle(p, t);
    lines.add('N', {p, t.a, t.b, t.c}, Lines::words({q.x, q.y, q.z}));
  }
  expect_reference_agrees(lines);
}

TEST(NumpyReference, OnSkinAgreesOnRandomRays) {
  Random r;
  Lines lines;
  for (int n = 0; n < 20000; ++n) {
    const Triangle t = r.triangle();
    const vec3 u = r.point(1);
    // Half the rays start from a point of the triangle's plane region moved out along u, so that
    // hits are common; the rest start anywhere.
    vec3 p = r.point(20);
    if (n % 2 == 0) {
      const float s = r.uniform(-0.2f, 1.0f);
      const float k = r.uniform(-0.2f, 1.0f - s + 0.2f);
      p = t.a + (t.b - t.a) * s + (t.c - t.a) * k + u * r.uniform(-1.0f, 8.0f);
    }
    const auto hit = on_skin(p, u, t);
    lines.add('R', {p, u, t.a, t.b, t.c}, hit ? " 1" + Lines::words({*hit}) : std::string(" 0"));
  }
  expect_reference_agrees(lines);
}

TEST(NumpyReference, PlacedThrustersAgreeOnJitteredBoxes) {
  Random r;
  Lines lines;
  for (int n = 0; n < 300; ++n) {
    // A closed box of random proportions whose corners are moved by up to a fifth of its extents.
    const vec3 h(r.uniform(2, 20), r.uniform(0.5f, 5), r.uniform(0.5f, 5));
    testing::MeshShape shape = testing::box_hull(h, n % 2 == 0);
    for (vec3& p : shape.positions) p = p + vec3(r.uniform(-0.2f, 0.2f) * h.x, r.uniform(-0.2f, 0.2f) * h.y,
                                                r.uniform(-0.2f, 0.2f) * h.z);
    const auto mesh = testing::mesh_of(shape);
    ASSERT_TRUE(mesh);
    const auto triangles = tier_0_triangles(*mesh, mesh->model_from_node());
    const auto thrusters = placed_thrusters(*mesh);
    std::string out = " " + std::to_string(thrusters.size());
    for (const auto& t : thrusters) {
      out += Lines::words({t.frame.position.x, t.frame.position.y, t.frame.position.z, t.size});
    }
    std::string head;
    for (const Triangle& t : triangles) {
      for (const vec3 v : {t.a, t.b, t.c}) head += Lines::words({v.x, v.y, v.z});
    }
    lines.add_raw('T', head, out);
  }
  expect_reference_agrees(lines);
}

}  // namespace
}  // namespace vey_render::assets::mounts
