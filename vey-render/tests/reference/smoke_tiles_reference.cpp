/*
 * Models one smoke tile on the CPU. The occupied slices become runs along a cone that starts at
 * the origin and passes through the tile's centre, so light positions count as offsets from that
 * origin. Each candidate light is rated against the cone and sorted within its class, and the best
 * take the seats. The falloff of the unseated ones, and what the last seat's scale takes away, is
 * integrated into 16 interval sums. Pairs of neighbouring sums then give the slice values. The
 * helpers keep no state, so a tile depends on its arguments alone.
 */
#include "vey-render/tests/reference/smoke_tiles_reference.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace vey_render::smoke::sprites::reference {

namespace {

using V = std::array<double, 3>;

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V add_scaled(const V& a, const V& b, double s) { return {a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s}; }
V of(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

// Where slice k starts (k ≥ 1), and where slice j's sum interval ends.
double b(int k) { return 16.0 * std::exp2(0.8 * k); }
// The integer words share a float array, so their bits are reinterpreted; a numeric conversion
// would give another number.
std::uint32_t word(const TileFrame& f, int i) { return std::bit_cast<std::uint32_t>(f.words[std::size_t(i)]); }

// `axis` is a unit vector from the origin and `t` the tangent of the angle from a tile's centre to
// its corner. The 3 × 3 neighbourhood therefore has 3 · t, which is why that factor returns below.
struct Cone {
  V axis;
  double t;
  // Occupied runs [first slice, past the last slice).
  std::vector<std::pair<int, int>> runs;
};

Cone cone_of(const TileFrame& f, std::uint32_t tile, std::uint32_t mask) {
  const auto& inv = f.view.inverse;
  // Tile centre in clip space, with y flipped so that row 0 is at the top: tile 0 gives x = 0.5 /
  // 32 − 1 = −0.984 and y = 1 − 0.5 / 18 = 0.972.
  const double x = (double(tile % 64) + 0.5) / 32.0 - 1.0, y = 1.0 - (double(tile / 64) + 0.5) / 18.0;
  const double clip[4] = {x, y, 0.5, 1.0};
  double p[4] = {0, 0, 0, 0};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) p[row] += double(inv[col][row]) * clip[col];
  }
  V axis{p[0] / p[3], p[1] / p[3], p[2] / p[3]};
  const double n = std::sqrt(dot(axis, axis));
  axis = {axis[0] / n, axis[1] / n, axis[2] / n};
  const auto& m = f.view.view_projection;
  // The length of the matrix's y row: turning the camera rotates that row but keeps its length, so
  // the focal factor comes out without the projection itself.
  const double focal = std::sqrt(double(m[0][1]) * m[0][1] + double(m[1][1]) * m[1][1] + double(m[2][1]) * m[2][1]);
  const double aspect = double(f.view.viewport[0]) / std::max(double(f.view.viewport[1]), 1.0);
  const double t = std::hypot(aspect / (64.0 * focal), 1.0 / (36.0 * focal));
  Cone c{axis, t, {}};
  // Collects each stretch of set bits as a half-open pair: mask 0b10110 gives [1, 3) and [4, 5).
  for (int k = 0; k < 16;) {
    if ((mask & (1u << k)) == 0) {
      ++k;
      continue;
    }
    const int k0 = k;
    while (k < 16 && (mask & (1u << k)) != 0) ++k;
    c.runs.emplace_back(k0, k);
  }
  return c;
}

// The point of a light nearest to the cone's axis line.
V nearest(const Cone& c, const TileLight& l) {
  const V a = of(l.start), ab = sub(of(l.end), a);
  const double l2 = dot(ab, ab);
  if (l2 <= 0.0) return a;
  // Minimises the distance to the axis along the segment; `d` is the squared length of the
  // segment's part across the axis. With the axis on z, start (−1, 2, 5) and end (3, 2, 5) give s
  // = 4 / 16 = 0.25 and the point (0, 2, 5). A segment parallel to the axis has d near 0 and uses
  // its start instead of dividing.
  const double along = dot(ab, c.axis);
  const double d = l2 - along * along;
  const double s = d > 1e-9 ? (dot(a, c.axis) * along - dot(a, ab)) / d : 0.0;
  return add_scaled(a, ab, std::clamp(s, 0.0, 1.0));
}

