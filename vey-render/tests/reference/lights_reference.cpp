/*
 * Computes on the CPU which lights affect a view and which screen tiles and depth ranges they
 * reach. Engines, missiles, rounds, beams and blasts are turned into candidates, the strongest by
 * key are selected up to a cap, and the survivors are put in their final order. A light's place in
 * that order is its index in the z-bins and tile masks, so selection has to finish before binning
 * starts. Large lights come first and are not binned; the others are tested per tile against the
 * levels that ships occupy, and the tile masks are then filled under a limit per depth slice.
 */
#include "vey-render/tests/reference/lights_reference.hpp"

#include <algorithm>
#include <map>

namespace vey_render::lights::reference {

namespace {

// The five planes lie one after another, four floats each, so plane 2 is read from elements 8 to
// 11.
sc::LightFrustum frustum_of(const sc::CullParams& cull) {
  sc::LightFrustum f{};
  for (int i = 0; i < 5; ++i) {
    f.planes[i] = sc::vec4(cull.frustum[i * 4], cull.frustum[i * 4 + 1], cull.frustum[i * 4 + 2], cull.frustum[i * 4 + 3]);
  }
  return f;
}

bool before_by_key(const sc::LightCandidate& a, const sc::LightCandidate& b) {
  // Equal keys fall back to the lower source, so the order does not depend on a sort that is not
  // stable.
  return a.key != b.key ? a.key > b.key : a.light.source < b.light.source;
}

}  // namespace

std::vector<sc::LightCandidate> candidates(const LightsInput& in) {
  std::vector<sc::LightCandidate> out;
  const sc::LightFrustum frustum = frustum_of(in.cull);
  const sc::LightParams& p = in.params;
  // Every kind of source ends here; a light that light_candidate refuses leaves no entry.
  const auto keep = [&](const sc::Light& l) {
    sc::LightCandidate c{};
    if (sc::light_candidate(l, frustum, in.view.view_projection, p, c)) out.push_back(c);
  };
  const auto has_pose = [&](std::uint64_t object) { return object < in.poses.size(); };
  for (std::uint32_t i = 0; i < p.ship_rows && i < in.ships.size() && has_pose(i); ++i) {
    const sc::ShipRow& row = in.ships[i];
    const std::uint32_t k = row.kind_word - 1u;
    // A ship without effect data is still passed on, with `has` false and a default row in place
    // of the missing one.
    const bool has = row.kind_word != 0 && k < in.effect_kinds.size();
    keep(sc::engine_light(i, row, in.poses[i], has, has ? in.effect_kinds[k] : sc::EffectKindRow{}, in.effect, p));
  }
  for (std::uint32_t i = 0; i < p.missile_rows && i < in.missiles.size(); ++i) {
    const sc::MissileRow& m = in.missiles[i];
    // Missile poses come after those of ships and placed objects; the 64-bit sum keeps the bounds
    // check from wrapping.
    const std::uint64_t object = std::uint64_t{p.ship_and_placed_rows} + i;
    if (m.chain_word == 0 || m.chain_word - 1u >= in.chains.size() || !has_pose(object)) continue;
    const sc::ChainRow& chain = in.chains[m.chain_word - 1u];
    const std::uint32_t k = chain.kind_word - 1u;
    const bool has = chain.kind_word != 0 && k < in.kinds.size();
    keep(sc::missile_light(i, m, chain, in.poses[object], has, has ? in.kinds[k] : sc::KindRow{}, p));
  }
  for (std::uint32_t i = 0; i < p.firing_rows && i < in.rounds.firing_rows && i < in.firings.size(); ++i) {
    const sc::FiringRow& f = in.firings[i];
    for (std::uint32_t slot = 0; slot < 32; ++slot) {
      std::uint32_t n = 0;
      if (!sc::round_number(f, slot, in.effect.tick, in.effect.fraction, n)) continue;
      // Each firing owns 32 latches, reused in turn by its rounds: round 37 of firing 2 reads
      // latch 2 * 32 + 5 = 69.
      const std::uint64_t latch = std::uint64_t{i} * 32 + n % 32;
      if (latch >= in.latches.size()) continue;
      const std::uint32_t t = f.shield_word - 1u;
      sc::LightTarget shield = sc::no_target();
      // For a shield word of 0 the index has already wrapped, so the word itself is tested first.
      // A round without a usable shield still gives a light, with no_target() in its place.
      if (f.shield_word != 0 && t < in.ships.size() && t < p.ship_rows && has_pose(t)) {
        const sc::ShipRow& row = in.ships[t];
        const std::uint32_t k = row.kind_word - 1u;
        const bool has = row.kind_word != 0 && k < in.effect_kinds.size();
        shield = sc::round_shield(f, true, row.live, row.identity_word, in.poses[t],
                                  has ? sc::vec3_of(in.effect_kinds[k].semi_axes) : sc::vec3(0.0f));
      }
      keep(sc::round_light(i, slot, n, f, in.latches[latch], shield, in.view.origin, in.effect, in.rounds, p));
    }
  }
  for (std::uint32_t i = 0; i < 4096 && i < in.beams.size(); ++i) {
    const sc::BeamEntry& b = in.beams[i];
    const std::uint32_t s = b.shooter_word - 1u, t = b.target_word - 1u;
    const bool shooter = b.shooter_word != 0 && s < p.ship_rows && has_pose(s);
    sc::LightTarget target = sc::no_target();
    if (b.target_word != 0 && t < p.ship_rows && t < in.ships.size() && has_pose(t)) {
      // A kind word of 0 wraps to the largest index and fails both size tests, so it needs no test
      // of its own.
      const std::uint32_t k = in.ships[t].kind_word - 1u;
      const bool effect = k < in.effect_kinds.size(), kind = k < in.kinds.size();
      target = sc::beam_target(true, in.poses[t], effect, effect ? in.effect_kinds[k] : sc::EffectKindRow{}, kind,
                               kind ? in.kinds[k] : sc::KindRow{});
    }
    // A beam whose shooter has no pose is still evaluated, using the pose of no_target() and a
    // false flag.
    keep(sc::beam_light(i, b, shooter, shooter ? in.poses[s] : sc::no_target().pose, target, in.effect, p));
  }
  for (std::uint32_t i = 0; i < 8192 && i < in.blasts.size(); ++i) {
    keep(sc::blast_light(i, in.blasts[i], in.view.origin, in.effect, p));
  }
  return out;
}

// Returns the kept lights with the large ones first and sets `large` to their number. The result
// may hold fewer than `cap` lights when too many share the bin at the cut.
std::vector<sc::LightCandidate> select(std::vector<sc::LightCandidate> all, std::uint32_t cap, std::uint32_t& large) {
  std::ranges::sort(all, before_by_key);
  if (all.size() > cap) {
    // The threshold's second-level bin is the one of the first light left out.
    const std::uint32_t bin = all[cap].key >> 7;
    std::size_t in_bin = 0;
    for (const auto& c : all) in_bin += (c.key >> 7) == bin ? 1 : 0;
    std::size_t keep = cap;
    if (in_bin > sc::kMaxTies) {
      // An overfull bin is dropped whole. With a cap of 3 and bins 12, 10, 10, 10, 9, the first
      // light left out is in bin 10, which holds three. If that is more than kMaxTies, one light
      // is kept; otherwise the first three are.
      keep = 0;
      while (keep < all.size() && (all[keep].key >> 7) > bin) ++keep;
    }
    all.resize(keep);
  }
  std::vector<sc::LightCandidate> first, rest;
  // Large lights beyond kMaxLargeLights join the rest and are binned like them. Those that fit
  // stay in key order.
  for (const auto& c : all) (c.large != 0 && first.size() < sc::kMaxLargeLights ? first : rest).push_back(c);
  // Ordering by depth gives lights at similar depths nearby indices, which suits z-bins that store
  // just a first and a last index.
  std::ranges::stable_sort(rest, [](const sc::LightCandidate& a, const sc::LightCandidate& b) {
    return a.depth_code != b.depth_code ? a.depth_code < b.depth_code : a.light.source < b.light.source;
  });
  large = static_cast<std::uint32_t>(first.size());
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

LightsOutput run(const LightsInput& in) {
  LightsOutput out;
  out.masks.assign(std::size_t{sc::kTiles} * sc::kMaskWords, 0);
  out.tile_words.assign(sc::kTileWords, 0);
  // An empty bin has its first index above its last. These values also give way to whatever light
  // is merged in first.
  for (auto& z : out.zbins) z = {0xFFFFFFFFu, 0};
  const std::uint32_t cap = std::min(in.params.light_count, sc::kMaxLights);
  if (cap == 0) return out;
  const sc::mat4& vp = in.view.view_projection;
  // From here on `kept`, `out.lights` and `slices` run in parallel, and their shared index is the
  // bit number in the masks.
  const auto kept = select(candidates(in), cap, out.large);
  out.other = static_cast<std::uint32_t>(kept.size()) - out.large;
  std::vector<std::uint32_t> slices;
  for (const auto& c : kept) {
    out.lights.push_back(c.light);
    slices.push_back(sc::light_slices(c.light, vp));
  }
  // Where ships drawn with a mesh stand.
  for (std::uint32_t i = 0; i < in.params.ship_rows && i < in.poses.size() && i * 5 + 1 < in.decisions.size(); ++i) {
    // Decisions are read as flat words, five per object: the first is the kind word, the second
    // the drawn tier. Occupancy must be complete before the lights are tested, because
    // light_tile_level reads it from the same tile words.
    const std::uint32_t kind_word = in.decisions[i * 5];
    if (kind_word == 0 || kind_word - 1 >= in.kinds.size()) continue;
    sc::TileRect r{};
    std::uint32_t levels = 0;
    if (!sc::ship_occupancy(in.decisions[i * 5 + 1], in.kinds[kind_word - 1], in.poses[i], vp, r, levels)) continue;
    for (std::uint32_t y = r.y0; y <= r.y1; ++y)
      for (std::uint32_t x = r.x0; x <= r.x1; ++x) out.tile_words[y * sc::kTileColumns + x] |= levels;
  }
  // Each binned light into its z-bins and each tile it reaches, one level mask per level.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::array<std::uint32_t, sc::kMaskWords>> level_masks;
  const float slope = sc::tile_slope(vp, in.view.viewport[0], in.view.viewport[1]);
  const float softening = sc::light_word(in.params, 2);
  // Starts after the large lights, so these appear in neither z-bins nor tile masks.
  for (std::uint32_t i = out.large; i < kept.size(); ++i) {
    const sc::Light& l = out.lights[i];
    const std::uint32_t front = sc::light_depth_code(sc::light_front_depth(l, vp));
    const std::uint32_t back = sc::light_depth_code(sc::light_back_depth(l, vp));
    for (std::uint32_t z = front; z <= back; ++z) {
      out.zbins[z].first = std::min(out.zbins[z].first, i);
      out.zbins[z].last = std::max(out.zbins[z].last, i);
    }
    sc::TileRect r{};
    // A light without a tile rectangle has already been entered in its z-bins, but sets no tile
    // bits.
    if (!sc::light_rect(l, vp, r)) continue;
    for (std::uint32_t y = r.y0; y <= r.y1; ++y) {
      for (std::uint32_t x = r.x0; x <= r.x1; ++x) {
        const std::uint32_t tile = y * sc::kTileColumns + x;
        std::uint32_t level = 0;
        if (!sc::light_tile_level(l, sc::tile_ray(in.view.inverse, x, y), slope, out.tile_words[tile], softening, level))
          continue;
        // A new map entry starts as all zeros. The level's bit in the tile's second word is set
        // together with the mask, so the pass below can skip levels that have no lights.
        level_masks[{tile, level}][i / 32] |= 1u << (i % 32);
        out.tile_words[sc::kTiles + tile] |= 1u << level;
      }
    }
  }
  // Each tile's mask, strongest levels first, under the per-slice limit.
  const std::uint32_t limit = sc::light_count_word(in.params, 15);
  for (std::uint32_t tile = 0; tile < sc::kTiles; ++tile) {
    // Counts the lights accepted so far in this tile, by depth slice, across all levels.
    std::array<std::uint32_t, sc::kDepthSlices> counts{};
    for (std::uint32_t level = 0; level < sc::kInfluenceLevels; ++level) {
      if ((out.tile_words[sc::kTiles + tile] & (1u << level)) == 0) continue;
      // Once every slice is full, no light of a weaker level could be accepted either.
      if (std::ranges::all_of(counts, [&](std::uint32_t c) { return c >= limit; })) break;
      const auto& bits = level_masks[{tile, level}];
      for (std::uint32_t light = 0; light < sc::kMaxLights; ++light) {
        if ((bits[light / 32] & (1u << (light % 32))) == 0) continue;
        // The first and last slice are packed in the low two bytes, and both ends are included.
        const std::uint32_t front = slices[light] & 0xFF, back = (slices[light] >> 8) & 0xFF;
        bool room = true;
        // A light is taken whole or not at all. With a limit of 2 and slices 3 and 4 holding 2 and
        // 1, a light across both is refused, while a later one in slice 4 alone still fits.
        for (std::uint32_t s = front; s <= back; ++s) room = room && counts[s] < limit;
        if (!room) continue;
        for (std::uint32_t s = front; s <= back; ++s) ++counts[s];
        out.masks[std::size_t{tile} * sc::kMaskWords + light / 32] |= 1u << (light % 32);
      }
    }
  }
  return out;
}

}  // namespace vey_render::lights::reference
