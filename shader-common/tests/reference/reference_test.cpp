// The shared maths against an independent float32 reference in Python (numpy), on random inputs:
// bit for bit for every function without transcendental calls.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "shader-common/src/missile.hpp"
#include "shader-common/src/overlay.hpp"

namespace vey_shader_common {
namespace {

class Cases {
 public:
  void add(const std::string& name, const std::vector<std::uint32_t>& in, const std::vector<std::uint32_t>& out) {
    text_ += name;
    char buffer[16];
    for (std::uint32_t w : in) {
      std::snprintf(buffer, sizeof buffer, " %x", w);
      text_ += buffer;
    }
    text_ += " |";
    for (std::uint32_t w : out) {
      std::snprintf(buffer, sizeof buffer, " %x", w);
      text_ += buffer;
    }
    text_ += '\n';
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::uint32_t w(float x) { return std::bit_cast<std::uint32_t>(x); }
std::uint32_t w(int x) { return static_cast<std::uint32_t>(x); }

struct Random {
  std::mt19937 rng{2024};
  float spread(float max_exponent) {
    const float m = std::exp2(std::uniform_real_distribution<float>(-10.0f, max_exponent)(rng));
    return rng() & 1u ? m : -m;
  }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
};

TEST(NumpyReference, ExactFunctionsAgreeBitForBit) {
  Random r;
  Cases cases;
  for (int n = 0; n < 3000; ++n) {
    const float s = n % 3 ? r.spread(12) : float(r.integer(-100, 100)) * 0.025f;
    cases.add("ticks_of", {w(s)}, {ticks_of(s)});

    const GridPos p{r.integer(-grid_limit, grid_limit), r.integer(-1000, 1000), grid_limit - r.integer(0, 3)};
    const vec3 m(r.spread(24), n % 2 ? r.spread(4) : float(r.integer(-5, 5)) / 256.0f, r.spread(2));
    const auto moved = p.moved(m);
    cases.add("grid_moved", {w(p.x), w(p.y), w(p.z), w(m.x), w(m.y), w(m.z)},
              moved ? std::vector<std::uint32_t>{1u, w(moved->x), w(moved->y), w(moved->z)}
                    : std::vector<std::uint32_t>{0u, 0u, 0u, 0u});

    vec4 q(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1));
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = q / len * r.uniform(0.9985f, 1.0015f);
    const auto o = Orientation::round(q);
    cases.add("orientation_round", {w(q.x), w(q.y), w(q.z), w(q.w)},
              o ? std::vector<std::uint32_t>{1u, w(o->components[0]), w(o->components[1]), w(o->components[2]),
                                             o->largest}
                : std::vector<std::uint32_t>{0u, 0u, 0u, 0u, 0u});

    const Orientation g{{r.integer(-2047, 2047), r.integer(-2047, 2047), r.integer(-2047, 2047)},
                        std::uint32_t(r.integer(0, 3))};
    const vec4 back = g.get();
    cases.add("orientation_get", {w(g.components[0]), w(g.components[1]), w(g.components[2]), g.largest},
              {w(back.x), w(back.y), w(back.z), w(back.w)});

    MotionSegment seg{g, {r.integer(-grid_limit, grid_limit), r.integer(-5000, 5000), 0},
                      {r.integer(-65535, 65535), r.integer(-65535, 65535), r.integer(-64, 64)},
                      {r.integer(-65535, 65535), r.integer(-256, 256), r.integer(-4, 4)},
                      {r.integer(-4095, 4095), r.integer(-4095, 4095), 0},
                      {r.integer(-32767, 32767), 0, r.integer(-30, 30)}};
    const float t = n % 2 ? r.uniform(0, 2) : r.uniform(0, 600);
    std::vector<std::uint32_t> in{w(seg.orientation.components[0]), w(seg.orientation.components[1]),
                                  w(seg.orientation.components[2]), seg.orientation.largest};
    for (int v : {seg.position.x, seg.position.y, seg.position.z, seg.velocity.x, seg.velocity.y, seg.velocity.z,
                  seg.acceleration.x, seg.acceleration.y, seg.acceleration.z, seg.angular_velocity.x,
                  seg.angular_velocity.y, seg.angular_velocity.z, seg.angular_acceleration.x,
                  seg.angular_acceleration.y, seg.angular_acceleration.z})
      in.push_back(w(v));
    in.push_back(w(t));
    const auto sample = seg.at(t);
    std::vector<std::uint32_t> out(10, 0u);
    if (sample) {
      out = {1u,
             w(sample->position.x),
             w(sample->position.y),
             w(sample->position.z),
             w(sample->velocity.x),
             w(sample->velocity.y),
             w(sample->velocity.z),
             w(sample->angular_velocity.x),
             w(sample->angular_velocity.y),
             w(sample->angular_velocity.z)};
    }
    cases.add("segment_at", in, out);

    const vec3 offset(r.spread(14), r.spread(14), r.spread(10));
    const vec3 closing(r.spread(9), r.spread(9), r.spread(6));
    const float a = r.uniform(1, 200), tau = r.uniform(0.2f, 4);
    const vec3 burn = null_burn(offset, closing, a, tau);
    cases.add("null_burn", {w(offset.x), w(offset.y), w(offset.z), w(closing.x), w(closing.y), w(closing.z), w(a), w(tau)},
              {w(burn.x), w(burn.y), w(burn.z)});

    const vec4 turn(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1));
    const View view = View::make({}, turn / length3(vec3(turn.x, turn.y, turn.z)), 0, 0, r.uniform(0.3f, 2.5f), 1920,
                                 1080, 0.5f);
    const vec4 rect(10, 20, 1920, 1080);
    const vec3 point(r.spread(12), r.spread(12), r.spread(12));
    std::vector<std::uint32_t> project_in;
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) project_in.push_back(w(view.view_projection[c][k]));
    for (float x : {rect.x, rect.y, rect.z, rect.w, view.near, point.x, point.y, point.z}) project_in.push_back(w(x));
    const auto projected = overlay::draw::project(view, rect, point);
    cases.add("project", project_in,
              projected ? std::vector<std::uint32_t>{1u, w(projected->pixel.x), w(projected->pixel.y), w(projected->depth)}
                        : std::vector<std::uint32_t>{0u, 0u, 0u, 0u});
  }
  const std::string path = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/maths-cases.txt";
  std::ofstream(path) << cases.text();
  const std::string command = "/usr/bin/python3 " VEY_MATHS_REFERENCE " " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace vey_shader_common