// Brightest channel over squared distance to the axis plus softening, taken at the nearest place
// within the occupied runs: channel 10 at distance 3 with softening 1 rates 1. A light that cannot
// reach the neighbourhood's cone rates 0, which keeps it out of the ranking.
double rating(const TileFrame& f, const Cone& c, const TileLight& l) {
  const double range = l.range;
  if (!(range > 0.0)) return 0.0;
  const V x = nearest(c, l);
  const double h = dot(x, c.axis);
  double best_axis = kUnbounded, best_surface = kUnbounded;
  for (const auto& [k0, k1] : c.runs) {
    // Slices start at a distance from the origin, while `lo` is measured along the axis. A point
    // on the edge of the 3 · t cone at distance b(k0) lies less deep, hence the division.
    double lo = k0 == 0 ? 0.0 : b(k0) / std::sqrt(1.0 + 9.0 * c.t * c.t);
    double hi = k1 == 16 ? kUnbounded : b(k1);
    lo = std::max(lo, h - range);
    hi = std::min(hi, h + range);
    if (lo > hi) continue;
    const double z = std::clamp(h, lo, hi);
    const V off = add_scaled(x, c.axis, -z);
    const double d_axis = std::sqrt(dot(off, off));
    best_axis = std::min(best_axis, d_axis);
    // `hi` is finite here, even for a run that ends at slice 16, because it was cut to h + range.
    // 3 · t · hi is the cone's radius at that far end, its widest within the run.
    best_surface = std::min(best_surface, std::max(d_axis - 3.0 * c.t * hi, 0.0));
  }
  // If no run met the light's range, `best_surface` is still infinite and the light ends here.
  if (!(best_surface < range)) return 0.0;
  return std::max({double(l.colour[0]), double(l.colour[1]), double(l.colour[2])}) /
         (best_axis * best_axis + f.softening);
}

// Halves the interval until the two halves agree with the whole, and adds a fifteenth of their
// difference as the usual Simpson correction. The end and middle samples are handed down so that
// they are not evaluated again. The absolute term stops the recursion where the integrand is 0,
// and `depth` bounds it elsewhere.
double simpson(const std::function<double(double)>& g, double a, double b, double fa, double fm, double fb,
               double whole, int depth) {
  const double m = 0.5 * (a + b), lm = 0.5 * (a + m), rm = 0.5 * (m + b);
  const double flm = g(lm), frm = g(rm);
  const double left = (m - a) / 6.0 * (fa + 4.0 * flm + fm), right = (b - m) / 6.0 * (fm + 4.0 * frm + fb);
  if (depth <= 0 || std::fabs(left + right - whole) <= 1e-10 * std::fabs(left + right) + 1e-18) {
    return left + right + (left + right - whole) / 15.0;
  }
  return simpson(g, a, m, fa, flm, fm, left, depth - 1) + simpson(g, m, b, fm, frm, fb, right, depth - 1);
}

double integrate(const std::function<double(double)>& g, double a, double b) {
  // Split so that no piece hides the light's peak from the first samples.
  constexpr int kPieces = 64;
  double sum = 0.0;
  for (int i = 0; i < kPieces; ++i) {
    const double x0 = a + (b - a) * i / kPieces, x1 = a + (b - a) * (i + 1) / kPieces;
    const double f0 = g(x0), fm = g(0.5 * (x0 + x1)), f1 = g(x1);
    sum += simpson(g, x0, x1, f0, fm, f1, (x1 - x0) / 6.0 * (f0 + 4.0 * fm + f1), 30);
  }
  return sum;
}

// `weight` of a light spread over the slice sums: its falloff along the axis over each slice
// interval, within the occupied runs (overlaps counted once) and where it reaches (d < range).
void add_to_slices(std::array<std::array<double, 3>, 16>& sums, const TileFrame& f, const Cone& c,
                   const TileLight& l, double weight) {
  const double range = l.range;
  if (!(weight > 0.0) || !(range > 0.0)) return;
  const V x = nearest(c, l);
  const double h = dot(x, c.axis);
  // The extra softening grows with the square of the cone's width at the light's depth. It is
  // fixed before the integration, so it does not vary with z.
  const double softening =
      f.softening + 2.0 * std::max(double(f.words[25]), 0.0) * c.t * c.t * std::max(h, 0.0) * std::max(h, 0.0);
  const auto falloff = [&](double z) {
    const V off = add_scaled(x, c.axis, -z);
    const double d2 = dot(off, off);
    if (d2 >= range * range) return 0.0;
    // The window falls smoothly to 0 at the range: at half the range q = 1 − 1 / 16 = 0.9375, and
    // q² is about 0.88.
    const double q = 1.0 - (d2 * d2) / (range * range * range * range);
    return q * q / (d2 + softening);
  };
  double from = 0.0;
  for (const auto& [k0, k1] : c.runs) {
    // Dividing by the cone factor can pull a run's start back before the previous run's end in a
    // wide cone; `from` cuts that part off, so that no stretch is added twice.
    const double lo = std::max(k0 == 0 ? 0.0 : b(k0) / std::sqrt(1.0 + 9.0 * c.t * c.t), from);
    const double hi = k1 == 16 ? kUnbounded : b(k1);
    from = hi;
    for (int j = 0; j < 16; ++j) {
      // Sum j covers b(j − 1) to b(j), and sum 0 covers 0 to 16. Nothing beyond b(15) = 65536 is
      // added, even when the last run is unbounded.
      const double a = std::max({lo, j == 0 ? 0.0 : b(j - 1), h - range});
      const double e = std::min({hi, b(j), h + range});
      if (!(e > a)) continue;
      const double part = integrate(falloff, a, e) * weight;
      for (int ch = 0; ch < 3; ++ch) sums[std::size_t(j)][std::size_t(ch)] += part * l.colour[std::size_t(ch)];
    }
  }
}

// The top four bits of the id hold its source class: 0x10000005 passes and 0x20000005 does not.
bool engine_light(std::uint32_t id) { return (id & 0xF0000000u) == 0x10000000u; }

// The index leads back to the light after sorting; the id settles ties, so the order does not
// depend on the order of the candidates.
struct Rated {
  double rating;
  std::uint32_t index;
  std::uint32_t id;
};

// The class's candidates rated above 0, best first (ties to the lower id).
std::vector<Rated> ranked(const TileFrame& f, const Cone& c, std::span<const TileLight> lights,
                          const std::vector<std::uint32_t>& indices) {
  std::vector<Rated> out;
  for (const std::uint32_t i : indices) {
    const double r = rating(f, c, lights[i]);
    if (r > 0.0) out.push_back({r, i, lights[i].id});
  }
  std::sort(out.begin(), out.end(),
            [](const Rated& a, const Rated& b) { return a.rating != b.rating ? a.rating > b.rating : a.id < b.id; });
  return out;
}

// Fades the last seat as the best unseated light comes near it, so that a swap of the two happens
// at weight 0: ratings 3 and 1 give 2 / 4 = 0.5. With nobody left out the scale is 1. The sum
// cannot be 0, as ranking drops ratings of 0.
double scale_of(const std::vector<Rated>& rated, std::size_t seated) {
  if (seated == 0 || seated >= rated.size()) return 1.0;
  const double last = rated[seated - 1].rating, out = rated[seated].rating;
  return std::clamp((last - out) / (last + out), 0.0, 1.0);
}

}  // namespace

TileModel tile(const TileFrame& f, std::uint32_t t, std::uint32_t mask, std::span<const TileLight> lights,
               std::uint32_t big, std::span<const std::uint32_t> listed) {
  TileModel out;
  if ((mask & 0xFFFFu) == 0) return out;
  const Cone c = cone_of(f, t, mask & 0xFFFFu);
  // Both classes share 16 seats and the big ones are served first: with word 27 at 4, at most 12
  // remain for the others. The cap at 16 also keeps the subtraction from wrapping.
  std::uint32_t big_most = std::min(word(f, 27), 16u);
  std::uint32_t other_most = std::min(16u - big_most, word(f, 28));
  const double distant_from = f.words[26];
  const int first = std::countr_zero(mask & 0xFFFFu);
  // A tile is distant when even its nearest occupied slice starts at or past the limit; a limit of
  // 0 turns this off. Distant tiles keep at most one big seat.
  out.distant = distant_from > 0.0 && (first == 0 ? 0.0 : b(first)) >= distant_from;
  if (out.distant) {
    big_most = std::min(big_most, 1u);
    other_most = std::min(other_most, word(f, 30));
  }
  std::vector<std::uint32_t> bigs, others;
  for (std::uint32_t i = 0; i < std::min(big, 8u) && i < lights.size(); ++i) bigs.push_back(i);
  for (const std::uint32_t i : listed) {
    // Indices already taken as big lights are skipped, so that a light is not rated in both
    // classes.
    if (i >= std::min(big, 8u) && i < lights.size()) others.push_back(i);
  }
  const std::vector<Rated> big_rated = ranked(f, c, lights, bigs), other_rated = ranked(f, c, lights, others);
  const std::size_t big_seated = std::min<std::size_t>(big_most, big_rated.size());
  const std::size_t other_seated = std::min<std::size_t>(other_most, other_rated.size());
  out.big = std::uint32_t(big_seated);
  out.other = std::uint32_t(other_seated);
  for (std::size_t i = 0; i < big_seated; ++i) out.seat_ids.push_back(big_rated[i].id);
  for (std::size_t i = 0; i < other_seated; ++i) out.seat_ids.push_back(other_rated[i].id);
  const double big_scale = scale_of(big_rated, big_seated), other_scale = scale_of(other_rated, other_seated);
  // The scale belongs to the last seat in seat order, which is a big light only when no other
  // light is seated.
  out.scale = float(other_seated > 0 ? other_scale : big_scale);

  std::array<std::array<double, 3>, 16> sums{};
  for (const auto* rated : {&big_rated, &other_rated}) {
    const std::size_t seated = rated == &big_rated ? big_seated : other_seated;
    for (std::size_t i = seated; i < rated->size(); ++i) {
      // Engine lights that miss a seat are left out of the slice sums.
      if (!engine_light((*rated)[i].id)) add_to_slices(sums, f, c, lights[(*rated)[i].index], 1.0);
    }
  }
  // The shading scales only the last seat of all; what it scales away goes to the slices.
  if (other_seated > 0) {
    add_to_slices(sums, f, c, lights[other_rated[other_seated - 1].index], 1.0 - other_scale);
  } else if (big_seated > 0) {
    add_to_slices(sums, f, c, lights[big_rated[big_seated - 1].index], 1.0 - big_scale);
  }
  for (int k = 0; k < 16; ++k) {
    for (std::size_t ch = 0; ch < 3; ++ch) {
      // Slice k spans sums k and k + 1, so their total is divided by the length of both intervals:
      // slice 1 uses b(2) − b(0). Slice 0 starts at 0, and slice 15 has only its own sum.
      out.values[std::size_t(k)][ch] =
          k < 15 ? (sums[std::size_t(k)][ch] + sums[std::size_t(k) + 1][ch]) / (b(k + 1) - (k == 0 ? 0.0 : b(k - 1)))
                 : sums[15][ch] / (b(15) - b(14));
    }
  }
  return out;
}

}  // namespace vey_render::smoke::sprites::reference
